#include "frame/system_log.h"

#include <ctime>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "frame/fatal.h"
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
    if (!file_.is_open()) {
        if (file_.open_append(path_) != 0) {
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
    if (file_.write_at(0, line.data(), line.size()) != static_cast<long>(line.size())) {
        FlagScope busy(busy_);
        fatal_file_error(42, path_, file_.error());
    }
}

void SystemLog::close() { file_.close(); }

void SystemLog::remove() {
    close();
    files_.remove(path_);
    notice(kGreen, 50, sjc("ログファイル(%s)を削除しました"), path_.c_str());
}

}  // namespace zabu::frame
