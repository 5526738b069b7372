// What the status report says about the station beyond the environment
// block: its ports as configured (in use, speed or line, flow control, TNC
// type), the friend count and the time of the operator's last key.
#pragma once
#include "session/station.h"
#include "store/env_file.h"

namespace zabu::session {

// The ports and the current port; without ports (a tool's station), none in use.
// The friends the database holds, and the operator's last key (the start of
// the run before any).
store::StatusExtras status_extras(Station& st);

}  // namespace zabu::session
