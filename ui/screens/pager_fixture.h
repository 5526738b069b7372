// A station on the headless grid with a message store in a temporary
// directory, paced keys and a recording report sink: the reading tools'
// tests drive it with scripted keys and look at the grid and the files.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/recording_process_runner.h"
#include "platform/file.h"
#include "platform/headless_screen.h"
#include "platform/keys.h"
#include "platform/linux/system.h"
#include "platform/text_codec.h"
#include "session/station.h"
#include "store/text_field.h"
#include "ui/screens/reading.h"
#include "ui/toolkit/toolkit_fixture.h"

namespace zabu::screens::testing {

struct ReadingFixture {
    zabu::testing::TempDir dir;
    zabu::testing::RecordingSink sink;
    zabu::testing::ThrowingFatalHook fatal;
    platform::FakeClock clock{869000000};
    platform::FakeKeyboard kb;
    platform::HeadlessScreen screen;
    platform::RecordingProcessRunner processes;
    ui::testing::CountingBuzzer buzzer;
    platform::LinuxFileSystem files;
    platform::FileSystem& station_files;  // files, or the disk a test gives
    platform::Platform p{clock, processes, screen, kb, buzzer, station_files};
    platform::InputHub hub{clock, kb};
    session::Station st{p, hub};
    // Called on every wait, before the next paced key arrives.
    std::function<void()> on_wait;

    ReadingFixture() : ReadingFixture(nullptr) {}
    // The station on the disk given (an in-memory one with faults).
    explicit ReadingFixture(platform::FileSystem* given) : station_files(given ? *given : files) {
        clock.set_input_check([this](std::span<const int> fds) {
            if (on_wait) on_wait();
            return kb.pace(fds);
        });
        st.config.folder_dir = dir.path().string() + "/";
        st.config.system_dir = st.config.folder_dir;
        st.config.temp_dir = st.config.folder_dir;
        st.config.mycall = "QQ0AAA";
        st.config.hold_mode = 0;
        st.link.user_station = "QQ0AAA";
        open();
    }
    // Opens the store again, as a restart finds it on disk.
    void open() {
        st.index.index_close();
        st.env.env_open();
        st.index.index_open();
    }

    // Stores a message with this body (Shift-JIS or ASCII bytes); the record
    // number. `set` fills fields before the append.
    unsigned add(const std::string& body,
                 const std::function<void(store::IndexRecord&)>& set = nullptr) {
        store::IndexRecord r;
        st.index.record_new(r, st.config.mycall);
        store::field_set(r.subject, "test");
        if (set) set(r);
        std::string path = st.index.body_path(r.message_number);
        platform::file_replace(st.platform.files, path, body);
        r.size = static_cast<std::uint16_t>(body.size());
        st.index.record_append(r, {store::NoDistribution{}, false});
        return r.record_number;
    }
    store::IndexRecord record(unsigned n) {
        store::IndexRecord r;
        st.index.record_read(n, r);
        return r;
    }
    std::string index_bytes() const {
        std::ifstream in(st.index.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void key(int k) { kb.push_paced(k); }
    void keys(std::initializer_list<int> ks) {
        for (int k : ks) key(k);
    }
    void type(const std::string& ascii) {
        for (char c : ascii) key(platform::key_ascii(static_cast<unsigned char>(c)));
    }
    std::string row(int r) const {
        std::string d = screen.dump();
        std::size_t start = 0;
        for (int i = 0; i < r; ++i) start = d.find('\n', start) + 1;
        return d.substr(start, d.find('\n', start) - start);
    }
    bool noticed(const char* utf8) const { return sink.noticed(utf8); }
};

// The list screen as the pager sees it: records what it is asked, and opens
// a nested pager for output_message when told to.
struct FakeList : ListServices {
    explicit FakeList(ReadingFixture& rig) : rig_(rig) {}
    int output_message(unsigned record) override {
        output.push_back(record);
        if (!nest) return 0;
        store::IndexRecord r = rig_.record(record);
        return page(rig_.st, *this, rig_.st.index.body_path(r.message_number), r);
    }
    void message_info(const store::IndexRecord& r) override { info.push_back(r.record_number); }
    bool pager_fast() const override { return fast; }

    std::vector<unsigned> output;
    std::vector<unsigned> info;
    bool fast = false;
    bool nest = false;

  private:
    ReadingFixture& rig_;
};

}  // namespace zabu::screens::testing
