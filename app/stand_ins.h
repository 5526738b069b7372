// Loop pieces for a program or test built without the real one: they wait
// and end as the real ones do, and say what is missing.
#pragma once
#include "app/program.h"
#include "session/loop_pieces.h"

namespace zabu::app {

// Waits for the operator or a quit request: a key goes on to the message
// list, ESC or the request ends the run. Without a keyboard it waits for the
// request (a station run as a service, stopped by SIGTERM).
class NoStandby : public session::StandbyLoop {
  public:
    session::LoopResult standby_run(session::Station& st) override;
};

// A key goes on to standby; ESC, a closed keyboard or a quit request ends the run.
class NoListScreen : public session::ListScreen {
  public:
    session::LoopResult list_run(session::Station& st) override;
};

// Tells that no access run is built in and does nothing else.
class NoAccess : public session::AccessRunner {
  public:
    session::LoopResult access_run(session::Station& st, session::AccessKind kind) override;
    int runs = 0;
};

struct NoLoopPieces {
    NoStandby standby;
    NoListScreen list;
    NoAccess access;
    Loops loops(ConsoleOut& console) { return {standby, list, access, console}; }
};

}  // namespace zabu::app
