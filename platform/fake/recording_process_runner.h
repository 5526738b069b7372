// Records the commands a test makes the program start.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zabu::platform {

class RecordingProcessRunner : public ProcessRunner {
  public:
    int run(const std::vector<std::string>& argv) override {
        std::string line;
        for (const auto& w : argv) line += (line.empty() ? "" : " ") + w;
        commands.push_back(line);
        return next_code();
    }
    int shell(const std::string& command) override {
        commands.push_back("sh: " + command);
        return next_code();
    }
    void restart(const std::vector<std::string>& args) override { restarts.push_back(args); }

    std::vector<std::string> commands;
    std::vector<std::vector<std::string>> restarts;
    std::deque<int> exit_codes;  // given back in order; 0 when empty

  private:
    int next_code() {
        if (exit_codes.empty()) return 0;
        int c = exit_codes.front();
        exit_codes.pop_front();
        return c;
    }
};

}  // namespace zabu::platform
