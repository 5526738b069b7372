// ZABU.IDX and the body files. Records are numbered 1..count and kept in
// ascending message-number order; the header's count is the truth.
//
// Crash safety: an append writes and flushes the record before the header
// that counts it, and the environment block last; the reorganisation builds
// a new file and renames it over the old one (see reorg_plan.h). At open,
// the message counter is lifted above the highest stored number, so a lost
// or recreated ZABU.ENV never hands out a number that is already stored; an
// append of a number not above every stored one is refused.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "store/bid_file.h"
#include "store/distributor.h"
#include "store/env_file.h"
#include "store/index_record.h"
#include "store/io_probe.h"

namespace zabu::store {

struct ReorgPlan;

// What record_append needs from the modules above the store.
struct AppendOptions {
    const Distributor& distribution;
    bool program_called;  // the session is one the program called
};

// "%m%d/%H%M" of t in the local zone.
std::string date_text(std::uint32_t t);

class Index {
  public:
    // The folder is taken from cfg when the index is opened: cfg may still be
    // read after construction.
    Index(const config::Config& cfg, platform::Clock& clock, platform::FileSystem& files,
          EnvFile& env, BidFile& bid, IoProbe& probe);

    // Opens or creates the file and reads the header (fatal 2, 43); finishes
    // a reorganisation a kill interrupted; lifts Next-message-number above
    // the stored numbers.
    void index_open();
    void index_close();
    // True between index_open and index_close.
    bool is_open() const { return file_.is_open(); }
    const std::string& path() const { return path_; }
    unsigned count() const { return header_.count; }

    void header_read();   // fatal 43 on a short read
    void header_write();  // fatal 42

    // The shared record buffer: the record last read or found.
    IndexRecord& buffer() { return buffer_; }

    // 0, or -1 above the count or (after the notice) on a short read.
    int record_read(unsigned n) { return record_read(n, buffer_); }
    int record_read(unsigned n, IndexRecord& out);
    // True when record n would lie wholly or partly past the end of the file.
    bool record_past_end(unsigned n);
    void record_write(unsigned n) { record_write(n, buffer_); }
    void record_write(unsigned n, const IndexRecord& r);
    // Puts the written records on disk (fatal 42).
    void index_sync();
    // Binary search by message number; 0 with the record in the buffer, or -1.
    int record_find(unsigned message_number);

    // A new record with the defaults; user_station becomes From.
    void record_new(IndexRecord& r, std::string_view user_station);
    // Stores a record whose body file is written: hold by @HOLD-MODE, BID,
    // distribution, counters, active mark.
    void record_append(IndexRecord& r, const AppendOptions& options);
    // Stores a locally posted record: active mark, Write-mail counter.
    void record_post(IndexRecord& r);

    // The body file of message m (creates the hundreds directory with @FDD).
    std::string body_path(unsigned message_number) const;
    // The hundreds directory of m with @FDD, else the folder.
    std::string body_dir(unsigned message_number) const;

    void index_truncate(std::uint64_t length);  // fatal 44

    // With @SECOND-CHECK: the message number of a stored duplicate, or -1.
    // Answered from a table of origin numbers and subjects read from the
    // file once and kept in step with every record write.
    int duplicate_check(const IndexRecord& r);

    // Replaces the whole index by records (numbered 1..n) in one rename.
    // The plan (the body renames and deletions that belong to the new file,
    // reorg_plan.h) gets the new file's size and digest and is written
    // beside it first.
    void index_replace(const std::vector<IndexRecord>& records, ReorgPlan& plan);
    std::string folder() const { return folder_; }

    // Mail counted by record_append for the standby screen.
    unsigned mail_to_own = 0;
    unsigned mail_to_zabu = 0;

    IoProbe& probe() const { return probe_; }
    const config::Config& cfg() const { return cfg_; }
    EnvFile& env() { return env_; }
    BidFile& bid() { return bid_; }
    platform::Clock& clock() { return clock_; }
    // Where the index and the body files are kept.
    platform::FileSystem& files() { return files_; }

  private:
    void commit(IndexRecord& r, bool active, bool posted);
    // A header count above the whole records in the file: notice, ERR line,
    // and the records present are what the program works with.
    void count_check();
    void counter_lift();
    void numbers_exhausted();  // notice and ERR line
    void dup_load();
    void dup_put(unsigned n, const IndexRecord& r);
    void dup_forget() {
        dup_loaded_ = false;
        dup_rows_.clear();
        dup_by_origin_.clear();
    }

    const config::Config& cfg_;
    platform::Clock& clock_;
    platform::FileSystem& files_;
    EnvFile& env_;
    BidFile& bid_;
    IoProbe& probe_;
    std::string folder_;
    std::string path_;
    platform::File file_;
    IndexHeader header_;
    IndexRecord buffer_;
    unsigned highest_ = 0;  // highest stored message number
    // The duplicate table, by record number and by origin number.
    struct DupRow {
        bool present = false;
        std::uint16_t origin = 0;
        std::uint16_t message = 0;
        std::string subject;
    };
    bool dup_loaded_ = false;
    std::vector<DupRow> dup_rows_;
    std::unordered_map<std::uint16_t, std::vector<unsigned>> dup_by_origin_;  // ascending
};

}  // namespace zabu::store
