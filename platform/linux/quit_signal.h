// SIGTERM and SIGHUP ask the station for its orderly end. The handler only
// writes a byte into a pipe; the read end is waited on with the other input,
// so a wait wakes at once and the program answers at its next step.
#pragma once

namespace zabu::platform {

// Installs the handlers (once); the pipe's read end, or -1 when it cannot be
// made (the signals then keep their default action).
int quit_signals_install();
// Empties the pipe; true when a signal came since the last call.
bool quit_signal_take();

}  // namespace zabu::platform
