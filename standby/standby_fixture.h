// A station on fake platform pieces with scripted TNC lines, in a temp dir,
// and test doubles for what the standby loop hands over to.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "link/link_test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/recording_buzzer.h"
#include "platform/fake/recording_process_runner.h"
#include "platform/headless_screen.h"
#include "platform/linux/system.h"
#include "session/station.h"
#include "standby/standby_loop.h"
#include "standby/station_message.h"
#include "store/bid_file.h"
#include "store/index.h"
#include "store/text_field.h"

namespace zabu::standby::testing {

using link::testing::ScriptedTnc;
using session::AccessKind;
using session::LoopResult;

// Every call recorded with the unix time it started at.
struct Doubles : session::AccessRunner,
                 session::MailboxHandoff,
                 session::BeaconAccess,
                 session::CronRules,
                 session::FriendInquiry,
                 session::TunePlayer,
                 session::SaverIcon,
                 session::HeapRelease {
    struct Call {
        std::string what;
        std::int64_t at;
    };
    std::vector<Call> calls;
    std::function<void(session::Station&, const std::string&)> during;
    platform::Clock* clock = nullptr;

    void note(session::Station& st, std::string what) {
        calls.push_back({what, clock ? clock->unix_time() : 0});
        if (during) during(st, what);
    }
    std::vector<std::int64_t> times(const std::string& what) const {
        std::vector<std::int64_t> out;
        for (const Call& c : calls)
            if (c.what == what) out.push_back(c.at);
        return out;
    }
    LoopResult access_run(session::Station& st, AccessKind k) override {
        note(st, "access " + std::to_string(static_cast<int>(k)));
        return LoopResult::kNext;
    }
    LoopResult mailbox_run(session::Station& st) override {
        note(st, "mailbox " + st.ports.session().linked_station);
        return LoopResult::kNext;
    }
    LoopResult beacon_access(session::Station& st) override {
        note(st, "beacon");
        return LoopResult::kNext;
    }
    // The minute (Unix time) of each cron run.
    std::vector<std::int64_t> cron_minutes;
    void cron_run(session::Station& st, std::int64_t minute) override {
        cron_minutes.push_back(minute);
        note(st, "cron");
    }
    std::optional<session::FriendAddress> friend_find(session::Station&,
                                                      std::string_view call) override {
        if (ascii_iequal(call, "QQ6NGY")) return session::FriendAddress{"QQ6NGY", "QQ2BBS", "JPN"};
        return std::nullopt;
    }
    unsigned friend_count() override { return 1; }
    // Heap releases asked for.
    int releases = 0;
    void heap_release() override { ++releases; }
    // The own-mail flag of every icon the saver drew.
    std::vector<bool> icons;
    void icon_draw(session::Station&, int, int, bool own_mail) override {
        icons.push_back(own_mail);
    }
    void icon_erase(session::Station&) override {}
    void tune_play(session::Station& st, std::string_view) override { note(st, "tune"); }
    void alert_play(session::Station& st) override { note(st, "alert"); }
    void speak(session::Station& st, std::string_view text) override {
        note(st, "speak " + std::string(text));
    }
};

// The in-memory screen, standing for a terminal when asked: the standby
// window is then the communication window.
struct TestScreen : platform::HeadlessScreen {
    explicit TestScreen(bool on_terminal) : terminal(on_terminal) {}
    bool interactive() const override { return terminal; }
    bool terminal;
};

struct StandbyFixture {
    ::zabu::testing::TempDir dir;
    ::zabu::testing::ScopedCwd cwd{dir.path()};
    // 1997-01-06 00:00:00 JST: whole hours on the local clock.
    platform::FakeClock clock{852476400};
    platform::RecordingProcessRunner processes;
    TestScreen screen;
    platform::FakeKeyboard keys;
    platform::RecordingBuzzer buzzer{clock};
    platform::LinuxFileSystem files;
    platform::FileSystem& station_files;  // files, or the disk a test gives
    platform::Platform p{clock, processes, screen, keys, buzzer, station_files};
    platform::InputHub hub{clock, keys};
    session::Station st{p, hub};
    ::zabu::testing::RecordingSink sink;
    ::zabu::testing::ThrowingFatalHook hook;
    std::array<ScriptedTnc*, link::kPortCount> line{};
    store::NoDistribution no_distribution;
    Doubles doubles;
    StationMessages messages{st};
    Standby standby{messages, doubles};

    // Port types per port; kTncUnknown - 1 leaves a port unused.
    explicit StandbyFixture(std::array<int, link::kPortCount> types = {link::kTncTnc2, -2, -2},
                            bool on_terminal = false)
        : StandbyFixture(nullptr, types, on_terminal) {}
    // The station on the disk given (an in-memory one with faults).
    StandbyFixture(platform::FileSystem* given, std::array<int, link::kPortCount> types,
                   bool on_terminal = false)
        : screen(on_terminal), station_files(given ? *given : files) {
        doubles.clock = &clock;
        // A connect looks up the caller's forward ID.
        dir.write("ZABU.CFG", "[forward-identification]\r\nQQ2BBS HOME\r\n");
        st.config.path = "ZABU.CFG";
        st.config.mycall = "QQ0AAA";
        st.config.async_msg_always = 1;
        st.env.env_open();
        link::PortSettings settings;
        for (int port = 0; port < link::kPortCount; ++port) {
            if (types[port] < link::kTncUnknown) continue;
            settings.ports[port].in_use = true;
            settings.ports[port].tnc = types[port];
        }
        st.ports.ports_configure(settings,
                                 [this](int port, const std::string&, bool, platform::LineError*) {
                                     auto l = std::make_unique<ScriptedTnc>();
                                     line[port] = l.get();
                                     return std::unique_ptr<platform::SerialLine>(std::move(l));
                                 });
        st.ports.ports_open_all();
        for (ScriptedTnc* l : line)
            if (l) l->take();
        st.handoffs.messages = &messages;
        st.handoffs.mailbox = &doubles;
        st.handoffs.beacon = &doubles;
        st.handoffs.cron = &doubles;
        st.handoffs.friends = &doubles;
        st.handoffs.tunes = &doubles;
        st.handoffs.icon = &doubles;
        st.handoffs.heap = &doubles;
        messages.table_create(20);
    }
    ScriptedTnc& tnc(int port = 0) { return *line[port]; }
    // A message index in the temp dir, as the station has it after start-up.
    void index_open() {
        st.config.folder_dir = dir.path().string() + "/";
        st.config.hold_mode = 0;
        st.index.index_open();
    }
    // Stores a received message as the sessions do.
    void message_store(const char* to) {
        store::IndexRecord r;
        st.index.record_new(r, "QQ1ABC");
        r.type = 'P';
        store::field_set(r.to, to);
        store::field_set(r.subject, "hello");
        st.index.record_append(r, {.distribution = no_distribution, .program_called = false});
    }
    // The station messages a port was given, as wire lines.
    std::vector<std::string> sent(int port = 0) {
        std::vector<std::string> out;
        const std::string& all = tnc(port).written;
        std::size_t at = 0;
        while ((at = all.find("#ZABU-MSG", at)) != std::string::npos) {
            std::size_t end = all.find('\r', at);
            out.push_back(all.substr(at, end - at));
            at = end;
        }
        return out;
    }
    // Something to do once the fake time reaches a second after the start
    // of run_for (the entry's TNC set empties the receive ring before).
    void at(std::int64_t second, std::function<void()> fn) {
        events.push_back({second, std::move(fn)});
    }
    // Runs the loop until it returns; the quit request ends it at the latest
    // after `seconds` of fake time.
    LoopResult run_for(std::int64_t seconds) {
        std::int64_t start = clock.unix_time();
        clock.set_input_check([this, start, seconds](std::span<const int>) {
            std::int64_t now = clock.unix_time() - start;
            for (auto& e : events) {
                if (e.fn && now >= e.second) {
                    auto fn = std::move(e.fn);
                    e.fn = nullptr;
                    fn();
                }
            }
            if (now >= seconds) st.quit.request(session::QuitCause::kSignal);
            return false;
        });
        LoopResult r = standby.standby_run(st);
        clock.set_input_check({});
        return r;
    }
    struct Event {
        std::int64_t second;
        std::function<void()> fn;
    };
    std::vector<Event> events;
};

}  // namespace zabu::standby::testing
