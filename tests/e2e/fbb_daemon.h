// A real F6FBB daemon (tests/peers/fbb/start.sh) on two free loopback ports,
// for tests that log in to it over its telnet port. It is stopped by stop()
// and, should the test process die first, by a guard process that runs
// stop.sh as soon as the test's end of a pipe closes.
#pragma once
#include <sys/types.h>

#include <string>

namespace zabu::e2e {

class FbbDaemon {
  public:
    FbbDaemon() = default;
    ~FbbDaemon() { stop(); }
    FbbDaemon(const FbbDaemon&) = delete;
    FbbDaemon& operator=(const FbbDaemon&) = delete;

    // Starts the BBS under dir; false with error() telling why.
    bool start(const std::string& dir);
    // Stops the daemon (stop.sh, then SIGKILL if it is still there).
    void stop();

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }
    // The daemon's own log (fbb/data/log/fbblog*), written out when it stops.
    std::string bbs_log() const;

  private:
    void guard_start();
    bool alive() const;

    std::string dir_;
    int port_ = 0;
    int console_port_ = 0;
    pid_t pid_ = -1;
    pid_t guard_ = -1;
    int guard_fd_ = -1;
    bool stopped_ = false;
    std::string error_;
};

}  // namespace zabu::e2e
