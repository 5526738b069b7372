#include "frame/system_log.h"

#include <cstdio>
#include <ctime>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "frame/report.h"

namespace zabu::frame {

std::string log_stamp(std::int64_t unix_time) { return time_text("%y%m%d/%H%M", unix_time); }

namespace {

// Sets a flag for a scope, also when the scope is left by an exception.
struct FlagScope {
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    bool& flag;
};

}  // namespace

void SystemLog::write(std::string_view category, unsigned mask, std::string_view text) {
    if ((mask & mask_) == 0) return;
    // Telling of the log's own trouble comes back here: a notice nobody can see
    // is logged, and the fatal path logs its "ERR" line. Those lines are dropped.
    if (busy_) return;
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "ab");
        if (!file_) {
            FlagScope busy(busy_);
            notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path_.c_str());
            return;
        }
    }
    // The message part was formatted into 256 bytes; a cut never keeps half a
    // character, whose lead byte would take the line end with it.
    std::string body = strip_crlf(text);
    body.resize(width_cut_len(body, 255));
    std::string line =
        log_stamp(clock_.unix_time()) + " " + std::string(category) + ": " + body + "\r\n";
    // The stream buffers: a full disk shows only when the line is flushed.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        FlagScope busy(busy_);
        fatal_error(42);
    }
}

void SystemLog::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void SystemLog::remove() {
    close();
    std::remove(path_.c_str());
    notice(kGreen, 50, sjc("ログファイル(%s)を削除しました"), path_.c_str());
}

}  // namespace zabu::frame
