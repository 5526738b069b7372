// Forwarding through files for a partner reached by other means: messages
// for it are appended to "<forward ID>.OUT" in @FILE-FWD-DIR, and messages
// from it are read from "<forward ID>.INP", which is deleted afterwards.
// Both hold what the line-by-line dialogue would carry, each message ending
// in a line "/EX".
#pragma once
#include <string_view>

#include "forward/partner.h"

namespace zabu::forward {

void file_forward(ForwardServices& services, std::string_view forward_id);

}  // namespace zabu::forward
