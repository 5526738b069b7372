// The pieces the run-mode loop alternates between and calls: the standby
// loop, the message-list screen and the access run. The program builds
// them and hands each to the others that call it.
#pragma once
#include "session/quit.h"

namespace zabu::session {

struct Station;

// The kinds of an access run.
enum class AccessKind {
    kScheduled = 1,
    kTemporary = 2,
    kPriorityOnly = 3,
    kPersonalMail = 4,
    kOneStation = 5,
};

class StandbyLoop {
  public:
    virtual ~StandbyLoop() = default;
    // kQuit when the run is to end (the quit choice, or a quit request).
    virtual LoopResult standby_run(Station& st) = 0;
};

class ListScreen {
  public:
    virtual ~ListScreen() = default;
    virtual LoopResult list_run(Station& st) = 0;
};

class AccessRunner {
  public:
    virtual ~AccessRunner() = default;
    // kQuit when a quit request came up during the run.
    virtual LoopResult access_run(Station& st, AccessKind kind) = 0;
};

}  // namespace zabu::session
