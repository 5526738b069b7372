#include "config/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/colors.h"
#include "common/text.h"
#include "config/key_table.h"
#include "config/values.h"
#include "frame/fatal.h"
#include "frame/line_cut.h"
#include "frame/report.h"
#include "platform/file.h"
#include "platform/text_codec.h"

namespace zabu::config {
namespace {

// What the settings dump writes for a remote-sysop password that is set.
constexpr const char* kPasswordMask = "******** (not shown)";

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool utf8_valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t more = b < 0x80                 ? 0
                           : b >= 0xC2 && b <= 0xDF ? 1
                           : (b & 0xF0) == 0xE0     ? 2
                           : b >= 0xF0 && b <= 0xF4 ? 3
                                                    : 4;
        if (more == 4 || i + more >= s.size() + (more == 0)) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// Shift-JIS as CP932 writes it: lead bytes 81-9F and E0-FC with a trail byte
// 40-7E or 80-FC; single bytes below 80 and the half-width katakana A1-DF.
bool sjis_valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) || i + 1 == s.size())
            return false;
        auto t = static_cast<unsigned char>(s[++i]);
        if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
    }
    return true;
}

bool has_non_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The file's bytes as they stand; none when it cannot be read (a refused
// file is reported, naming it).
std::optional<std::string> config_bytes(const std::string& cfg_path) {
    std::string refusal;
    std::FILE* f = text_file_open(cfg_path, kConfigFileMax, &refusal);
    if (!refusal.empty())
        frame::startup_print(kRed, sjc("\t設定ファイル(%s)は読めません: %s\n"), cfg_path.c_str(),
                             refusal.c_str());
    if (!f) return std::nullopt;
    std::string text;
    char buf[8192];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The whole file as the program reads it: Shift-JIS.
std::optional<std::string> config_text_load(const std::string& cfg_path) {
    auto text = config_bytes(cfg_path);
    if (text && config_encoding(*text) == TextEncoding::kUtf8) {
        std::string_view body = *text;
        if (body.substr(0, kUtf8Mark.size()) == kUtf8Mark) body.remove_prefix(kUtf8Mark.size());
        *text = platform::utf8_to_sjis(body);
    }
    return text;
}

std::string absolute_text(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

}  // namespace

std::optional<std::string> Section::next_line(std::size_t buf_size) {
    std::string line;
    std::size_t at = pos_;
    // Room for the line end and the terminator, as a C line buffer has.
    const std::size_t keep = buf_size > 2 ? buf_size - 2 : 0;
    bool cut = false;
    if (!text_line_get(text_, at, line, keep, &cut) || (!line.empty() && line[0] == '['))
        return std::nullopt;
    pos_ = at;
    if (cut) frame::line_cut_report(where_.c_str(), keep);
    return line;
}

TextEncoding config_encoding(std::string_view bytes) {
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return TextEncoding::kUtf8;
    if (has_non_ascii(bytes) && utf8_valid(bytes) && !sjis_valid(bytes)) return TextEncoding::kUtf8;
    return TextEncoding::kShiftJis;
}

std::string config_path_default() {
    std::error_code ec;
    for (const char* name : {"ZABU.CFG", "zabu.cfg"})
        if (std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
    return "ZABU.CFG";
}

std::string config_file_named(const std::string& path) {
    return string_printf(sjc("設定ファイル: %s"), absolute_text(path).c_str());
}

std::string config_file_problem(const std::string& path, bool* missing) {
    std::string named = absolute_text(path);
    struct stat st {};
    if (missing) *missing = false;
    if (::stat(path.c_str(), &st) != 0) {
        bool gone = errno == ENOENT || errno == ENOTDIR || path.empty();
        if (missing) *missing = gone;
        if (gone) return string_printf(sjc("設定ファイル %s がありません"), named.c_str());
        return string_printf(sjc("設定ファイル %s を調べられません (%s)"), named.c_str(),
                             std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        return string_printf(sjc("設定ファイル %s は通常のファイルではありません (%s)"),
                             named.c_str(),
                             S_ISDIR(st.st_mode)    ? sjc("ディレクトリ")
                             : S_ISFIFO(st.st_mode) ? sjc("FIFO")
                                                    : sjc("デバイスなど"));
    if (static_cast<std::uintmax_t>(st.st_size) > kConfigFileMax)
        return string_printf(sjc("設定ファイル %s は大きすぎます (%jd バイト、上限 %ju バイト)"),
                             named.c_str(), static_cast<std::intmax_t>(st.st_size), kConfigFileMax);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return string_printf(sjc("設定ファイル %s を読む権限がありません"), named.c_str());
        return string_printf(sjc("設定ファイル %s を開けません (%s)"), named.c_str(),
                             std::strerror(errno));
    }
    ::close(fd);
    return {};
}

std::FILE* text_file_open(const std::string& path, std::uintmax_t max_bytes, std::string* refusal) {
    refusal->clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *refusal = "not a regular file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        *refusal = string_printf("%jd bytes, more than %ju", static_cast<std::intmax_t>(st.st_size),
                                 max_bytes);
    }
    std::FILE* f = refusal->empty() ? ::fdopen(fd, "rb") : nullptr;
    if (!f) ::close(fd);
    return f;
}

std::optional<Section> section_open(const std::string& cfg_path, std::string_view name) {
    auto text = config_text_load(cfg_path);
    if (!text) return std::nullopt;
    // No header is long: the search passes a long line quietly, its body
    // reader tells.
    std::string line;
    bool cut = false;
    for (std::size_t pos = 0; text_line_get(*text, pos, line, kSectionLine - 2, &cut);)
        if (!cut && ascii_iequal(line, name)) return Section(std::move(*text), pos, cfg_path);
    return std::nullopt;
}

std::optional<std::string> key_value(std::string_view line, std::string_view key) {
    std::size_t end = line.find_first_of("= \t");
    std::string_view word = line.substr(0, end);
    if (!ascii_iequal(word, key)) return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) frame::fatal_error(24);
    std::size_t v = eq + 1;
    while (v < line.size() && (line[v] == '=' || line[v] == ' ' || line[v] == '\t')) ++v;
    return std::string(line.substr(v));
}

void general_section_read(Config& cfg, const char* name, bool required) {
    auto section = section_open(cfg.path, name);
    if (!section) {
        if (!required) {
            frame::startup_print(0, "none\n");
            return;
        }
        bool missing = false;
        std::string why = config_file_problem(cfg.path, &missing);
        if (why.empty()) why = config_file_named(cfg.path);  // there, without the section
        if (missing && cfg.path_searched)
            why = string_printf(sjc("設定ファイル %s も zabu.cfg もありません"),
                                absolute_text(cfg.path).c_str());
        if (missing) why += sj("。zabuconf で最初の設定ファイルを作れます");
        frame::notice(kRed, 200, sjc("%sセクションが見つかりません: %s"), name, why.c_str());
        frame::startup_print(kRed, sjc("\t%sセクションが見つかりません: %s\n"), name, why.c_str());
        frame::fatal_error_because(60, why);
    }
    int count = 0;
    while (auto line = section->next_line(kGeneralLine)) {
        ++count;
        if (line->empty() || (*line)[0] == ';' || (*line)[0] == '#') continue;
        if (key_table_apply(cfg, *line) == 0) continue;
        if (auto v = key_value(*line, "@POLLING-INTERVAL")) {
            Polling p =
                polling_parse(*v, {cfg.polling_mode, cfg.polling_interval, cfg.polling_offset});
            cfg.polling_mode = p.mode;
            cfg.polling_interval = p.interval;
            cfg.polling_offset = p.offset;
        } else if (auto m = key_value(*line, "@MYCALL")) {
            station_parse(*m, cfg.allow_field_char, cfg.mycall, cfg.mycall_route);
        } else if (auto h = key_value(*line, "@HOMEBBS")) {
            station_parse(*h, cfg.allow_field_char, cfg.homebbs, cfg.homebbs_route);
        } else {
            frame::startup_print(kWhite,
                                 sjc("%s section の %d 行目に不正な指定がみつかりました (%s)\n"),
                                 name, count, line->c_str());
        }
    }
}

void color_section_read(Config& cfg) {
    auto section = section_open(cfg.path, "[color]");
    if (!section) return;
    int count = 0;
    while (auto line = section->next_line(kSectionLine)) {
        ++count;
        if (!line->empty() && ((*line)[0] == ';' || (*line)[0] == '#')) continue;
        if (key_table_apply(cfg, *line) != 0)
            frame::startup_print(kWhite, sjc("\t[color]sectionの %d 行目(%s)が不正です\n"), count,
                                 line->c_str());
    }
}

void config_read(Config& cfg) {
    static const char* const kRequired[] = {
        "[personal]", "[file]",    "[folder]", "[header]", "[download]", "[upload]", "[mailbox]",
        "[forward]",  "[homebbs]", "[tnc]",    "[log]",    "[friend]",   "[system]"};
    for (const char* name : kRequired) general_section_read(cfg, name, true);
    auto bytes = config_bytes(cfg.path);
    if (bytes && config_encoding(*bytes) == TextEncoding::kUtf8)
        frame::startup_print(0,
                             sjc("\t設定ファイル(%s)は UTF-8 で保存されています。"
                                 "Shift-JIS に変換して読みました (ファイルはそのままです)\n"),
                             cfg.path.c_str());
    general_section_read(cfg, "[async]", false);
    general_section_read(cfg, "[speak]", false);
}

int config_dump(platform::FileSystem& files, const Config& cfg, const std::string& path) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    line(string_printf("@MYCALL=%s.%s", cfg.mycall.c_str(), cfg.mycall_route.c_str()));
    line(string_printf("@HOMEBBS=%s.%s", cfg.homebbs.c_str(), cfg.homebbs_route.c_str()));
    Config& c = const_cast<Config&>(cfg);  // the table binds members; nothing is written
    for (const auto& row : key_table(c)) {
        const void* t = row.target;
        switch (row.type) {
            case ValueType::kText: {
                const std::string& value = *static_cast<const std::string*>(t);
                // The remote-sysop password never leaves the program in clear.
                // The mask holds a blank: read back as a password it matches
                // no command line, so a dump used as a configuration opens
                // nothing.
                if (std::string_view(row.name) == "@REMOTE-SYSOP-PASSWD" && !value.empty())
                    line(string_printf("%s=%s", row.name, kPasswordMask));
                else
                    line(string_printf("%s=%s", row.name, value.c_str()));
                break;
            }
            case ValueType::kNumber:
                line(string_printf("%s=%u", row.name, *static_cast<const std::uint16_t*>(t)));
                break;
            case ValueType::kLines:
                for (const auto& l : *static_cast<const Lines*>(t))
                    line(string_printf("%s=%s", row.name, l.c_str()));
                break;
            case ValueType::kDaySpan:
                line(
                    string_printf("%s=%u", row.name, *static_cast<const std::uint32_t*>(t) / kDay));
                break;
            case ValueType::kSpans24: {
                // Every hour in seconds, the built-in value too.
                std::string s = string_printf("%s=", row.name);
                for (auto v : *static_cast<const Spans24*>(t))
                    s += string_printf("%lu ", static_cast<unsigned long>(v));
                line(s);
                break;
            }
            case ValueType::kSwitch:
                line(string_printf("%s=%s", row.name,
                                   *static_cast<const std::uint16_t*>(t) ? "ON" : "OFF"));
                break;
            case ValueType::kYesNo:
                line(string_printf("%s=%s", row.name,
                                   *static_cast<const std::uint16_t*>(t) ? "TRUE" : "FALSE"));
                break;
            case ValueType::kColor:
            case ValueType::kSecondSpan:
            case ValueType::kLongNumber:
            case ValueType::kInt:
            case ValueType::kUnsigned:
            case ValueType::kLineRest:
            case ValueType::kRead:
                line(string_printf("; [%s]", row.name));
                break;
        }
    }
    // Whole or not at all: a dump cut short would read back as a
    // configuration that silently lacks its last keys.
    if (int e = platform::file_replace(files, path, out); e != 0) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path.c_str());
        frame::log_event("ERR", 1, "%s cannot be written (%s); the settings were not dumped",
                         path.c_str(), std::strerror(e));
        return -1;
    }
    return 0;
}

void settings_dump(platform::FileSystem& files, const Config& cfg) {
    if (config_dump(files, cfg, "ZABU.$$$") == 0) frame::notice(kCyan, 100, "%s", "ZABU.$$$");
}

}  // namespace zabu::config
