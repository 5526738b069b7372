// The communication window: where a session shows what passes on the link
// (sent and received text, script prints, its own reports). On a terminal it
// is a window of the toolkit, the main window unless a loop lends its own
// (the standby window, the simple terminal's); without one (cron, a service,
// `-t`) every line goes to standard error and the system log.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "link/port.h"
#include "platform/input_hub.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::ui {

class CommWindow : public link::CommView {
  public:
    // Lends a window for the time of a loop; the previous one, for give_back.
    virtual int take(int slot) = 0;
    virtual void give_back(int previous) = 0;
    // Ends a line left open (before the run ends).
    virtual void flush() = 0;
};

// Shows text in the lent window, else in the main window.
class TerminalCommWindow : public CommWindow {
  public:
    explicit TerminalCommWindow(Toolkit& tk) : tk_(tk) {}
    void show(int attr, std::string_view text) override;
    void debug_window(std::string_view text) override;
    int take(int slot) override;
    void give_back(int previous) override { slot_ = previous; }
    void flush() override {}
    int slot() const { return slot_; }

  private:
    Toolkit& tk_;
    int slot_ = -1;
};

// Whole lines to the error stream (UTF-8) and to the log as "COM" events.
// A stream of lines goes out in batches: the error stream is flushed and the
// log's held lines released once a frame while lines come (a flood also
// whenever a buffer fills), always before the program waits, and at flush().
class HeadlessCommWindow : public CommWindow {
  public:
    explicit HeadlessCommWindow(platform::InputHub& hub, std::FILE* err = stderr);
    ~HeadlessCommWindow() override;
    HeadlessCommWindow(const HeadlessCommWindow&) = delete;
    HeadlessCommWindow& operator=(const HeadlessCommWindow&) = delete;
    void show(int attr, std::string_view text) override;
    void debug_window(std::string_view text) override { show(0, text); }
    int take(int) override { return -1; }
    void give_back(int) override {}
    // Ends a line left open and writes out what is held.
    void flush() override;

  private:
    void line_out(std::string_view line);
    void held_out();
    platform::InputHub& hub_;
    std::FILE* err_;
    std::string pending_;  // the open line
    std::string utf8_;     // a line as the error stream gets it
    bool log_held_ = false;
    std::int64_t next_out_us_;
    int lines_unchecked_ = 0;
};

// Lends a window to the communication window for a scope.
class CommWindowLoan {
  public:
    CommWindowLoan(CommWindow& comm, int slot) : comm_(comm), previous_(comm.take(slot)) {}
    ~CommWindowLoan() { comm_.give_back(previous_); }
    CommWindowLoan(const CommWindowLoan&) = delete;
    CommWindowLoan& operator=(const CommWindowLoan&) = delete;

  private:
    CommWindow& comm_;
    int previous_;
};

}  // namespace zabu::ui
