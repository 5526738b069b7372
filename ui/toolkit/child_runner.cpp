#include "ui/toolkit/child_runner.h"

#include <cstdio>
#include <cstdlib>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "platform/text_codec.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::ui {

void ChildRunner::give() {
    toolkit_.flush();
    // The child finds the log and the error stream as they stand (and
    // inherits no buffered output to write twice).
    frame::report_sink().log_release();
    std::fflush(nullptr);
    toolkit_.screen().suspend();
}

void ChildRunner::take_back() {
    toolkit_.screen().resume();
    toolkit_.redraw_all();
}

int ChildRunner::run(const std::vector<std::string>& argv) {
    give();
    int code = inner_.run(argv);
    take_back();
    return code;
}

int ChildRunner::shell(const std::string& command) {
    give();
    int code = inner_.shell(command);
    take_back();
    return code;
}

void ChildRunner::restart(const std::vector<std::string>& args) {
    give();
    inner_.restart(args);
    take_back();
}

void child_process_menu(Toolkit& tk, platform::ProcessRunner& processes) {
    const char* shell = std::getenv("SHELL");
    std::string interpreter = shell && *shell ? shell : "/bin/sh";
    std::vector<FunctionMenuItem> items = {
        {'D', kYellow, sj("COMMAND.COMの起動"), kWhite,
         [&processes, interpreter] {
             if (processes.run({interpreter}) < 0)
                 frame::notice(kRed, 100, sjc("%sが実行できません"), interpreter.c_str());
         },
         false},
        {'C', kYellow, sj("コマンドの実行"), kWhite,
         [&tk, &processes] {
             std::string command;
             if (!prompt_input(tk, 40, 12, command, 69, sj("コマンド"), kCyan, kWhite) ||
                 command.empty())
                 return;
             // The answer is the operator's own command line: running it is the job.
             processes.shell(command + "; printf '\\n%s' '" +
                             platform::sjis_to_utf8(sj("RETURNを押してください")) +
                             "'; read zabu_return");
         },
         false},
        {'Q', kYellow, sj("チャイルドプロセス終了"), kWhite, nullptr, true},
    };
    function_menu(tk, 24, 8, 30, 3, sj("チャイルドプロセス"), "[ESC]:abort", kCyan, items);
}

}  // namespace zabu::ui
