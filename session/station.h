// The state of one run of the station program.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "frame/command_line.h"
#include "frame/startup_log.h"
#include "frame/system_log.h"
#include "link/link_session.h"
#include "link/port.h"
#include "platform/input_hub.h"
#include "platform/platform.h"
#include "session/handoffs.h"
#include "session/quit.h"
#include "session/run_steps.h"
#include "session/services.h"
#include "store/bid_file.h"
#include "store/env_file.h"
#include "store/index.h"
#include "ui/toolkit/child_runner.h"
#include "ui/toolkit/comm_window.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::session {

class StationSound;

constexpr int kExitAccessFailed = 100;

struct Station {
    Station(platform::Platform& p, platform::InputHub& h)
        : hub(h),
          log("ZABU.LOG", p.clock, p.files),
          startup_log(p.files),
          toolkit(p.screen, h, p.buzzer),
          children(p.processes, toolkit),
          platform{p.clock, children, p.screen, p.keyboard, p.buzzer, p.files},
          terminal_comm(toolkit),
          headless_comm(h),
          comm(p.screen.interactive() ? static_cast<ui::CommWindow&>(terminal_comm)
                                      : static_cast<ui::CommWindow&>(headless_comm)),
          services(*this),
          env(config, p.clock, p.files, store_probe),
          bid(config, p.clock, p.files, services, store_probe),
          index(config, p.clock, p.files, env, bid, store_probe),
          ports(h, config, link::PortSettings{}, link, comm),
          run_start(p.clock.unix_time()) {}
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    platform::InputHub& hub;
    config::Config config;
    frame::SystemLog log;
    frame::StartupLog startup_log;
    ui::Toolkit toolkit;
    // Every outside program starts through it (platform.processes is it).
    ui::ChildRunner children;
    platform::Platform platform;
    ui::TerminalCommWindow terminal_comm;
    ui::HeadlessCommWindow headless_comm;
    // The communication window: a toolkit window, or the log and standard
    // error when there is no terminal.
    ui::CommWindow& comm;
    // Template expansion and the WAIT window for the lower layers.
    StationServices services;

    // Nobody watches the station's store files step by step (the crash
    // tests watch a store of their own).
    store::NoIoProbe store_probe;
    // Opened (the ports configured and opened) in start-up once the
    // configuration is read; until then the files are closed and no port is
    // in use.
    store::EnvFile env;
    store::BidFile bid;
    store::Index index;
    // Who the station is linked with and for whom it works; the ports
    // follow its port, and the sessions hand it to each other.
    link::LinkSession link;
    link::Ports ports;

    std::int64_t run_start;  // unix time this run began
    frame::RunOptions options;
    std::string program_path;
    bool log_ready = false;   // the configuration has set the log mask
    int restart_request = 0;  // 0 none, 1 restart with "/A", 2 without arguments
    QuitRequest quit;
    bool shut_down = false;  // the orderly end has run
    // What the process ends with after the orderly end: a timer run whose
    // access failed ends with kExitAccessFailed.
    int exit_code = 0;
    // Why the run did not complete, one line per failed session (Shift-JIS):
    // the console report names them.
    std::vector<std::string> run_failures;
    RunSteps steps;
    // Pieces other modules hand the standby loop, and what it shares.
    Handoffs handoffs;
    StandbyShared standby;
    // Made on first use (session/station_sound.h); shared_ptr, whose
    // deleter is bound where it is made, so the type can stay incomplete here.
    std::shared_ptr<StationSound> sound;
};

// The user station of the texts expanded outside a mailbox session: the link
// session's user (the own callsign when none is set) with no user record
// loaded, so its previous access is the start of the run.
ui::UserStation station_user(const Station& st);

}  // namespace zabu::session
