// A station on fake platform pieces with an open message store in a
// temporary directory, for the screens' tests and benchmark.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/headless_screen.h"
#include "platform/keys.h"
#include "platform/linux/system.h"
#include "platform/text_codec.h"
#include "session/station.h"
#include "store/text_field.h"
#include "ui/screens/list_screen.h"

namespace zabu::screens::testing {

// Runs a program as a function of its words (an editor that edits the file).
class ScriptedRunner : public platform::ProcessRunner {
  public:
    int run(const std::vector<std::string>& argv) override {
        std::string line;
        for (const auto& w : argv) line += (line.empty() ? "" : " ") + w;
        commands.push_back(line);
        return program ? program(argv) : 0;
    }
    int shell(const std::string& command) override {
        commands.push_back("sh: " + command);
        return 0;
    }
    void restart(const std::vector<std::string>&) override {}
    std::function<int(const std::vector<std::string>&)> program;
    std::vector<std::string> commands;
};

struct StationFixture {
    zabu::testing::TempDir dir;
    platform::FakeClock clock{869000000};
    ScriptedRunner runner;
    platform::HeadlessScreen screen;
    platform::FakeKeyboard kb;
    platform::SilentBuzzer buzzer;
    platform::LinuxFileSystem files;
    platform::FileSystem& station_files;  // files, or the disk a test gives
    platform::Platform p{clock, runner, screen, kb, buzzer, station_files};
    platform::InputHub hub{clock, kb};
    session::Station st{p, hub};
    zabu::testing::RecordingSink sink;
    zabu::testing::ThrowingFatalHook fatal;
    // A list screen with nothing above the store.
    NoListMail no_mail{files};

    StationFixture() : StationFixture(nullptr) {}
    // The station on the disk given (an in-memory one with faults).
    explicit StationFixture(platform::FileSystem* given) : station_files(given ? *given : files) {
        clock.set_input_check([this](std::span<const int> fds) { return kb.pace(fds); });
        std::string d = dir.path().string() + "/";
        st.config.folder_dir = d + "mail/";
        std::filesystem::create_directories(st.config.folder_dir);
        st.config.system_dir = d;
        st.config.temp_dir = d;
        st.config.mycall = "QQ0AAA";
        st.config.homebbs = "QQ9BBS";
        st.config.hold_mode = 0;
        st.config.editor_path = "ed $";
        st.env.env_open();
        st.index.index_open();
        st.link.user_station = st.config.mycall;
    }
    // A stored message as a download leaves it; its message number.
    unsigned add(char type, const char* to, const char* from, const char* subject,
                 const std::string& body = "hello\r\n", const char* from_bbs = "QQ1BBS") {
        store::IndexRecord r;
        st.index.record_new(r, from);
        r.type = type;
        store::field_set(r.to, to);
        store::field_set(r.from_bbs, from_bbs);
        store::field_set(r.subject, subject);
        std::string path = st.index.body_path(r.message_number);
        write(path, body);
        r.size = static_cast<std::uint16_t>(body.size());
        st.index.record_append(r, {store::NoDistribution{}, false});
        return r.message_number;
    }
    store::IndexRecord record(unsigned n) {
        store::IndexRecord r;
        st.index.record_read(n, r);
        return r;
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void key(int k) { kb.push_paced(k); }
    void keys(std::initializer_list<int> ks) {
        for (int k : ks) key(k);
    }
};

}  // namespace zabu::screens::testing
