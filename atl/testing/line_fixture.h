// What a script run over the real link layer needs in a test: the Linux clock,
// processes and a silent buzzer, no keyboard, a temp dir for the files, and a
// recording report sink with a fatal hook that throws. Tests derive from it
// and open `ports` themselves; `printed` is left for the PRINT text.
#pragma once
#include <memory>
#include <string>

#include "config/config.h"
#include "frame/testing/test_support.h"
#include "link/port.h"
#include "link/testing/recording_view.h"
#include "platform/input_hub.h"
#include "platform/linux/system.h"
#include "platform/no_keyboard.h"

namespace zabu::atl::testing {

struct LineFixture {
    zabu::testing::TempDir dir;
    zabu::testing::RecordingSink sink;
    zabu::testing::ThrowingFatalHook fatal_hook;
    platform::SystemClock clock;
    platform::NoKeyboard keyboard;
    platform::InputHub hub{clock, keyboard};
    platform::SystemProcessRunner processes;
    platform::SilentBuzzer buzzer;
    config::Config cfg;
    link::LinkSession session;
    link::testing::RecordingView view;
    std::unique_ptr<link::Ports> ports;
    std::string printed;  // Shift-JIS
};

}  // namespace zabu::atl::testing
