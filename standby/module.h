// The standby module's start-up and shutdown steps: the station-message
// table, and the SS and SQ announcements at the start and the end of a run.
#pragma once
#include "session/run_steps.h"
#include "standby/station_message.h"

namespace zabu::standby {

void steps_add(session::RunSteps& steps, StationMessages& messages);

}  // namespace zabu::standby
