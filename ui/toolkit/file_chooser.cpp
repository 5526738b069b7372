// The file chooser: files matching a DOS-style pattern in a check list.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "common/time_text.h"
#include "frame/report.h"
#include "platform/fs.h"
#include "platform/text_codec.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFiles = 256;

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// One part (name or extension): '*' matches the rest, '?' one character or
// nothing at the end.
bool part_match(std::string_view p, std::string_view s) {
    std::size_t i = 0;
    for (; i < p.size(); ++i) {
        if (p[i] == '*') return true;
        if (p[i] == '?') continue;
        if (i >= s.size() || fold(p[i]) != fold(s[i])) return false;
    }
    return i >= s.size();
}

}  // namespace

bool dos_name_match(std::string_view pattern, std::string_view name) {
    auto split = [](std::string_view s, std::string_view& base, std::string_view& ext) {
        std::size_t dot = s.rfind('.');
        base = dot == std::string_view::npos ? s : s.substr(0, dot);
        ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    };
    std::string_view pb, pe, nb, ne;
    split(pattern, pb, pe);
    split(name, nb, ne);
    return part_match(pb, nb) && part_match(pe, ne);
}

std::string file_line(std::string_view name, std::uint64_t size, std::int64_t mtime) {
    std::tm tm = local_tm(mtime);
    std::string n(name);
    return string_printf("%-13.13s %6lu %2.2d/%2.2d/%2.2d %2.2d:%2.2d", n.c_str(),
                         static_cast<unsigned long>(size), tm.tm_year, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour, tm.tm_min);
}

std::vector<FileEntry> files_matching(std::string_view pattern) {
    std::size_t cut = pattern.find_last_of("\\/");
    std::string dir_part(cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1));
    std::string name_pattern(cut == std::string_view::npos ? pattern : pattern.substr(cut + 1));
    std::string dir = platform::path_map(dir_part);
    if (dir.empty()) dir.push_back('.');
    std::vector<FileEntry> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden files
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        if (!dos_name_match(name_pattern, name)) continue;
        auto sys = std::chrono::file_clock::to_sys(it->last_write_time(e2));
        found.push_back(
            {name, it->file_size(e2),
             std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count()});
    }
    // Directory order is not stable on Linux file systems; by name it is.
    std::sort(found.begin(), found.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    if (found.size() > kMaxFiles) found.resize(kMaxFiles);
    return found;
}

int choose_files(Toolkit& tk, std::string_view pattern, std::vector<std::string>& result) {
    result.clear();
    std::size_t cut = pattern.find_last_of("\\/");
    std::string dir_part(cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1));
    std::vector<FileEntry> found = files_matching(pattern);
    std::vector<std::string> lines;
    for (const FileEntry& f : found)
        lines.push_back(file_line(platform::utf8_to_sjis(f.name), f.size, f.mtime));
    std::vector<std::uint16_t> flags(lines.size(), 0);
    if (lines.empty() || check_list(tk, 40, 3, 35, 15, sj("該当ファイル"), lines, flags) < 0) {
        frame::notice(65, 100, "%s", sjc("該当するファイルは見つかりません"));
        return 0;
    }
    // The name is taken as stored, not as the line's first word, so a name
    // with blanks or beyond 13 bytes still comes back whole.
    // dir_part ends with its separator, so joining never doubles one.
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!flags[i]) continue;
        std::string path = dir_part;
        path.append(found[i].name);
        result.push_back(std::move(path));
    }
    return static_cast<int>(result.size());
}

}  // namespace zabu::ui
