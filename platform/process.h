// Starting outside programs and restarting the program itself.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zabu::platform {

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Runs argv[0] with the given words and waits. Exit code, or -1 when it
    // could not be started.
    virtual int run(const std::vector<std::string>& argv) = 0;
    // Runs a command line through the command interpreter (/bin/sh -c).
    virtual int shell(const std::string& command) = 0;
    // Replaces this process by a new start of the program with these
    // arguments. Returns only when that failed.
    virtual void restart(const std::vector<std::string>& args) = 0;
};

// Splits a command line at blanks and tabs.
std::vector<std::string> command_split(std::string_view line);

}  // namespace zabu::platform
