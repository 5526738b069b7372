#include "frame/system_log.h"

#include <cstdio>
#include <ctime>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"

namespace zabu::frame {

std::string log_stamp(std::int64_t unix_time) {
    std::time_t t = static_cast<std::time_t>(unix_time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%y%m%d/%H%M", &tm);
    return buf;
}

void SystemLog::write(std::string_view category, unsigned mask, std::string_view text) {
    if ((mask & mask_) == 0) return;
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "ab");
        if (!file_) {
            notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path_.c_str());
            return;
        }
    }
    // The message part was formatted into 256 bytes.
    std::string body = strip_crlf(text);
    if (body.size() > 255) body.resize(255);
    std::string line =
        log_stamp(clock_.unix_time()) + " " + std::string(category) + ": " + body + "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), file_) == 0) fatal_error(42);
    std::fflush(file_);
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
