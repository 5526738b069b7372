#include "server/commands.h"

#include <cstdio>

#include "common/colors.h"
#include "common/text.h"
#include "config/reader.h"
#include "config/values.h"
#include "frame/line_cut.h"
#include "frame/report.h"

namespace zabu::server {
namespace {

constexpr std::size_t kCommandFileLine = 256;
constexpr std::uintmax_t kCommandFileMax = 1u << 20;

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string_view skip_blanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

}  // namespace

int CommandRunner::list_run(store::IndexRecord& r, std::string_view text) {
    int result = 0;
    for (const std::string& piece : split_words(text, ";\r\n")) {
        if (host_.quit_pending()) break;
        std::string_view command = skip_blanks(piece);
        if (command.empty()) continue;
        result = command_run(r, command);
        if (result != 0) break;
    }
    if (result != 0 && cfg_.file_server_disp_return_code)
        frame::notice(kGreen, 100, "SERVER/CRON (RETURN CODE %d)", result);
    return result;
}

int CommandRunner::command_run(store::IndexRecord& r, std::string_view command) {
    char kind = command[0];
    bool marked = kind == ':' || kind == '@';
    std::string_view body = marked ? command.substr(1) : command;
    std::vector<std::string> templates = split_words(body, " \t");
    std::vector<std::string> words;
    words.reserve(templates.size());
    for (const std::string& t : templates) words.push_back(host_.expand(r, t));
    frame::log_event("SRV", 32, "[%s%s]", marked ? std::string(1, kind).c_str() : "",
                     joined(words).c_str());
    if (kind == ':') return internal_command(r, templates, words);
    if (kind == '@') return words.empty() ? -1 : command_file(r, words[0]);
    if (words.empty()) return 0;
    int rc = host_.program_run(words);
    host_.fkeys_redraw();
    return rc;
}

int CommandRunner::internal_command(store::IndexRecord& r, std::string_view text) {
    std::vector<std::string> templates = split_words(text, " \t");
    std::vector<std::string> words;
    for (const std::string& t : templates) words.push_back(host_.expand(r, t));
    return internal_command(r, templates, words);
}

// The internal commands, by name as the operator writes them (any case).
// clang-format off
const CommandRunner::InternalRow CommandRunner::kInternalCommands[] = {
    {"IMPORT", [](CommandRunner& c, store::IndexRecord& r, const CommandOptions& o) {
         store::IndexRecord saved = r;
         int rc = c.transfers_.message_import(o.input, o.keep_headers, o.interval);
         r = saved;
         return rc;
     }},
    {"EXPORT", [](CommandRunner& c, store::IndexRecord& r, const CommandOptions& o) {
         return c.transfers_.export_message(r, o.input, o.output, o.keep_route, o.append);
     }},
    {"LIST.OUT", [](CommandRunner& c, store::IndexRecord& r, const CommandOptions& o) {
         return c.transfers_.list_out(r, o.output, o.append);
     }},
    {"FRI.OPEN", [](CommandRunner& c, store::IndexRecord&, const CommandOptions&) {
         c.host_.friend_open();
         return 0;
     }},
    {"FRI.CLOSE", [](CommandRunner& c, store::IndexRecord&, const CommandOptions&) {
         c.host_.friend_close();
         return 0;
     }},
    {"SILENT.ON", [](CommandRunner& c, store::IndexRecord&, const CommandOptions&) {
         c.host_.sleep_mode(true);
         return 0;
     }},
    {"SILENT.OFF", [](CommandRunner& c, store::IndexRecord&, const CommandOptions&) {
         c.host_.sleep_mode(false);
         return 0;
     }},
    {"SHUTDOWN", [](CommandRunner& c, store::IndexRecord&, const CommandOptions&) {
         c.host_.shutdown();
         return 0;
     }},
    {"RESTART", [](CommandRunner& c, store::IndexRecord&, const CommandOptions&) {
         c.host_.restart();
         return 0;
     }},
    {"HOLD", [](CommandRunner& c, store::IndexRecord& r, const CommandOptions&) {
         r.status |= store::kStatusHeld;
         c.host_.record_write(r);
         return 0;
     }},
};
// clang-format on

int CommandRunner::internal_command(store::IndexRecord& r,
                                    const std::vector<std::string>& templates,
                                    const std::vector<std::string>& words) {
    if (words.empty()) return 0;
    const CommandOptions o = command_options(r, templates, words);
    const std::string cmd = ascii_upper(words[0]);
    for (const InternalRow& row : kInternalCommands)
        if (cmd == row.name) return row.run(*this, r, o);
    frame::notice(kRed, 100, sjc("ファイルサーバー内部コマンド(%s)が違います"),
                  joined(words).c_str());
    return 0;
}

CommandOptions CommandRunner::command_options(store::IndexRecord& r,
                                              const std::vector<std::string>& templates,
                                              const std::vector<std::string>& words) {
    CommandOptions o;
    for (std::size_t i = 1; i < templates.size(); ++i) {
        // An option and its letter are what the template writes; only the
        // value comes from the expansion, so a message field can never make
        // or change an option.
        const std::string& t = templates[i];
        if (t.size() < 2 || (t[0] != '-' && t[0] != '/')) continue;
        std::string value = host_.expand(r, std::string_view(t).substr(2));
        switch (t[1]) {
            case 'a':
            case 'A':
                o.append = true;
                break;
            case 'f':
            case 'F':
                o.keep_headers = true;
                break;
            case 'i':
            case 'I':
                o.input = value;
                break;
            case 'o':
            case 'O':
                o.output = value;
                break;
            case 'r':
            case 'R':
                o.keep_route = true;
                break;
            case 's':
            case 'S':
                o.interval = config::time_value(value, config::kHour);
                break;
            default:
                frame::notice(kRed, 100, sjc("RFC822 コマンドオプションエラー(%s)"),
                              words[i].c_str());
        }
    }
    return o;
}

int CommandRunner::command_file(store::IndexRecord& r, const std::string& path) {
    if (depth_ >= kCommandFileDepth) {
        frame::notice(kRed, 100, sjc("サーバーコマンドファイル(%s)の呼び出しが深すぎます"),
                      path.c_str());
        frame::log_event("SRV", 32, sjc("サーバーコマンドファイル(%s)の呼び出しが深すぎます"),
                         path.c_str());
        return -1;
    }
    std::string refusal;
    std::FILE* f = config::text_file_open(path, kCommandFileMax, &refusal);
    if (!f) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), path.c_str());
        frame::log_event("SRV", 32, sjc("サーバーコマンドファイル(%s)オープン失敗"), path.c_str());
        return -1;
    }
    ++depth_;
    int result = 0;
    std::string line;
    while (result == 0 && frame::file_line_read(f, line, kCommandFileLine - 1, path.c_str())) {
        if (host_.quit_pending()) break;
        result = list_run(r, line);
    }
    --depth_;
    std::fclose(f);
    return result;
}

}  // namespace zabu::server
