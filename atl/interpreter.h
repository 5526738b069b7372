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
// - A script runs as long as it waits for something: RX waits for a line
//   without a time-out, and WAIT and RXT take any time. Only a loop that can
//   never end by itself is stopped: 10000 statements in a row none of which
//   waits, reads the line or its state, or sends (GOTO, IF on the receive
//   line, PRINT, BBSTYPE, SET, OUT) is error 15. A caller may bound a run
//   (RunLimits::run_limit_s, error 16); the station sets no bound. An RX or
//   RXT on a port not in use, or on a line whose far end has gone with
//   nothing left to read, is error 18 instead of a wait that can never end
//   (or, for RXT, a loop that spins). f10 or a quit request ends any run at
//   once; during an RXT, as during an RX, f10 disconnects and the script goes
//   on.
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
    std::int64_t run_limit_s = 0;  // 0: none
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
