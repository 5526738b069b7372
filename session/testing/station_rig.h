// A station on fake platform pieces, for the tests of the run's own state.
#pragma once
#include <cstdint>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/recording_process_runner.h"
#include "platform/headless_screen.h"
#include "platform/linux/system.h"
#include "session/station.h"

namespace zabu::session::testing {

struct StationRig {
    explicit StationRig(std::int64_t now = 852508800) : clock(now) {}
    platform::FakeClock clock;
    platform::RecordingProcessRunner processes;
    platform::HeadlessScreen screen;
    platform::FakeKeyboard keys;
    platform::SilentBuzzer buzzer;
    platform::Platform p{clock, processes, screen, keys, buzzer};
    platform::InputHub hub{clock, keys};
    Station st{p, hub};
};

}  // namespace zabu::session::testing
