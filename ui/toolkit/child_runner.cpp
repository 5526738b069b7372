#include "ui/toolkit/child_runner.h"

namespace zabu::ui {

void ChildRunner::give() {
    toolkit_.flush();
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
