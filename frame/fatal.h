// The fatal-error table, the report texts and the real handler.
#pragma once
#include <string>

#include "frame/report.h"

namespace zabu::frame {

// Message of a fatal code ("未定義のエラーです" when unlisted), Shift-JIS.
const std::string& fatal_message(int code);
// Text for a system error number.
const std::string& file_error_text(int sys_errno);
// True for the codes whose report names the last system error.
bool fatal_names_file_error(int code);
// The report on the error output, Shift-JIS; a path names the file the
// error concerns, a reason says what the operator has to put right.
std::string fatal_report(int code, int sys_errno, const std::string& path = {},
                         const std::string& reason = {});

// Ends the program as fatal_error(code) does, with sys_errno as the last
// system error; the report names path.
[[noreturn]] void fatal_file_error(int code, const std::string& path, int sys_errno);
// The path of the last fatal_file_error; empty before one.
const std::string& fatal_file_path();

// Ends the program as fatal_error(code) does; the report and the log line
// carry the reason (Shift-JIS) after the code's message.
[[noreturn]] void fatal_error_because(int code, const std::string& reason);
// The reason of the last fatal_error_because; empty before one.
const std::string& fatal_reason();

// What a fatal end must put right before the report: the station's ports,
// its screen and its log. The station implements it; a program with none of
// them (a tool, a test) passes NoFatalCleanup.
class FatalCleanup {
  public:
    virtual ~FatalCleanup() = default;
    // Sends "=" and a line end on every open port and closes it.
    virtual void ports_close() = 0;
    // Gives the terminal back, so that the report stays on the shell's screen.
    virtual void screen_restore() = 0;
    // Writes the text as an "ERR" line (mask 1) and closes the log.
    virtual void log_write(const std::string& text) = 0;
};

// No ports, no screen, no log: the report alone goes to standard error.
class NoFatalCleanup final : public FatalCleanup {
  public:
    void ports_close() override {}
    void screen_restore() override {}
    void log_write(const std::string&) override {}
};

// The real hook: re-entry gives 255 at once; otherwise the ports are closed,
// the screen is restored, the report goes to standard error and the log,
// and the process ends with the code.
class FatalHandler : public FatalHook {
  public:
    explicit FatalHandler(FatalCleanup& cleanup) : cleanup_(cleanup) {}
    void fatal(int code, int sys_errno) override;

  private:
    FatalCleanup& cleanup_;
    int entries_ = 0;
};

}  // namespace zabu::frame
