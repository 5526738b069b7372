// The line log: port traffic recorded to a file ("RS-232C" menu entry).
// It stays open across port closing and reopening.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace zabu::link {

class LineLog {
  public:
    ~LineLog() { close_file(); }
    // Closes a log that is open and appends to path; notices either way.
    bool start(const std::string& path);
    void stop();
    bool is_open() const { return f_ != nullptr; }
    // Writes text as given; a failed write shows its notice and stops the log.
    void write(std::string_view text);
    // One byte the line reader consumed, in the log's notation.
    void write_received(unsigned char b);

  private:
    void close_file();
    std::FILE* f_ = nullptr;
};

}  // namespace zabu::link
