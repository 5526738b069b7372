// The screen and keyboard of a program: the real terminal when there is one;
// cron, CI and pipes run headless.
#pragma once
#include <memory>

#include "platform/headless_screen.h"
#include "platform/linux/terminal.h"
#include "platform/no_keyboard.h"

namespace zabu::platform {

class Console {
  public:
    explicit Console(Clock& clock) : terminal_(Terminal::open(clock)) {}
    bool on_terminal() const { return terminal_ != nullptr; }
    CellScreen& screen() { return terminal_ ? static_cast<CellScreen&>(*terminal_) : headless_; }
    Keyboard& keyboard() { return terminal_ ? static_cast<Keyboard&>(*terminal_) : no_keys_; }
    // Gives the terminal back to the shell (curses mode ends); nothing more
    // may be drawn after.
    void close() { terminal_.reset(); }

  private:
    std::unique_ptr<Terminal> terminal_;
    HeadlessScreen headless_;
    NoKeyboard no_keys_;
};

}  // namespace zabu::platform
