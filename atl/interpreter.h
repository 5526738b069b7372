// The connection-script runner.
//
// A script is loaded fresh from its [atl-NAME] section at every call, runs
// statement by statement against a Host, and ends with SUCCESS (0), FAIL (1)
// or an error (-1). Decisions taken here where the language leaves room:
// - Running past the last line without END is error 17 (reported at the line
//   after the last), so a forgotten END disconnects instead of leaving a link
//   standing behind a caller that gave up.
// - Over-long sections, lines and label names are load errors 12-14 (see
//   script.h); nothing is cut silently.
// - OUT has no I/O ports to write on this system: it checks its operands and
//   logs that it did nothing.
// - Every run is bounded without a key: 10000 statements in a row with no
//   statement that waits (RX, RXT, WAIT, MODE, SYSTEM) is error 15, and a run
//   older than run_limit_s is error 16 (also ending an RX that never gets a
//   line, or an RXT whose time-out reaches past the limit). An RX or RXT on a port not in use, or
//   on a line whose far end has gone with nothing left to read, is error 18 instead of a wait that
//   can never end (or, for RXT, a loop that spins until the run limit). f10 still ends any run at
//   once; during an RXT, as during an RX, it disconnects and the script goes on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "atl/host.h"
#include "atl/script.h"

namespace zabu::atl {

constexpr int kScriptSuccess = 0;
constexpr int kScriptFail = 1;
constexpr int kScriptError = -1;

// Text attributes of the trace lines and of PRINT.
constexpr int kTraceAttr = 193;
constexpr int kPrintAttr = 133;

struct RunLimits {
    std::int64_t run_limit_s = 30 * 60;
    int busy_statements = 10000;
};

// The ATL runner: 0, 1 or -1.
int atl_run(Host& host, const std::string& cfg_path, std::string_view name, bool trace,
            const RunLimits& limits = {});

// Reads [atl-NAME] into script (atl_run makes running out of memory here
// fatal error 1). 0; -1 when the section is missing (notice
// shown); 1 with err set when the script is bad.
int script_load(Host& host, const std::string& cfg_path, std::string_view name, bool trace,
                Script& script, ScriptError& err);

// Runs a loaded script (ports are drained first).
int script_run(Host& host, const Script& script, bool trace, const RunLimits& limits = {});

// Shows an error the way every script error is shown; returns -1.
int script_error_report(Host& host, const ScriptError& err);

}  // namespace zabu::atl
