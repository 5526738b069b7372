// Command and converse mode, connect and disconnect recognition and the
// link-state queries of the current port.
#pragma once
#include <string_view>

#include "link/port.h"

namespace zabu::link {

// Frame wait 10, 0x03 to a command-mode TNC, frame wait @WAIT-CMD.
void tnc_escape(Ports& p, int port);
// 0x03 "CONVERS\n" to a command-mode TNC.
void tnc_converse(Ports& p, int port);

// 1 connected, -1 refused, 0 no connect notice in the line.
int link_connected(Ports& p, std::string_view line);
// 1 link up, -1 down, for the current port.
int link_check(Ports& p, std::string_view line);
int link_query(Ports& p);
void link_disconnect(Ports& p);
void link_bye(Ports& p);
// Frame wait 1, then discard what the ring holds.
void tnc_drain(Ports& p, int port);
void tnc_drain_all(Ports& p);

}  // namespace zabu::link
