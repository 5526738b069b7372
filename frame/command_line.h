// The command line: run mode, configuration path, non-TNC mode.
#pragma once
#include <string>
#include <vector>

namespace zabu::frame {

constexpr int kModeInteractive = 0;
constexpr int kModeStandby = 1;
constexpr int kModeTimer = 2;
constexpr int kModeKeyWait = 4096;

struct RunOptions {
    int run_mode = kModeInteractive;
    bool non_tnc = false;
    bool usage = false;  // -h or -?: print the usage text and end
    std::string config_path = "ZABU.CFG";
    bool config_given = false;  // -c; else the configuration is looked for
};

// args[0] is the program path. Options are taken from the last to the second,
// so the first mode option on the line wins. An unknown letter is fatal 8.
RunOptions command_line_parse(const std::vector<std::string>& args);

// What the command line asks before any start-up step, taken in the order
// command_line_parse takes it: kUsage for -h, -? or --help, kVersionInfo for
// --version, kBadOption when an unknown option will end the start-up.
enum class EarlyRequest { kNone, kUsage, kVersionInfo, kBadOption };
EarlyRequest command_line_early(const std::vector<std::string>& args);

// The usage text, Shift-JIS.
std::string usage_text();

}  // namespace zabu::frame
