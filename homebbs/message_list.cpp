#include "homebbs/message_list.h"

#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "common/colors.h"
#include "common/text.h"
#include "frame/fatal.h"
#include "frame/line_cut.h"
#include "frame/report.h"
#include "homebbs/bbs_table.h"
#include "link/tnc.h"
#include "platform/file.h"
#include "platform/fs.h"

namespace zabu::homebbs {
namespace {

// Columns count from 1. The result runs to the end of the line, so callers cut their own word from
// it. A line that ends before the column gives an empty string, where substr beyond the end could
// throw.
std::string column(std::string_view line, int col) {
    auto at = static_cast<std::size_t>(col - 1);
    return at < line.size() ? std::string(line.substr(at)) : std::string();
}

void file_error_notice(const std::string& path, int err) {
    frame::notice(kRed, 200, "%s: %s", path.c_str(), frame::file_error_text(err).c_str());
}

}  // namespace

std::string list_command(const config::Config& cfg, int bbs_type, std::uint32_t n, char letter,
                         int hour, ListFilter filter) {
    if (filter.personal_only) return string_printf("L> %s\n", cfg.mycall.c_str());
    if (!cfg.list_mode || n == 0) return cfg.list_command + "\n";
    std::uint32_t count = 100;
    // The letter is tested before the hour, so S and W keep the wide range in the evening: after
    // 1200 at hour 21, W asks for 1201 to 2201 and B for 1201 to 1251.
    if (letter == 'S' || letter == 'W')
        count = 1001;
    else if (hour >= 18 && hour <= 20)
        count = 61;
    else if (hour >= 21)
        count = 51;
    // count is the number of messages asked for, both ends included: after 1200 with 61 the range
    // is 1201 to 1261.
    std::uint32_t upper = n + count;
    // Only these three types get the cut: 65500 + 1001 = 66501 becomes 65530 for them and stays
    // 66501 for the others.
    if ((bbs_type == kBbsW0rli || bbs_type == kBbs7k1djl || bbs_type == kBbsZabu) && upper > 65530)
        upper = 65530;
    return string_printf("L %lu%c%lu\n", static_cast<unsigned long>(n + 1),
                         bbs_row(bbs_type).separator, static_cast<unsigned long>(upper));
}

std::uint32_t list_line_number(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::uint32_t n = 0;
    bool digits = false;
    // Reading stops at the first character that is not a digit, so "4711 B" gives 4711 and a
    // heading that starts with a letter gives 0.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint32_t>(line[i] - '0');
        digits = true;
    }
    return digits ? n : 0;
}

ListFields list_fields(std::string_view line, int bbs_type, const std::string& allow) {
    const BbsRow& row = bbs_row(bbs_type);
    ListFields f;
    f.number = list_line_number(line);
    auto type_at = static_cast<std::size_t>(row.type_col - 1);
    if (type_at < line.size()) {
        char c = line[type_at];
        f.type = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // The size and the words are read from the front of the rest of the line. The subject has no
    // end column and keeps all of that rest.
    f.size = static_cast<std::uint32_t>(parse_decimal(column(line, row.size_col)));
    f.to = link::field_word(column(line, row.to_col), allow);
    f.from = link::field_word(column(line, row.from_col), allow);
    f.bbs = link::field_word(column(line, row.bbs_col), allow);
    f.subject = column(line, row.subject_col);
    return f;
}

ListPaths::ListPaths(const config::Config& cfg, platform::FileSystem& disk) : files(disk) {
    system = platform::path_map(cfg.system_dir);
    const std::string& sys = system;
    lst = platform::path_map(cfg.temp_dir) + "ZABU.LST";
    pml = sys + "ZABU.PML";
    oml = sys + "ZABU.OML";
    bml = sys + "ZABU.BML";
    inflight = sys + "ZABU.DLP";
    dml = platform::path_map(cfg.folder_dir) + "ZABU.DML";
}

namespace {

// The file's lines; false when it exists but cannot be read whole (a file
// rewritten from a part would lose the rest).
bool read_lines(platform::FileSystem& files, const std::string& path, std::size_t capacity,
                std::vector<std::string>& lines) {
    std::string text;
    if (int e = platform::file_read_all(files, path, text); e != 0) {
        errno = e;
        return e == ENOENT;
    }
    std::string line;
    for (std::size_t pos = 0; lines.size() < capacity &&
                              frame::text_line_read(text, pos, line, kListLineMax, path.c_str());)
        lines.push_back(line);
    return true;
}

}  // namespace

std::vector<std::string> list_load(platform::FileSystem& files, const std::string& path,
                                   std::size_t capacity) {
    std::vector<std::string> lines;
    if (!read_lines(files, path, capacity, lines)) {
        file_error_notice(path, errno);
        lines.clear();
    }
    if (lines.size() >= capacity) frame::notice(kRed, 100, "%s", sjc("メッセージ数が多すぎます"));
    return lines;
}

bool list_append(platform::FileSystem& files, const std::string& path,
                 const std::vector<std::string>& lines) {
    platform::File f(files);
    if (f.open_append(path) != 0) {
        errno = f.error();
        return false;
    }
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    if (int e = platform::file_append_whole(f, text); e != 0) {
        errno = e;
        return false;
    }
    return true;
}

bool list_replace(platform::FileSystem& files, const std::string& path,
                  const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    int err = platform::file_replace(files, path, text);
    if (err != 0) {
        errno = err;
        return false;
    }
    return true;
}

void after_selection(const config::Config& cfg, store::EnvFile& env, ListCounters& counters,
                     std::size_t lines_read, std::uint32_t highest, ListFilter filter) {
    auto& n = env.block().homebbs_last_number;
    if (!filter.personal_only && highest > n) n = highest;
    if (n > cfg.homebbs_renumber) {
        frame::notice(kYellow, 200, "%s",
                      sjc("ホームBBSのMSG#が若返る可能性がありますので、次回はLのみを送ります"));
        n = 0;
    }
    env.env_write();
    if (lines_read == 0) {
        if (++counters.empty_lists >= cfg.msglist_reset) {
            counters.empty_lists = 0;
            n = 0;
            frame::notice(kYellow, 200,
                          sjc("連続%d回メッセージリストが取得できないので次回はLのみ実行します"),
                          static_cast<int>(cfg.msglist_reset));
            frame::log_event("SYS", 8, "Reset HOMEBBS last message No.");
            env.env_write();
        }
    } else {
        counters.empty_lists = 0;
    }
    if (!cfg.rec_bml) env.files().remove(platform::path_map(cfg.system_dir) + "ZABU.BML");
}

namespace {

// Two lines name the same listed message when they are the same text, or
// one is the other cut short (a copy a kill tore in the middle of an
// append). Lines that only share a number are different messages: a BBS
// that numbers anew lists a new message under an old number.
bool same_entry(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    return b.starts_with(a) && (a == b || list_line_number(a) != 0);
}

// The lines known by their message number, for same_entry lookups.
class EntrySet {
  public:
    void add(const std::string& line) { by_number_[list_line_number(line)].push_back(line); }
    bool has(const std::string& line) const {
        auto it = by_number_.find(list_line_number(line));
        if (it == by_number_.end()) return false;
        for (const auto& l : it->second)
            if (same_entry(l, line)) return true;
        return false;
    }

  private:
    std::unordered_map<std::uint32_t, std::vector<std::string>> by_number_;
};

}  // namespace

DownloadPlan plan_build(const ListPaths& paths, ListFilter filter) {
    DownloadPlan plan;
    EntrySet seen;
    auto take = [&](const std::vector<std::string>& lines) {
        for (const auto& l : lines) {
            if (plan.lines.size() >= kListCapacity) break;
            if (seen.has(l)) continue;
            seen.add(l);
            plan.lines.push_back(l);
        }
    };
    take(list_load(paths.files, paths.pml));
    if (!filter.priority_only) take(list_load(paths.files, paths.oml));
    return plan;
}

namespace {

// Every line of the file that is not in drop; same tells whether nothing was
// dropped. False (errno set) when the file cannot be read whole.
bool without(platform::FileSystem& files, const std::string& path, const EntrySet& drop,
             std::vector<std::string>& kept, bool& same) {
    std::vector<std::string> lines;
    if (!read_lines(files, path, SIZE_MAX, lines)) return false;
    std::size_t before = kept.size();
    for (auto& l : lines)
        if (!drop.has(l)) kept.push_back(std::move(l));
    same = kept.size() - before == lines.size();
    return true;
}

// A rename is on disk only once its directory is: what follows a rewrite
// (the next entry's marker, the other list's rewrite) must not reach the
// disk before it after a power loss.
bool names_sync(const ListPaths& paths) { return paths.files.dir_sync(paths.system) == 0; }

}  // namespace

bool plan_settle(const ListPaths& paths, const std::vector<std::string>& done,
                 const std::vector<std::string>& rest) {
    if (!rest.empty()) frame::notice(kCyan, 60, "%s", sjc("ZABU.OML再構成"));
    EntrySet drop;
    for (const auto& l : done) drop.add(l);
    for (const auto& l : rest) drop.add(l);
    std::vector<std::string> oml = rest;
    bool oml_same = false, pml_same = false;
    std::vector<std::string> pml;
    // A list that cannot be read whole is not rewritten from a part.
    if (!without(paths.files, paths.oml, drop, oml, oml_same)) {
        file_error_notice(paths.oml, errno);
        return false;
    }
    oml_same = oml_same && rest.empty();
    if (!without(paths.files, paths.pml, drop, pml, pml_same)) {
        file_error_notice(paths.pml, errno);
        return false;
    }
    // The download list first: a kill between the two rewrites leaves an
    // entry in both files, which the next plan takes once, or a done one in
    // ZABU.PML, which the journal still names.
    if (!oml_same && (!list_replace(paths.files, paths.oml, oml) || !names_sync(paths))) {
        file_error_notice(paths.oml, errno);
        return false;
    }
    // Emptied, the priority list is gone rather than left an empty file.
    bool pml_ok = true;
    if (pml.empty()) {
        int e = paths.files.remove(paths.pml);
        if (e == 0) pml_ok = names_sync(paths);
        if (e != 0 && e != ENOENT) {
            errno = e;
            pml_ok = false;
        }
    } else if (!pml_same) {
        pml_ok = list_replace(paths.files, paths.pml, pml) && names_sync(paths);
    }
    if (!pml_ok) {
        file_error_notice(paths.pml, errno);
        return false;
    }
    return true;
}

void record_downloaded(const config::Config& cfg, const ListPaths& paths, const std::string& line) {
    if (cfg.rec_dml) list_append(paths.files, paths.dml, {line});
}

namespace {

bool journal_append(const ListPaths& paths, const Inflight& entry, bool sync) {
    std::string text = string_printf("%u %lu\r\n", entry.storage_number,
                                     static_cast<unsigned long>(entry.receive_date)) +
                       entry.line + "\r\n";
    platform::File f(paths.files);
    if (f.open(paths.inflight, true) != 0) return false;
    const std::int64_t end = f.size();
    if (end < 0) return false;
    bool ok = f.write_at(static_cast<std::uint64_t>(end), text.data(), text.size()) ==
              static_cast<long>(text.size());
    // A new journal's name must be on disk too.
    if (sync) ok = ok && f.sync() == 0 && (end > 0 || names_sync(paths));
    if (!ok) {
        // A torn pair would run into the next append and hide every later
        // entry from the reader.
        const int err = f.error() ? f.error() : errno;
        f.truncate(static_cast<std::uint64_t>(end));
        errno = err;
    }
    return ok;
}

}  // namespace

bool inflight_begin(const ListPaths& paths, const Inflight& entry) {
    return journal_append(paths, entry, true);
}

void inflight_skipped(const ListPaths& paths, const std::string& line) {
    journal_append(paths, {0, 0, line}, false);
}

void inflight_end(const ListPaths& paths) { paths.files.remove(paths.inflight); }

std::vector<Inflight> inflight_read(const ListPaths& paths) {
    std::vector<Inflight> entries;
    std::string text;
    if (platform::file_read_all(paths.files, paths.inflight, text) != 0) return entries;
    // The next line with its line end, without the CR; false when none is whole.
    std::size_t at = 0;
    auto next_line = [&](std::string& out) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return false;
        out = text.substr(at, nl - at);
        if (!out.empty() && out.back() == '\r') out.pop_back();
        at = nl + 1;
        return true;
    };
    std::string head, line;
    // Only whole pairs of whole lines: a kill in the middle of an append
    // leaves a torn tail that names nothing.
    while (next_line(head) && next_line(line)) {
        auto words = split_words(head, " ");
        if (words.size() != 2) break;
        entries.push_back({static_cast<unsigned>(parse_decimal(words[0])),
                           static_cast<std::uint32_t>(parse_decimal(words[1])), line});
    }
    return entries;
}

}  // namespace zabu::homebbs
