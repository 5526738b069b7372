#include "ui/toolkit/child_runner.h"

#include <cstdio>

#include "frame/report.h"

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

}  // namespace zabu::ui
