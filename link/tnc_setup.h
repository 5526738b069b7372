// The set-up command sets the phases send, the CD decision at start-up, TNC
// command files, the manual TNC command and the outside terminal.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "link/macro_expander.h"
#include "link/port.h"
#include "platform/process.h"

namespace zabu::link {

// The phases that send a set-up command set.
enum class SetupPhase {
    kStartup,       // start-up TNC initialisation
    kStandbyEnter,  // entering the standby loop, after a granted chat
    kStandbyLeave,  // leaving the standby loop
    kPortSelect,    // incoming connect accepted, ATL PORT
    kSessionEnd,    // after a mailbox session, end of an access run
    kTerminal,      // before the simple terminal, at shutdown
    kShutdown,      // shutdown, after kTerminal
    kEditorBefore,  // while the editor runs: before
    kEditorAfter,   //   and after
    kHeardList,     // the heard-list key
};
void tnc_setup(Ports& p, SetupPhase phase);

// Start-up: decides @DCD 2 (AUTO) from the CD line for every port in use that
// is not a direct line (KISS and an unknown @TNC included).
void dcd_autodetect(Ports& p);

// Runs a TNC command file, each line expanded; an empty name or a file that
// cannot be opened does nothing.
void tnc_file_run(Ports& p, const std::string& path, MacroExpander& expand);
// The input box of the manual TNC command.
inline constexpr const char* kTncCommandTitle = "enter TNC command";
constexpr std::size_t kTncCommandMax = 79;
// A command the operator typed: escape, then the text (at most
// kTncCommandMax bytes) and "\n".
void tnc_manual_command(Ports& p, std::string_view text);
// Runs @TERMINAL-PATH with the ports closed: the station's runner (its
// child runner) has drawn the screen again when the ports open again. A
// program that cannot be started (the runner's -1, or the 127 a missing
// program exits with) gets its notice.
void terminal_launch(Ports& p, platform::ProcessRunner& runner);

}  // namespace zabu::link
