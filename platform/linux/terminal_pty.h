// For tests: the terminal backend on the slave side of a pseudo-terminal,
// keys typed on the master side and the screen read back from it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/terminal.h"

namespace zabu::platform::testing {

class PtyTerminal {
  public:
    ~PtyTerminal() { close(); }

    // An 80x25 pseudo-terminal with the terminal open on it; false when
    // either cannot be had.
    bool open(Clock& clock) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return false;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        ::setenv("TERM", "xterm-256color", 1);
        term = Terminal::open(clock, slave, slave);
        return term != nullptr;
    }
    void close() {
        term.reset();
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
        slave = master = -1;
    }
    // Types the bytes; true once they have reached the terminal's side.
    bool type(const std::string& bytes) {
        if (::write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        pollfd p{term->wait_fd(), POLLIN, 0};
        return ::poll(&p, 1, 2000) > 0;
    }

    int master = -1, slave = -1;
    std::unique_ptr<Terminal> term;
};

}  // namespace zabu::platform::testing
