// A station on fake platform pieces, for the tests of the run's own state.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/recording_process_runner.h"
#include "platform/headless_screen.h"
#include "platform/linux/system.h"
#include "platform/testing/temp_dir.h"
#include "session/station.h"

namespace zabu::session::testing {

struct BareStationFixture {
    explicit BareStationFixture(std::int64_t now = 852508800) : clock(now) {}
    platform::FakeClock clock;
    platform::RecordingProcessRunner processes;
    platform::HeadlessScreen screen;
    platform::FakeKeyboard keys;
    platform::SilentBuzzer buzzer;
    platform::LinuxFileSystem files;
    platform::Platform p{clock, processes, screen, keys, buzzer, files};
    platform::InputHub hub{clock, keys};
    Station st{p, hub};
};

// The same with the message store open in a temporary directory, which is
// also the working directory (the station's ZABU.LOG lands there).
struct StoreStationFixture : BareStationFixture {
    StoreStationFixture() {
        std::string d = dir.path().string() + "/";
        st.config.folder_dir = d + "mail/";
        std::filesystem::create_directories(st.config.folder_dir);
        st.config.system_dir = d;
        st.config.temp_dir = d;
        st.config.mycall = "QQ0AAA";
        st.config.hold_mode = 0;
        st.env.env_open();
        st.index.index_open();
    }
    zabu::testing::TempDir dir;
    zabu::testing::ScopedCwd cwd{dir.path()};
};

}  // namespace zabu::session::testing
