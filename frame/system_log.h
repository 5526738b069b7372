// ZABU.LOG: one time-stamped line per event that passes the @LOG-MODE mask.
// The file is opened for appending at the first event that passes and stays
// open until close() (shutdown, rotation, fatal path).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file.h"

namespace zabu::frame {

class SystemLog {
  public:
    SystemLog(std::string path, platform::Clock& clock, platform::FileSystem& files)
        : path_(std::move(path)), clock_(clock), files_(files), file_(files) {}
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
    platform::FileSystem& files_;
    platform::File file_;
    bool busy_ = false;  // reporting the log's own failure
};

// The time stamp of log lines for a Unix time, in the local zone.
std::string log_stamp(std::int64_t unix_time);

}  // namespace zabu::frame
