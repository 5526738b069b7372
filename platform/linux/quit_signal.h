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
// The pipe's read end (readable while a signal is not taken yet), -1 before
// quit_signals_install.
int quit_signal_fd();
// The number of the last quit signal that came in this run, 0 for none.
int quit_signal_last();

}  // namespace zabu::platform
