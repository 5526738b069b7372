// ZABU.BID: one line "%lu %s" per stored bulletin ID, time and BID. Ageing
// rewrites the file through a temporary file and a rename.
//
// Lookups answer from the IDs held in memory. The table follows the file:
// lines appended since the last look (by this program or anyone) are read
// from where it stopped; a file that shrank or was replaced is read again
// whole. The file stays the only truth, so nothing is lost by a kill.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "store/busy_window.h"
#include "store/io_probe.h"

namespace zabu::store {

class BidFile {
  public:
    // window shows "BID検索中" during a lookup and "ZABU.BID更新中" during
    // ageing. The file is named by cfg at each use (cfg may still be read
    // after construction).
    BidFile(const config::Config& cfg, platform::Clock& clock, platform::FileSystem& files,
            BusyWindow& window, IoProbe& probe);
    std::string path() const;
    BusyWindow& window() { return window_; }

    // Appends the BID with the time now; nothing for an empty BID or when the
    // file cannot be opened; fatal 42 when the write fails.
    void bid_record(std::string_view bid);
    // 1 when a line of exactly two words carries the BID (ASCII case folded).
    int bid_known(std::string_view bid) const;
    // The IDs held in memory (after the last lookup).
    std::size_t known_count() const { return ids_.size(); }
    // Drops lines older than @OLD-DAY-BID.
    void bid_age();
    std::string bid_make(unsigned message_number) const;

  private:
    void age_lines();
    void catch_up() const;
    void take_lines(std::string_view text) const;

    const config::Config& cfg_;
    platform::Clock& clock_;
    platform::FileSystem& files_;
    IoProbe& probe_;
    BusyWindow& window_;
    // The table and how much of which file it has read.
    mutable std::unordered_set<std::string> ids_;
    mutable std::uint64_t read_to_ = 0;
    mutable std::uint64_t inode_ = 0;
    mutable std::string partial_;  // a last line still without its line end
};

// "%s%02u.%03u": callsign, number / 1000, number % 1000.
std::string bid_make(std::string_view callsign, unsigned message_number);
// 1 for a text of the own form, else 0.
int bid_is_own(std::string_view text);

}  // namespace zabu::store
