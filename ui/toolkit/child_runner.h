// The one way the station starts an outside program: the terminal leaves
// full-screen mode first, so the child writes on a plain terminal and never
// into the windows, and every window is drawn again once it has ended.
#pragma once
#include <string>
#include <vector>

#include "platform/process.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::ui {

class ChildRunner : public platform::ProcessRunner {
  public:
    ChildRunner(platform::ProcessRunner& inner, Toolkit& toolkit)
        : inner_(inner), toolkit_(toolkit) {}

    int run(const std::vector<std::string>& argv) override;
    int shell(const std::string& command) override;
    // The new start takes the terminal as a shell would leave it; when the
    // restart fails the screen comes back.
    void restart(const std::vector<std::string>& args) override;

  private:
    void give();
    void take_back();

    platform::ProcessRunner& inner_;
    Toolkit& toolkit_;
};

// The operator's menu "チャイルドプロセス": a shell ($SHELL, else /bin/sh), or
// one command line run by the shell.
void child_process_menu(Toolkit& tk, platform::ProcessRunner& processes);

}  // namespace zabu::ui
