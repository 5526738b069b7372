#include "store/bid_file.h"

#include <cerrno>

#include "common/text.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace zabu::store {

BidFile::BidFile(const config::Config& cfg, platform::Clock& clock, platform::FileSystem& files,
                 BusyWindow& window, IoProbe& probe)
    : cfg_(cfg), clock_(clock), files_(files), probe_(probe), window_(window) {}

std::string BidFile::path() const { return platform::path_map(cfg_.system_dir) + "ZABU.BID"; }

void BidFile::bid_record(std::string_view bid) {
    if (bid.empty()) return;
    const std::string file_path = path();
    platform::File f(files_);
    if (f.open(file_path, true) != 0) return;
    std::int64_t end = f.size();
    if (end < 0) frame::fatal_file_error(42, file_path, f.error());
    std::string line;
    // A line cut short by a kill must not swallow the next one.
    char last = '\n';
    if (end > 0 && f.read_at(static_cast<std::uint64_t>(end - 1), &last, 1) == 1 && last != '\n')
        line = "\r\n";
    line += string_printf("%lu %.*s\r\n", static_cast<unsigned long>(clock_.unix_time()),
                          static_cast<int>(bid.size()), bid.data());
    probe_.step("bid record");
    if (f.write_at(static_cast<std::uint64_t>(end), line.data(), line.size()) !=
        static_cast<long>(line.size()))
        frame::fatal_file_error(42, file_path, f.error());
}

void BidFile::take_lines(std::string_view text) const {
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        auto words = split_words(text.substr(start, nl - start), " \t\r");
        if (words.size() == 2) ids_.insert(ascii_upper(words[1]));
    }
    partial_ = std::string(text.substr(start));
}

void BidFile::catch_up() const {
    platform::File f(files_);
    const std::int64_t got_size = f.open_read(path()) == 0 ? f.size() : -1;
    if (got_size < 0) {
        ids_.clear();
        partial_.clear();
        read_to_ = inode_ = 0;
        return;
    }
    auto size = static_cast<std::uint64_t>(got_size);
    const std::uint64_t inode = f.identity();
    if (inode != inode_ || size < read_to_) {
        ids_.clear();
        partial_.clear();
        read_to_ = 0;
        inode_ = inode;
    }
    if (size == read_to_) return;
    window_.open(sj("BID検索中"));
    std::string text = std::move(partial_);
    char buf[16384];
    for (long n; (n = f.read_at(read_to_, buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
        read_to_ += static_cast<std::uint64_t>(n);
    }
    take_lines(text);
    window_.close();
}

int BidFile::bid_known(std::string_view bid) const {
    catch_up();
    if (bid.empty()) return 0;
    if (ids_.count(ascii_upper(bid))) return 1;
    // A last line without its line end still counts.
    auto words = split_words(partial_, " \t\r");
    return words.size() == 2 && ascii_iequal(words[1], bid) ? 1 : 0;
}

void BidFile::bid_age() {
    window_.open(sj("ZABU.BID更新中"));
    age_lines();
    window_.close();
}

void BidFile::age_lines() {
    const std::string file_path = path();
    std::string text;
    if (platform::file_read_all(files_, file_path, text) != 0) return;
    auto now = static_cast<std::uint32_t>(clock_.unix_time());
    std::string kept;
    for (std::size_t start = 0, nl; start < text.size(); start = nl + 1) {
        nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // No leading number reads as 0: a huge age, dropped like a future time.
        auto t = static_cast<std::uint32_t>(parse_decimal(line));
        if (static_cast<std::uint32_t>(now - t) <= cfg_.old_day_bid) {
            kept += line;
            kept += "\r\n";
        }
    }
    probe_.step("bid age");
    // When the temporary file cannot be made, ZABU.BID stays as it was.
    platform::file_replace(files_, file_path, kept);
}

std::string BidFile::bid_make(unsigned m) const { return store::bid_make(cfg_.mycall, m); }

std::string bid_make(std::string_view callsign, unsigned m) {
    return string_printf("%.*s%02u.%03u", static_cast<int>(callsign.size()), callsign.data(),
                         m / 1000, m % 1000);
}

int bid_is_own(std::string_view t) {
    if (t.size() != 12 || t[8] != '.') return 0;
    long n = parse_decimal(t.substr(6)) * 1000 + parse_decimal(t.substr(9));
    return n != 0 ? 1 : 0;
}

}  // namespace zabu::store
