// Forwarding through files for a partner reached by other means: messages
// for it are appended to "<forward ID>.OUT" in @FILE-FWD-DIR, and messages
// from it are read from "<forward ID>.INP", which is deleted afterwards.
// Both hold what the line-by-line dialogue would carry, each message ending
// in a line "/EX".
#pragma once
#include <string_view>

#include "forward/partner.h"
#include "session/quit.h"

namespace zabu::forward {

// On the station's link session, which then names the partner: kFailed when
// the outgoing file cannot be opened (what waits for the partner stays
// waiting; the incoming file is read all the same).
session::SessionResult file_forward(ForwardServices& services, LinkState& link,
                                    std::string_view forward_id);

}  // namespace zabu::forward
