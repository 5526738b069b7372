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
#include "ui/toolkit/toolkit.h"

namespace zabu::session {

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
    explicit TerminalCommWindow(ui::Toolkit& tk) : tk_(tk) {}
    void show(int attr, std::string_view text) override;
    void debug_window(std::string_view text) override;
    int take(int slot) override;
    void give_back(int previous) override { slot_ = previous; }
    void flush() override {}
    int slot() const { return slot_; }

  private:
    ui::Toolkit& tk_;
    int slot_ = -1;
};

// Whole lines to the error stream (UTF-8) and to the log as "COM" events.
class HeadlessCommWindow : public CommWindow {
  public:
    explicit HeadlessCommWindow(std::FILE* err = stderr) : err_(err) {}
    ~HeadlessCommWindow() override { flush(); }
    void show(int attr, std::string_view text) override;
    void debug_window(std::string_view text) override { show(0, text); }
    int take(int) override { return -1; }
    void give_back(int) override {}
    void flush() override;

  private:
    void line_out(std::string_view line);
    std::FILE* err_;
    std::string pending_;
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

}  // namespace zabu::session
