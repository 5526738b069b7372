#include "frame/system_log.h"

#include <cstring>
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

constexpr std::size_t kHeldMax = 64 * 1024;

// Sets a flag for a scope, also when the scope is left by an exception.
struct FlagScope {
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    bool& flag;
};

}  // namespace

bool SystemLog::line_wanted(unsigned mask) {
    if ((mask & mask_) == 0) return false;
    // Telling of the log's own trouble comes back here: a notice nobody can see
    // is logged, and the fatal path logs its "ERR" line. Those lines are dropped.
    if (busy_) return false;
    if (!file_.is_open()) {
        if (file_.open_append(path_) != 0) {
            FlagScope busy(busy_);
            notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path_.c_str());
            return false;
        }
    }
    return true;
}

void SystemLog::line_add(std::string_view category, std::string_view text) {
    std::int64_t now = clock_.unix_time();
    if (now != stamp_time_) {
        stamp_ = log_stamp(now);
        stamp_time_ = now;
    }
    // The message part was formatted into 256 bytes; a cut never keeps half a
    // character, whose lead byte would take the line end with it.
    std::string stripped;
    if (text.find('\r') != text.npos || text.find('\n') != text.npos) {
        stripped = strip_crlf(text);
        text = stripped;
    }
    text = text.substr(0, width_cut_len(text, 255));
    // Laid out in place: a stream of held lines costs a copy each.
    const std::size_t at = held_.size();
    held_.resize(at + stamp_.size() + 1 + category.size() + 2 + text.size() + 2);
    char* d = held_.data() + at;
    auto put = [&d](std::string_view part) {
        std::memcpy(d, part.data(), part.size());
        d += part.size();
    };
    put(stamp_);
    put(" ");
    put(category);
    put(": ");
    put(text);
    put("\r\n");
}

void SystemLog::write(std::string_view category, unsigned mask, std::string_view text) {
    if (!line_wanted(mask)) return;
    line_add(category, text);
    release();
}

void SystemLog::write_held(std::string_view category, unsigned mask, std::string_view text) {
    if (!line_wanted(mask)) return;
    line_add(category, text);
    // A flood goes out in pieces the size of a stream buffer: the memory
    // held stays small and warm.
    if (held_.size() >= kHeldMax) release();
}

void SystemLog::release() {
    if (held_.empty() || !file_.is_open()) return;
    bool whole = file_.write_at(0, held_.data(), held_.size()) == static_cast<long>(held_.size());
    held_.clear();
    if (!whole) {
        FlagScope busy(busy_);
        fatal_file_error(42, path_, file_.error());
    }
}

void SystemLog::close() {
    release();
    file_.close();
}

void SystemLog::remove() {
    close();
    files_.remove(path_);
    notice(kGreen, 50, sjc("ログファイル(%s)を削除しました"), path_.c_str());
}

}  // namespace zabu::frame
