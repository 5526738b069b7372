// ZABU.FRI, the friend database: 64-byte records, record 0 the header (the
// entry count at offset 16), entry k at k x 64. The file is shared with the
// outside friend-database editor, so every byte this program does not own
// (header bytes, status bits, padding) is written back as it was read.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/file.h"
#include "platform/process.h"
#include "store/busy_window.h"
#include "store/index_record.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::friends {

constexpr std::size_t kFriendRecordSize = 64;
constexpr std::uint16_t kStatusFavourite = 0x02;

//  off  width  field
//    0  u16    number (its position)
//    2  u16    status bits
//    4  7      callsign
//   11  7      home BBS
//   18  32     route
//   50  u16    sent
//   52  u16    received
//   54  10     comment
struct FriendEntry {
    std::uint16_t number = 0;
    std::uint16_t status = 0;
    std::array<char, 7> call{};
    std::array<char, 7> bbs{};
    std::array<char, 32> route{};
    std::uint16_t sent = 0;
    std::uint16_t received = 0;
    std::array<char, 10> comment{};

    unsigned total() const { return unsigned{sent} + unsigned{received}; }
};

void encode(const FriendEntry& e, std::span<std::uint8_t, kFriendRecordSize> out);
void decode(std::span<const std::uint8_t, kFriendRecordSize> in, FriendEntry& e);

// The home BBS and route a message's leading route lines give for its
// author: the last address found wins. Nothing when no route line names one.
struct RouteAddress {
    std::string bbs;
    std::string route;
};
std::optional<RouteAddress> route_address(std::string_view line,
                                          std::optional<RouteAddress> found = {});

class FriendDb {
  public:
    // busy shows the "updating" window during an update.
    FriendDb(const config::Config& cfg, platform::FileSystem& files, store::BusyWindow& busy);

    std::string path() const;
    // Opens (creating it with the two built-in entries when missing) and
    // reads the count; nothing when already open. A file that cannot be made
    // is fatal 4.
    int open();
    void close();
    bool is_open() const { return file_.is_open(); }
    unsigned count() const { return count_; }

    // Entry number or 0; the entry is left in buffer().
    unsigned find(std::string_view callsign);
    unsigned address(std::string_view callsign, std::string& bbs, std::string& route);
    // The route of the first entry whose BBS is bbs (a callsign-like name only).
    unsigned route_of_bbs(std::string_view bbs, std::string& route);

    // A personal message posted here to record.to.
    void note_sent(const store::IndexRecord& record);
    // A message received from callsign (record gives its from-BBS) whose
    // text is at body_path.
    void note_received(std::string_view callsign, const store::IndexRecord& record,
                       const std::string& body_path);

    // Closes the file, runs the editor program on it, reopens it and draws
    // every window again; an editor that fails is reported in the main window.
    void edit(platform::ProcessRunner& runner, ui::Toolkit& tk);

    // Entry k, or nothing past the count.
    std::optional<FriendEntry> entry(unsigned k);
    const FriendEntry& buffer() const { return buffer_; }

    static std::string heading(unsigned count);
    static std::string print_line(const FriendEntry& e);

  private:
    void header_read();
    void header_write();
    void entry_read(unsigned k, FriendEntry& e);
    void entry_write(unsigned k, const FriendEntry& e);
    // Appends e as entry count+1 (entry first, then the count).
    void append(FriendEntry& e);
    void count_up(unsigned k);
    void resort(unsigned k);

    const config::Config& cfg_;
    store::BusyWindow& busy_;
    platform::FileSystem& files_;
    platform::File file_;
    std::array<std::uint8_t, kFriendRecordSize> header_{};
    unsigned count_ = 0;
    FriendEntry buffer_;
};

}  // namespace zabu::friends
