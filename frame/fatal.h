// The fatal-error table, the report texts and the real handler.
#pragma once
#include <functional>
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
// error concerns.
std::string fatal_report(int code, int sys_errno, const std::string& path = {});

// Ends the program as fatal_error(code) does, with sys_errno as the last
// system error; the report names path.
[[noreturn]] void fatal_file_error(int code, const std::string& path, int sys_errno);
// The path of the last fatal_file_error; empty before one.
const std::string& fatal_file_path();

// The real hook: re-entry gives 255 at once; otherwise the ports get "=\n"
// and are closed, the screen is restored, the report goes to standard error
// and the log, and the process ends with the code.
class FatalHandler : public FatalHook {
  public:
    std::function<void()> ports_close;                  // sends "=\n" on open ports, closes them
    std::function<void()> screen_restore;               // restores the terminal
    std::function<void(const std::string&)> log_write;  // "ERR" line, mask 1
    void fatal(int code, int sys_errno) override;

  private:
    int entries_ = 0;
};

}  // namespace zabu::frame
