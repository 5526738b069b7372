// What the status report says about the station's ports, from their
// configuration: in use, speed or line, flow control, TNC type.
#pragma once
#include "session/station.h"
#include "store/env_file.h"

namespace zabu::session {

// The ports and the current port; without ports (a tool's station), none in use.
store::StatusExtras status_extras(const Station& st);

}  // namespace zabu::session
