#include "config/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/colors.h"
#include "common/text.h"
#include "config/key_table.h"
#include "config/values.h"
#include "frame/report.h"

namespace zabu::config {
namespace {

// fgets in text mode: a piece of at most n-1 bytes, CRs dropped.
std::optional<std::string> read_piece(std::FILE* f, std::size_t buf_size) {
    std::string line;
    int c;
    bool any = false;
    while (line.size() + 1 < buf_size && (c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\r') continue;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (!any) return std::nullopt;
    return strip_crlf(line);
}

}  // namespace

std::optional<std::string> Section::next_line(std::size_t buf_size) {
    if (!f_) return std::nullopt;
    auto line = read_piece(f_, buf_size);
    if (!line || (!line->empty() && (*line)[0] == '[')) return std::nullopt;
    return line;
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
    std::string refusal;
    std::FILE* f = text_file_open(cfg_path, kConfigFileMax, &refusal);
    if (!refusal.empty())
        frame::startup_print(kRed, sjc("\t設定ファイル(%s)は読めません: %s\n"), cfg_path.c_str(),
                             refusal.c_str());
    if (!f) return std::nullopt;
    while (auto line = read_piece(f, kSectionLine)) {
        if (ascii_iequal(*line, name)) return Section(f);
    }
    std::fclose(f);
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
        frame::notice(kRed, 200, sjc("%sセクションが見つかりません"), name);
        frame::fatal_error(60);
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
    general_section_read(cfg, "[async]", false);
    general_section_read(cfg, "[speak]", false);
}

int config_dump(const Config& cfg, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path.c_str());
        return -1;
    }
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    line(string_printf("@MYCALL=%s.%s", cfg.mycall.c_str(), cfg.mycall_route.c_str()));
    line(string_printf("@HOMEBBS=%s.%s", cfg.homebbs.c_str(), cfg.homebbs_route.c_str()));
    Config& c = const_cast<Config&>(cfg);  // the table binds members; nothing is written
    for (const auto& row : key_table(c)) {
        const void* t = row.target;
        switch (row.type) {
            case ValueType::kText:
                // The remote-sysop password never leaves the program in clear.
                if (std::string_view(row.name) == "@REMOTE-SYSOP-PASSWD")
                    line(string_printf("; [%s]", row.name));
                else
                    line(string_printf("%s=%s", row.name,
                                       static_cast<const std::string*>(t)->c_str()));
                break;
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
                // Never set: a comment, so reading the dump back leaves it unset.
                if (*static_cast<const Spans24*>(t) == unset_spans()) {
                    line(string_printf("; [%s]", row.name));
                    break;
                }
                // Seconds carry their unit so the dump reads back as it was.
                std::string s = string_printf("%s=", row.name);
                for (auto v : *static_cast<const Spans24*>(t))
                    s += string_printf("%lus ", static_cast<unsigned long>(v));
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
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}

}  // namespace zabu::config
