#include "link/line_log.h"

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"

namespace zabu::link {

namespace {
constexpr int kNoticeAttr = kWhite;
constexpr int kNoticeFrames = 65;
}  // namespace

void LineLog::close_file() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
}

bool LineLog::start(const std::string& path) {
    close_file();
    f_ = std::fopen(path.c_str(), "ab");
    if (!f_) {
        frame::notice(kNoticeAttr, kNoticeFrames, sjc(" ファイル(%s)がオープンできません "),
                      path.c_str());
        return false;
    }
    frame::notice(kNoticeAttr, kNoticeFrames, sjc("RS232C入出力記録(%s)を開始しました"),
                  path.c_str());
    return true;
}

void LineLog::stop() {
    close_file();
    frame::notice(kNoticeAttr, kNoticeFrames, "%s", sjc("RS232C入出力記録を中止します"));
}

void LineLog::write(std::string_view text) {
    if (!f_ || text.empty()) return;
    // Text mode on disk: a newline is written as CR LF.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (std::fwrite(out.data(), 1, out.size(), f_) != out.size() || std::fflush(f_) != 0) {
        frame::notice(kNoticeAttr, kNoticeFrames, "%s",
                      sjc("RS232C入出力記録ファイルが書けません"));
        stop();
    }
}

void LineLog::set_received_filter(LineFilter filter) {
    if (!filter && filter_ && !held_.empty()) write(filter_(held_));
    held_.clear();
    filter_ = std::move(filter);
}

void LineLog::write_received_run(std::string_view run) {
    if (!f_ || run.empty()) return;
    if (filter_)
        held_.append(run);
    else
        write(run);
}

void LineLog::write_received(unsigned char b) {
    if (!f_) return;
    if (filter_) {
        if (b == 0x0D) {
            std::string line = std::move(held_);
            held_.clear();
            write(filter_(line) + "\n");
        } else if (b >= 0x20 || b == '\t' || b == 0x1B) {
            held_ += static_cast<char>(b);
        } else if (b != 0x0A && b != 0x11 && b != 0x13) {
            held_ += '^';
            held_ += static_cast<char>(b + 0x40);
        }
        return;
    }
    if (b == 0x0D) {
        write("\n");
    } else if (b == 0x0A || b == 0x11 || b == 0x13) {
        return;
    } else if (b >= 0x20 || b == '\t' || b == 0x1B) {
        char c = static_cast<char>(b);
        write(std::string_view(&c, 1));
    } else {
        char s[2] = {'^', static_cast<char>(b + 0x40)};
        write(std::string_view(s, 2));
    }
}

void line_log_menu(LineLog& log, char key, const LineLogAsk& ask) {
    if (key == 'S' || key == 's') {
        auto name = ask(sj("記録ファイル名"));
        if (name && !name->empty()) log.start(*name);
    } else if (key == 'E' || key == 'e') {
        log.stop();
    }
}

}  // namespace zabu::link
