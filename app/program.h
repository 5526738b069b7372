// The station program from the command line to the exit code: start-up,
// the run-mode loop and the orderly shutdown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "session/loop_pieces.h"
#include "session/station.h"

namespace zabu::app {

using session::Station;

// Where the console texts go (the usage text, the operation report), once
// the full-screen display is given back.
class ConsoleOut {
  public:
    virtual ~ConsoleOut() = default;
    virtual void console_write(const std::string& sjis) = 0;
};

// UTF-8 on standard output.
class StdoutConsole final : public ConsoleOut {
  public:
    void console_write(const std::string& sjis) override;
};

// The pieces the run-mode loop alternates between and calls, and the
// console the run ends on.
struct Loops {
    session::StandbyLoop& standby;
    session::ListScreen& list;
    session::AccessRunner& access;
    ConsoleOut& console;
};

// Runs the whole program; returns the exit code (0 after shutdown or usage).
// Fatal errors leave through fatal_error; a restart replaces the process.
int program_run(Station& st, const std::vector<std::string>& args, const Loops& loops);

void startup_step1(Station& st);
void startup_step2(Station& st, const std::vector<std::string>& args);
void startup_step3(Station& st);
void startup_step4(Station& st);
void run_mode_loop(Station& st, const Loops& loops);
// The orderly end, once per run; returns when the operation report has been
// printed on the console (a restart replaces the process before that).
void shutdown(Station& st, ConsoleOut& console);
// Asks for a restart (with "/A" when standby): the run ends through the quit
// request and the shutdown starts the program again.
void restart(Station& st, bool standby);
// SIGTERM and SIGHUP become the quit request at the next wait.
void quit_signals_watch(Station& st);

// "%4ld時間 %02ld分 %02ld秒"
std::string duration_text(std::int64_t seconds);
// The operation report: a total elapsed, b this run, c total running time.
std::string operation_report(std::int64_t a, std::int64_t b, std::int64_t c, unsigned poop_access);

}  // namespace zabu::app
