// STARTUP.LOG: created empty at the first text of a start and closed at the
// end of start-up. A log that cannot be made is fatal 67.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace zabu::frame {

class StartupLog {
  public:
    explicit StartupLog(platform::FileSystem& files, std::string path = "STARTUP.LOG")
        : path_(std::move(path)), file_(files) {}
    StartupLog(const StartupLog&) = delete;
    StartupLog& operator=(const StartupLog&) = delete;

    // Text with '\n' line ends; written with CR LF.
    void write(std::string_view text);
    void close();
    bool closed() const { return done_; }

  private:
    std::string path_;
    platform::File file_;
    std::uint64_t written_ = 0;
    bool done_ = false;
};

}  // namespace zabu::frame
