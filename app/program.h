// The station program from the command line to the exit code: start-up,
// the run-mode loop and the orderly shutdown.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/station.h"

namespace zabu::app {

using session::Station;

// The subsystems the run-mode loop alternates between. A missing one counts
// as returning "stop".
struct RunLoop {
    std::function<int(Station&)> message_list;  // non-zero: quit
    std::function<int(Station&)> standby;       // non-zero: quit
    std::function<void(Station&, int kind)> access_run;
};

// Runs the whole program; returns the exit code (0 after shutdown or usage).
// Fatal errors leave through fatal_error; a restart replaces the process.
int program_run(Station& st, const std::vector<std::string>& args, const RunLoop& loop);

void startup_step1(Station& st);
void startup_step2(Station& st, const std::vector<std::string>& args);
void startup_step3(Station& st);
void startup_step4(Station& st);
void run_mode_loop(Station& st, const RunLoop& loop);
// Orderly end; returns when the operation report has been printed.
void shutdown(Station& st);
void restart(Station& st, bool standby);

// "%4ld時間 %02ld分 %02ld秒"
std::string duration_text(std::int64_t seconds);
// The operation report: a total elapsed, b this run, c total running time.
std::string operation_report(std::int64_t a, std::int64_t b, std::int64_t c, unsigned poop_access);

}  // namespace zabu::app
