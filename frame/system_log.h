// ZABU.LOG: one time-stamped line per event that passes the @LOG-MODE mask.
// The file is opened for appending at the first event that passes and stays
// open until close() (shutdown, rotation, fatal path). Held lines are written
// in the order they came, always before any later line and before the file
// closes.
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
    // The same line, kept back with the lines held before it until the next
    // write(), release() or close(), or until 64 KB are held: a stream of
    // many lines goes out in few writes.
    void write_held(std::string_view category, unsigned mask, std::string_view text);
    void release();
    void close();
    // The operator's delete command: close, delete, tell.
    void remove();
    const std::string& path() const { return path_; }

  private:
    // The file is open for a line of this mask (opened now when it was not).
    bool line_wanted(unsigned mask);
    // Adds the line to what is held.
    void line_add(std::string_view category, std::string_view text);
    std::string path_;
    platform::Clock& clock_;
    std::uint16_t mask_ = 65535;
    platform::FileSystem& files_;
    platform::File file_;
    bool busy_ = false;  // reporting the log's own failure
    std::string held_;   // whole lines, CR LF ended, not written yet
    // The stamp of the second last stamped: it changes once a minute.
    std::int64_t stamp_time_ = -1;
    std::string stamp_;
};

// The time stamp of log lines for a Unix time, in the local zone.
std::string log_stamp(std::int64_t unix_time);

}  // namespace zabu::frame
