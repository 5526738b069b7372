// ZABU.LOG: one time-stamped line per event that passes the @LOG-MODE mask.
// The file is opened for appending at the first event that passes and stays
// open until close() (shutdown, rotation, fatal path).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zabu::frame {

class SystemLog {
  public:
    SystemLog(std::string path, platform::Clock& clock) : path_(std::move(path)), clock_(clock) {}
    ~SystemLog() { close(); }
    SystemLog(const SystemLog&) = delete;
    SystemLog& operator=(const SystemLog&) = delete;

    void mask_set(std::uint16_t mask) { mask_ = mask; }
    std::uint16_t mask() const { return mask_; }
    // Writes "%y%m%d/%H%M CAT: text" when (mask & @LOG-MODE) != 0.
    void write(std::string_view category, unsigned mask, std::string_view text);
    void close();
    // The operator's delete command: close, delete, tell.
    void remove();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    platform::Clock& clock_;
    std::uint16_t mask_ = 65535;
    std::FILE* file_ = nullptr;
    bool busy_ = false;  // reporting the log's own failure
};

// The time stamp of log lines for a Unix time, in the local zone.
std::string log_stamp(std::int64_t unix_time);

}  // namespace zabu::frame
