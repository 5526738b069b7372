// The file server and the friend database as the station builds them: what
// they hand the standby loop works on the station's own state.
#include "session/station.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "friend/module.h"
#include "mailbox/module.h"
#include "platform/keys.h"
#include "server/module.h"
#include "session/testing/station_fixture.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

struct InstalledStation {
    testing::TempDir dir;
    testing::ScopedCwd cwd{dir.path()};
    session::testing::BareStationFixture rig{852476400};
    session::Station& st = rig.st;
    platform::FakeClock& clock = rig.clock;
    testing::RecordingSink sink;
    testing::ThrowingFatalHook hook;
    friends::FriendModule friends{st};
    NoPoster poster;
    ServerModule server{st, friends, poster};

    explicit InstalledStation(const std::string& cron) {
        dir.write("ZABU.CFG", "[cron]\r\n" + cron);
        st.config.path = "ZABU.CFG";
        st.config.mycall = "QQ0AAA";
        st.config.system_dir = dir.path().string() + "/";
        st.handoffs.cron = &server;
        st.handoffs.friends = &friends;
    }
};

TEST(InstalledServer, CronOfTheStandbyLoopRunsTheSectionAndSwitchesSleepMode) {
    InstalledStation s(
        "* * * * * :SILENT.ON; :LIST.OUT -oCRON.TXT\r\n"
        "2 * * * * :SILENT.OFF\r\n");
    s.st.handoffs.cron->cron_run(s.st, s.clock.unix_time());
    EXPECT_TRUE(s.st.standby.sleep_mode);
    EXPECT_TRUE(s.dir.exists("CRON.TXT"));
    EXPECT_FALSE(s.st.quit.pending());

    // January: the February line stays quiet.
    s.dir.write("ZABU.CFG", "[cron]\r\n1 * * * * :SILENT.OFF\r\n2 * * * * :SILENT.ON\r\n");
    s.st.handoffs.cron->cron_run(s.st, s.clock.unix_time());
    EXPECT_FALSE(s.st.standby.sleep_mode);
}

TEST(InstalledServer, ShutdownAndRestartAskTheRunToEnd) {
    struct {
        const char* command;
        session::QuitCause cause;
        int restart;
    } cases[] = {
        {":SHUTDOWN", session::QuitCause::kShutdown, 0},
        {":RESTART", session::QuitCause::kRestart, 1},
    };
    for (const auto& c : cases) {
        // Nothing after the command runs: the run is ending.
        InstalledStation s(std::string("* * * * * ") + c.command + "; :SILENT.ON\r\n");
        s.st.handoffs.cron->cron_run(s.st, s.clock.unix_time());
        EXPECT_EQ(s.st.quit.cause(), c.cause) << c.command;
        EXPECT_EQ(s.st.restart_request, c.restart) << c.command;
        EXPECT_FALSE(s.st.standby.sleep_mode) << c.command;
    }
}

TEST(InstalledFriends, AddressInquiriesAreAnsweredFromTheDatabase) {
    InstalledStation s("");
    session::FriendService* friends = &s.friends;
    friends->friend_open();
    auto a = s.st.handoffs.friends->friend_find(s.st, "qq0bbb");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->call, "QQ0BBB");
    EXPECT_EQ(a->home_bbs, "QQ0BBB");
    EXPECT_EQ(a->route, "40.JNET6.JPN.AS");
    EXPECT_FALSE(s.st.handoffs.friends->friend_find(s.st, "QQ9ZZZ"));
    // Lent to an outside program: nothing is looked up.
    friends->friend_close();
    EXPECT_FALSE(s.st.handoffs.friends->friend_find(s.st, "QQ0BBB"));
}

TEST(InstalledQsoLog, AMailboxSessionLeavesOneLineWithItsConnectionTime) {
    InstalledStation s("");
    s.st.config.hamlog = true;
    mailbox::StationHost host(s.st, s.server);
    // 1997-01-06 12:05 JST
    s.clock.set_unix_time(852519900);
    host.qso_open("QQ1ABC", "ZABU (PMB-mode)");
    host.qso_close(3725);
    // A write without an open record adds nothing.
    s.server.qso_write();
    EXPECT_EQ(
        s.dir.read("HAMLOG.K3"),
        "\"QQ1ABC\",\"\",\"\",\"\",\"\",\"\",\" \",\" \",\" \",\"970106\",\"1205\",\"\",\"\",\"\","
        "\"ZABU (PMB-mode)\",\"" +
            sj("   1時間 02分 05秒") + "\"\r\n");

    // A session that ended without its line gets it when the next one opens.
    host.qso_open("QQ2ABC", "ZABU (PMB-mode)");
    host.qso_open("QQ3ABC", "ZABU (PMB-mode)");
    host.qso_close(0);
    std::string all = s.dir.read("HAMLOG.K3");
    EXPECT_LT(all.find("QQ2ABC"), all.find("QQ3ABC"));
    EXPECT_NE(all.find("QQ3ABC"), std::string::npos);

    // Without @HAMLOG nothing is written.
    InstalledStation off("");
    mailbox::StationHost quiet(off.st, off.server);
    quiet.qso_open("QQ1ABC", "ZABU (PMB-mode)");
    quiet.qso_close(10);
    EXPECT_FALSE(off.dir.exists("HAMLOG.K3"));
}

// Extended-menu A: the extraction window shows what each message came to and
// stays until a key; when nothing was stored it says so.
TEST(InstalledAnalysis, TheWindowShowsEveryLineAndSaysWhenNothingWasStored) {
    const std::string prompt = "QQ2BBS de QQ0AAA>";
    auto message = [&](int n, const char* subject) {
        return string_printf(
            "R %d\r\nDate: 06 Jan 97 12:34\r\nMessage-ID: <%d@QQ2BBS>\r\n"
            "From: QQ1ABC@QQ2BBS\r\nTo: ALL@QQ2BBS\r\nSubject: %s\r\n\r\ntext\r\n%s\r\n",
            n, n, subject, prompt.c_str());
    };
    struct Case {
        const char* what;
        bool prompt_set;
        std::vector<const char*> shown;  // in the window, in this order
        unsigned records;                // in the index afterwards
    };
    const Case cases[] = {
        {"one stored before, one new", true, {"Known one", "New one"}, 2},
        {"the prompt unset",
         false,
         {"メッセージとメッセージの区切りが発見できません",
          "@HOMEBBS-PROMPTの設定を確認してください", "メッセージは保存されませんでした"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session::testing::StoreStationFixture r;
        testing::RecordingSink sink;
        testing::ThrowingFatalHook hook;
        r.dir.write("ZABU.CFG", "[cron]\r\n");
        r.st.config.path = "ZABU.CFG";
        if (c.prompt_set) r.st.config.homebbs_prompt = {prompt};
        friends::FriendModule friends(r.st);
        NoPoster poster;
        ServerModule server(r.st, friends, poster);
        // "Known one" is in the index already.
        store::IndexRecord known;
        r.st.index.record_new(known, "QQ0AAA");
        known.origin_number = 1;
        store::field_set(known.subject, "Known one");
        r.st.index.record_post(known);
        r.dir.write("cap.log", message(1, "Known one") + message(2, "New one"));

        std::string window;
        r.clock.set_input_check([&](std::span<const int> fds) {
            std::string d = r.screen.dump();
            if (d.find("メッセージ切り出し") != std::string::npos) window = d;
            return r.keys.pace(fds);
        });
        for (char ch : std::string("cap.log")) r.keys.push_paced(platform::key_ascii(ch));
        r.keys.push_paced(platform::kKeyCr);
        r.keys.push_paced(platform::kKeyEsc);  // closes the window
        server.analyse_capture();

        std::size_t at = 0;
        for (const char* line : c.shown) {
            std::size_t found = window.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\n" << window;
            at = found;
        }
        EXPECT_NE(window.find("何かキーを押してください"), std::string::npos) << window;
        EXPECT_TRUE(sink.noticed("解析完了"));
        EXPECT_EQ(r.st.index.count(), c.records);
        EXPECT_EQ(r.st.toolkit.top_window(), -1);  // closed
    }
}

}  // namespace
}  // namespace zabu::server
