// The simple terminal: the operator's keyboard on one port in a window of
// its own, with capture to a file, text upload, a click on receive and ATL
// scripts; in its chat form, the operator talking with a connected caller.
#pragma once
#include <cstdint>
#include <string>

namespace zabu::session {
struct Station;
}

namespace zabu::standby {

inline constexpr const char* kTerminalVersion = "4.10";

// On the current port. 1 when it closed by its time-out, else 0.
int simple_terminal(session::Station& st, bool chat);

// A chat with the connected caller: the outside terminal program with
// @EXT-CHAT-TERM on, else the simple terminal in its chat form.
void chat_take(session::Station& st);

// The list screen's terminal menu: ports A, B, C, or the outside program.
void terminal_menu(session::Station& st);

}  // namespace zabu::standby
