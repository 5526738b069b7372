#include "store/bid_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "common/text.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "platform/fs.h"

namespace zabu::store {

BidFile::BidFile(const config::Config& cfg, platform::Clock& clock, BusyWindow& window,
                 IoProbe* probe)
    : cfg_(cfg),
      clock_(clock),
      probe_(probe),
      window_(window),
      path_(platform::path_map(cfg.system_dir) + "ZABU.BID") {}

void BidFile::bid_record(std::string_view bid) {
    if (bid.empty()) return;
    std::FILE* f = std::fopen(path_.c_str(), "ab+");
    if (!f) return;
    std::string line;
    // A line cut short by a kill must not swallow the next one.
    if (std::fseek(f, -1, SEEK_END) == 0 && std::fgetc(f) != '\n') line = "\r\n";
    line += string_printf("%lu %.*s\r\n", static_cast<unsigned long>(clock_.unix_time()),
                          static_cast<int>(bid.size()), bid.data());
    probe_step(probe_, "bid record");
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        frame::fatal_file_error(42, path_, errno ? errno : EIO);
    }
}

int BidFile::bid_known(std::string_view bid) const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return 0;
    window_.open(sj("BID検索中"));
    int found = 0;
    std::string line;
    while (found == 0 && std::getline(in, line)) {
        auto words = split_words(line, " \t\r\n");
        if (words.size() == 2 && ascii_iequal(words[1], bid)) found = 1;
    }
    window_.close();
    return found;
}

void BidFile::bid_age() {
    window_.open(sj("ZABU.BID更新中"));
    age_lines();
    window_.close();
}

void BidFile::age_lines() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    auto now = static_cast<std::uint32_t>(clock_.unix_time());
    std::string kept, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // No leading number reads as 0: a huge age, dropped like a future time.
        auto t = static_cast<std::uint32_t>(parse_decimal(line));
        if (static_cast<std::uint32_t>(now - t) <= cfg_.old_day_bid) kept += line + "\r\n";
    }
    in.close();
    probe_step(probe_, "bid age");
    // When the temporary file cannot be made, ZABU.BID stays as it was.
    platform::file_replace(path_, kept);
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
