// The run's home-BBS access, for sessions above it that walk the schedule
// themselves (the mail-arrival beacon's personal-mail access).
#pragma once
#include "homebbs/home_bbs.h"

namespace zabu::session {
struct Station;
}

namespace zabu::homebbs {

// Made on first use (needs the ports, the environment file and the index);
// nullptr when the home-BBS module is not in the program.
HomeBbs* home_bbs(session::Station& st);

}  // namespace zabu::homebbs
