#include "link/line_log.h"

#include <cstring>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"

namespace zabu::link {

namespace {
constexpr int kNoticeAttr = kWhite;
constexpr int kNoticeFrames = 65;
}  // namespace

bool LineLog::start(platform::FileSystem& files, const std::string& path) {
    close_file();
    auto f = std::make_unique<platform::File>(files);
    if (f->open_append(path) == 0) file_ = std::move(f);
    if (!file_) {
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
    if (!file_ || text.empty()) return;
    // Text mode on disk: a newline is written as CR LF.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    if (file_->write_at(0, out.data(), out.size()) != static_cast<long>(out.size())) {
        frame::notice(kNoticeAttr, kNoticeFrames, "%s",
                      sjc("RS232C入出力記録ファイルが書けません"));
        frame::log_event("ERR", 1, "line log: a write failed (%s); the log is stopped",
                         std::strerror(file_->error()));
        stop();
    }
}

void LineLog::set_received_filter(LineFilter filter) {
    if (!filter && filter_ && !held_.empty()) write(filter_(held_));
    held_.clear();
    filter_ = std::move(filter);
}

void LineLog::write_received_run(std::string_view run) {
    if (!file_ || run.empty()) return;
    if (filter_)
        held_.append(run);
    else
        write(run);
}

void LineLog::write_received(unsigned char b) {
    if (!file_) return;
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

void line_log_menu(LineLog& log, platform::FileSystem& files, char key, const LineLogAsk& ask) {
    if (key == 'S' || key == 's') {
        auto name = ask(sj("記録ファイル名"));
        if (name && !name->empty()) log.start(files, *name);
    } else if (key == 'E' || key == 'e') {
        log.stop();
    }
}

}  // namespace zabu::link
