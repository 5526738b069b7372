// A TCP listener on 127.0.0.1 at a port the system picks: the far end of a
// station's tcp: line in tests.
#pragma once
#include <string>

namespace zabu::testing {

class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    // The @DEVICE= value that reaches it.
    std::string device() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
    // The next connection, or -1 when none comes within the time.
    int accept_within(int ms) const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace zabu::testing
