#include "store/index.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "common/bytes.h"
#include "common/colors.h"
#include "common/text.h"
#include "common/time_text.h"
#include "common/wildcard.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "platform/fs.h"
#include "store/reorg_plan.h"
#include "store/text_field.h"

namespace zabu::store {
namespace {

constexpr int kOpenTries = 3;

[[noreturn]] void fatal_errno(int code, const std::string& path, int e) {
    frame::fatal_file_error(code, path, e);
}

}  // namespace

std::string date_text(std::uint32_t t) { return time_text("%m%d/%H%M", t); }

Index::Index(const config::Config& cfg, platform::Clock& clock, platform::FileSystem& files,
             EnvFile& env, BidFile& bid, IoProbe& probe)
    : cfg_(cfg), clock_(clock), files_(files), env_(env), bid_(bid), probe_(probe), file_(files) {}

void Index::index_open() {
    folder_ = platform::path_map(cfg_.folder_dir);
    path_ = folder_ + "ZABU.IDX";
    for (int tries = 0;;) {
        int e = file_.open(path_, false);
        if (e == 0) break;
        if (e == ENOENT) {
            // Made whole under a temporary name: a kill never leaves an empty index.
            header_ = IndexHeader{};
            std::array<std::uint8_t, kIndexRecordSize> block{};
            encode(header_, block);
            probe_.step("index create");
            if (int ce = platform::file_replace(
                    files_, path_,
                    std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
                ce != 0) {
                frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path_.c_str());
                fatal_errno(2, path_, ce);
            }
            files_.dir_sync(folder_.empty() ? "." : folder_);
            frame::startup_print(kWhite, sjc("\tインデックスファイル(%s)を新規作成しました\n"),
                                 path_.c_str());
            clock_.wait_until(clock_.monotonic_us() + 10 * platform::kFrameUs, {});
            env_.block().make_datadisk++;
            env_.env_write();
            continue;
        }
        // Busy or out of handles: try again a little later.
        if (++tries >= kOpenTries) fatal_errno(2, path_, e);
        clock_.wait_until(clock_.monotonic_us() + 10 * platform::kFrameUs, {});
    }
    header_read();
    plan_recover(*this);
    count_check();
    counter_lift();
}

void Index::index_close() { file_.close(); }

void Index::header_read() {
    dup_forget();
    std::array<std::uint8_t, kIndexRecordSize> block{};
    long n = file_.read_at(0, block.data(), block.size());
    if (n != static_cast<long>(kIndexRecordSize))
        fatal_errno(43, path_, n < 0 ? file_.error() : EIO);
    decode(block, header_);
}

void Index::header_write() {
    std::array<std::uint8_t, kIndexRecordSize> block{};
    encode(header_, block);
    probe_.step("index header");
    if (file_.write_at(0, block.data(), block.size()) != kIndexRecordSize)
        fatal_errno(42, path_, file_.error());
}

int Index::record_read(unsigned n, IndexRecord& out) {
    if (n == 0 || n > header_.count) return -1;
    std::array<std::uint8_t, kIndexRecordSize> block{};
    long got = file_.read_at(std::uint64_t{n} * kIndexRecordSize, block.data(), block.size());
    if (got != static_cast<long>(kIndexRecordSize)) {
        frame::notice(kRed, 100, sjc("ZABU.IDX(record = %u)が不良です"), n);
        return -1;
    }
    decode(block, out);
    return 0;
}

bool Index::record_past_end(unsigned n) {
    std::int64_t size = file_.size();
    return size >= 0 &&
           static_cast<std::uint64_t>(size) < (std::uint64_t{n} + 1) * kIndexRecordSize;
}

void Index::record_write(unsigned n, const IndexRecord& r) {
    // Block 0 is the header, and a gap past the end would count garbage.
    if (n == 0 || n > header_.count + 1u) frame::fatal_error(30);
    std::array<std::uint8_t, kIndexRecordSize> block{};
    encode(r, block);
    probe_.step("index record");
    if (file_.write_at(std::uint64_t{n} * kIndexRecordSize, block.data(), block.size()) !=
        kIndexRecordSize)
        fatal_errno(file_.error() == EINVAL ? 40 : 42, path_, file_.error());
    dup_put(n, r);
}

void Index::index_sync() {
    probe_.step("index sync");
    if (file_.sync() != 0) fatal_errno(42, path_, file_.error());
}

int Index::record_find(unsigned m) {
    unsigned count = header_.count;
    if (m == 0 || count > kMaxSearchable) return -1;
    unsigned hi = count + 1, lo = 1, c = (count + 2) / 2;
    std::array<std::uint8_t, kIndexRecordSize> block{};
    for (;;) {
        // An empty index probes record 1, which is above the count.
        if (c > count) return -1;
        // Only the number is needed to steer; the whole record only when found.
        long got = file_.read_at(std::uint64_t{c} * kIndexRecordSize, block.data(), block.size());
        if (got != static_cast<long>(kIndexRecordSize)) {
            record_read(c);  // shows the bad-record notice
            return -1;
        }
        unsigned have = get_u16le(block.data() + 4);
        if (have == m) {
            decode(block, buffer_);
            return 0;
        }
        if (m < have)
            hi = c;
        else
            lo = c;
        unsigned f = (hi + lo) / 2;
        if (f == c) return -1;
        c = f;
    }
}

void Index::record_new(IndexRecord& r, std::string_view user_station) {
    r = IndexRecord{};
    auto now = static_cast<std::uint32_t>(clock_.unix_time());
    r.record_number = static_cast<std::uint16_t>(header_.count + 1);
    r.message_number = env_.block().next_message_number;
    r.origin_number = r.message_number;
    r.type = 'B';
    field_set(r.to, "ALL");
    field_set(r.from, user_station);
    r.receive_date = r.post_date = r.forward_after = now;
    field_set(r.date_text, date_text(now));
    field_set(r.from_bbs, cfg_.mycall);
}

void Index::record_append(IndexRecord& r, const AppendOptions& options) {
    unsigned mode = cfg_.hold_mode;
    if ((mode & 1) && (!options.program_called || (mode & 2))) {
        if (r.type != 'P' || (mode & 4)) {
            r.status |= kStatusHeld;
            frame::notice(kGreen, 40, "%s", sjc("メッセージをHOLDしました"));
        }
    }
    bool killed = (r.status & kStatusKilled) != 0;
    if (!killed) {
        bid_.bid_record(field_get(r.bid));
        options.distribution.distribute(r);
        std::string to = field_get(r.to);
        if (ascii_iequal(to, cfg_.mycall))
            ++mail_to_own;
        else if (wildcard_match(to, "ZABU*") == 0)
            ++mail_to_zabu;
    }
    commit(r, !killed, false);
}

void Index::record_post(IndexRecord& r) { commit(r, true, true); }

// The record goes to disk and is flushed before the header counts it; the
// environment block (counter, marks) follows. A kill between the steps
// leaves an uncounted block past the end, or a counted record whose number
// counter_lift() accounts for at the next start.
void Index::commit(IndexRecord& r, bool active, bool posted) {
    // The 16-bit count would wrap to an empty index, and the search gives up
    // at 65534 records.
    if (header_.count >= kMaxSearchable) fatal_errno(44, path_, 0);
    // A number at or below a stored one would name two messages (and break
    // the ascending order the search relies on): only a renumbering run
    // frees numbers again.
    if (r.message_number == 0 || r.message_number <= highest_) {
        numbers_exhausted();
        fatal_errno(44, path_, 0);
    }
    unsigned n = header_.count + 1u;
    r.record_number = static_cast<std::uint16_t>(n);
    record_write(n, r);
    probe_.step("index sync");
    if (file_.sync() != 0) fatal_errno(42, path_, file_.error());
    header_.count = static_cast<std::uint16_t>(n);
    header_write();
    if (file_.sync() != 0) fatal_errno(42, path_, file_.error());
    EnvBlock& e = env_.block();
    if (active) env_.active_set(n, true);
    e.next_message_number++;
    if (posted)
        e.write_mail++;
    else
        e.store_count++;
    env_.env_write();
    highest_ = r.message_number;
    buffer_ = r;
}

void Index::numbers_exhausted() {
    const char* text =
        sjc("使えるメッセージ番号がありません(格納済み最大:%u)。リナンバーで整理してください");
    frame::notice(kRed, 100, text, highest_);
    frame::log_event("ERR", 1, text, highest_);
}

// An append writes its record before the header that counts it, so a kill
// never leaves a count above the records: this is a damaged file.
void Index::count_check() {
    std::int64_t size = file_.size();
    if (size < 0) fatal_errno(43, path_, file_.error());
    std::uint64_t blocks = static_cast<std::uint64_t>(size) / kIndexRecordSize;
    unsigned present = static_cast<unsigned>(std::min<std::uint64_t>(blocks - 1, 65535));
    if (header_.count <= present) return;
    const char* text =
        sjc("ZABU.IDXのレコード数(%u)がファイルにある%u件を超えています。%u件として扱います");
    frame::notice(kRed, 100, text, unsigned{header_.count}, present, present);
    frame::log_event("ERR", 1, text, unsigned{header_.count}, present, present);
    header_.count = static_cast<std::uint16_t>(present);
}

void Index::counter_lift() {
    unsigned highest = 0;
    std::array<std::uint8_t, kIndexRecordSize> block{};
    IndexRecord r;
    for (unsigned n = 1; n <= header_.count; ++n) {
        if (file_.read_at(std::uint64_t{n} * kIndexRecordSize, block.data(), block.size()) !=
            static_cast<long>(kIndexRecordSize))
            break;
        decode(block, r);
        if (r.message_number > highest) highest = r.message_number;
    }
    highest_ = highest;
    EnvBlock& e = env_.block();
    if (highest != 0 && e.next_message_number <= highest) {
        // At 65535 no number is left above the stored ones: the counter
        // stays at the top (so the next reorganisation renumbers) and an
        // append is refused until then.
        e.next_message_number = static_cast<std::uint16_t>(std::min(highest + 1, 65535u));
        env_.env_write();
    }
    if (highest >= 65535) numbers_exhausted();
}

std::string Index::body_dir(unsigned m) const {
    if (!cfg_.fdd) return folder_.empty() ? "." : folder_;
    return folder_ + std::to_string(m / 100 * 100);
}

std::string Index::body_path(unsigned m) const {
    if (!cfg_.fdd) return folder_ + std::to_string(m);
    std::string dir = body_dir(m);
    std::error_code ec;
    std::filesystem::create_directory(dir, ec);
    return dir + "/" + std::to_string(m);
}

void Index::index_truncate(std::uint64_t length) {
    probe_.step("index truncate");
    if (file_.truncate(length) != 0) fatal_errno(44, path_, file_.error());
    dup_forget();
}

void Index::dup_put(unsigned n, const IndexRecord& r) {
    if (!dup_loaded_) return;
    if (n >= dup_rows_.size()) dup_rows_.resize(n + 1);
    DupRow& row = dup_rows_[n];
    if (row.present) {
        auto& v = dup_by_origin_[row.origin];
        v.erase(std::remove(v.begin(), v.end(), n), v.end());
    }
    row = {true, r.origin_number, r.message_number, field_get(r.subject)};
    auto& v = dup_by_origin_[row.origin];
    v.insert(std::upper_bound(v.begin(), v.end(), n), n);
}

void Index::dup_load() {
    if (dup_loaded_) return;
    dup_forget();
    dup_loaded_ = true;
    IndexRecord have;
    for (unsigned n = 1; n <= header_.count; ++n)
        if (record_read(n, have) == 0) dup_put(n, have);
}

int Index::duplicate_check(const IndexRecord& r) {
    if (!cfg_.second_check || header_.count == 0) return -1;
    dup_load();
    auto it = dup_by_origin_.find(r.origin_number);
    if (it == dup_by_origin_.end()) return -1;
    std::string subject = field_get(r.subject);
    for (auto n = it->second.rbegin(); n != it->second.rend(); ++n) {
        if (*n > header_.count) continue;  // written, not yet counted
        const DupRow& row = dup_rows_[*n];
        if (row.subject.compare(0, subject.size(), subject) == 0) return row.message;
    }
    return -1;
}

void Index::index_replace(const std::vector<IndexRecord>& records, ReorgPlan& plan) {
    std::string tmp = index_tmp_path(folder_);
    platform::File out(files_);
    probe_.step("reorg new index");
    if (out.create_new(tmp) != 0) fatal_errno(42, tmp, out.error());
    IndexHeader h = header_;
    h.count = static_cast<std::uint16_t>(records.size());
    std::vector<std::uint8_t> bytes((records.size() + 1) * kIndexRecordSize);
    encode(h, std::span<std::uint8_t, kIndexRecordSize>(bytes.data(), kIndexRecordSize));
    for (std::size_t i = 0; i < records.size(); ++i)
        encode(records[i], std::span<std::uint8_t, kIndexRecordSize>(
                               bytes.data() + (i + 1) * kIndexRecordSize, kIndexRecordSize));
    if (out.write_at(0, bytes.data(), bytes.size()) != static_cast<long>(bytes.size()))
        fatal_errno(42, tmp, out.error());
    probe_.step("reorg new index sync");
    if (out.sync() != 0) fatal_errno(42, tmp, out.error());
    out.close();
    plan.index_size = bytes.size();
    plan.index_digest =
        index_digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    probe_.step("reorg plan");
    std::string plan_file = plan_path(folder_);
    if (int e = platform::file_replace(files_, plan_file, plan_text(plan)); e != 0)
        fatal_errno(42, plan_file, e);
    probe_.step("reorg swap");
    if (int e = files_.rename(tmp, path_); e != 0) fatal_errno(42, path_, e);
    files_.dir_sync(folder_.empty() ? "." : folder_);
    probe_.step("reorg swapped");
    if (int e = file_.open(path_, false); e != 0) fatal_errno(2, path_, e);
    header_read();
    highest_ = 0;
    for (const IndexRecord& r : records) highest_ = std::max<unsigned>(highest_, r.message_number);
}

}  // namespace zabu::store
