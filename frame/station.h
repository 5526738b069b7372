// The state of one run of the station program.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "config/config.h"
#include "frame/command_line.h"
#include "frame/main_window.h"
#include "frame/startup_log.h"
#include "frame/system_log.h"
#include "platform/input_hub.h"
#include "platform/platform.h"

namespace zabu::frame {

struct Station {
    Station(platform::Platform& p, platform::InputHub& h)
        : platform(p), hub(h), log("ZABU.LOG", p.clock), window(p.screen, h) {}

    platform::Platform& platform;
    platform::InputHub& hub;
    config::Config config;
    SystemLog log;
    StartupLog startup_log;
    MainWindow window;

    RunOptions options;
    std::string program_path;
    std::string user_station;    // whose mail the screens show
    std::int64_t run_start = 0;  // unix time this run began
    int restart_request = 0;     // 0 none, 1 restart with "/A", 2 without arguments
    bool echo = false;           // port traffic shown in the communication window
};

}  // namespace zabu::frame
