// STARTUP.LOG: created empty at the first text of a start and closed at the
// end of start-up. A log that cannot be made is fatal 67.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace zabu::frame {

class StartupLog {
  public:
    explicit StartupLog(std::string path = "STARTUP.LOG") : path_(std::move(path)) {}
    ~StartupLog() { close(); }
    StartupLog(const StartupLog&) = delete;
    StartupLog& operator=(const StartupLog&) = delete;

    // Text with '\n' line ends; written with CR LF.
    void write(std::string_view text);
    void close();
    bool closed() const { return done_; }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool done_ = false;
};

}  // namespace zabu::frame
