// The dialogue with the TNCs and the stations behind them: reading lines,
// command and converse mode, connect and disconnect recognition, link-state
// queries, the set-up command sets, TNC command files and the outside
// terminal. Every function works on one Ports object; most on its current port.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "link/port.h"
#include "platform/keys.h"
#include "platform/process.h"

namespace zabu::link {

// Scan codes handed to Keyboard::key_held (key-group sense).
constexpr int kScanStop = platform::kScanStop;
constexpr int kScanF10 = platform::kScanF10;
constexpr int kScanShift = platform::kScanShift;
constexpr int kScanGrph = platform::kScanGrph;
constexpr int kScanCtrl = platform::kScanCtrl;

// line_read results besides a length.
constexpr int kLineNotInUse = -1;
constexpr int kLineAborted = -2;   // f10 held: the link was disconnected
constexpr int kLineTimedOut = -3;  // the caller's deadline passed inside a line

// Frame wait 10, 0x03 to a command-mode TNC, frame wait @WAIT-CMD.
void tnc_escape(Ports& p, int port);
// 0x03 "CONVERS\n" to a command-mode TNC.
void tnc_converse(Ports& p, int port);

// Reads one line into out (at most size-2 bytes). Length; 0 (no byte and not
// waiting); -1 port not in use; -2 f10 abort; -3 when a monotonic deadline
// was given and passed (out holds the bytes so far). size below 2 is fatal 30.
int line_read(Ports& p, int port, std::string& out, std::size_t size, bool wait,
              std::int64_t deadline_us = 0);
inline int line_read(Ports& p, std::string& out, std::size_t size, bool wait) {
    return line_read(p, p.current_port(), out, size, wait);
}
// Reads up to CR, ending early after seconds without any byte. Length; the
// held keys act as in line_read (-2 after an f10 abort); -3 when a monotonic
// deadline was given and passed. out holds the bytes read in every case.
int line_read_timed(Ports& p, int port, std::string& out, int seconds, std::size_t size = 1024,
                    std::int64_t deadline_us = 0);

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

// The field word of a station address: up to 6 letters, digits or
// @ALLOW-FIELD-CHAR characters.
std::string field_word(std::string_view call, const std::string& allowed);
// The forward ID for a callsign from [forward-identification] (the field word
// when no line names it); a missing section is fatal 63.
std::string forward_id_lookup(const config::Config& cfg, std::string_view call);
// Sets the forward ID and the linked station for a connected callsign.
void identify_partner(Ports& p, std::string_view call);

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

// Expands the template macros of a TNC file line.
using MacroExpander = std::function<std::string(const std::string&)>;
// Runs a TNC command file; an empty name or a file that cannot be opened
// does nothing.
void tnc_file_run(Ports& p, const std::string& path, const MacroExpander& expand = {});
// The input box of the manual TNC command.
inline constexpr const char* kTncCommandTitle = "enter TNC command";
constexpr std::size_t kTncCommandMax = 79;
// A command the operator typed: escape, then the text (at most
// kTncCommandMax bytes) and "\n".
void tnc_manual_command(Ports& p, std::string_view text);
// Runs @TERMINAL-PATH with the ports closed; redraw is called after it ended
// and before the ports are opened again. A program that cannot be started
// (the runner's -1, or the 127 a missing program exits with) gets its notice.
void terminal_launch(Ports& p, platform::ProcessRunner& runner,
                     const std::function<void()>& redraw = {});

}  // namespace zabu::link
