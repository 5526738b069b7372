// The request to end the run, set wherever an end is asked for (the operator's
// exit key, a remote QUIT, the file server's SHUTDOWN and RESTART, SIGTERM and
// SIGHUP) and answered once by the run-mode loop: the loops and sessions see
// it at their next wait, return, and the loop runs the shutdown.
#pragma once

namespace zabu::session {

enum class QuitCause {
    kNone,
    kOperator,  // the exit key or menu choice
    kRemote,    // the mailbox's remote QUIT
    kShutdown,  // the file server's SHUTDOWN
    kRestart,   // a restart request (the shutdown then starts the program again)
    kSignal,    // SIGTERM or SIGHUP
};

class QuitRequest {
  public:
    // The first cause stays: a signal during a restart still restarts.
    void request(QuitCause cause) {
        if (cause_ == QuitCause::kNone) cause_ = cause;
    }
    bool pending() const { return cause_ != QuitCause::kNone; }
    QuitCause cause() const { return cause_; }

  private:
    QuitCause cause_ = QuitCause::kNone;
};

// What a loop or session that can end the run gives back.
enum class LoopResult {
    kNext,  // go on: the run-mode loop switches to the other loop
    kQuit,  // end the run
};

// What a session on a link gives back to the run that started it.
enum class SessionResult {
    kDone,    // finished as it should; the caller goes on
    kFailed,  // failed, or the link went: the caller's session ends as well
};

}  // namespace zabu::session
