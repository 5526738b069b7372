// The list screen's keys that lead to the file server and the friend
// database, on a station with those modules built as the program builds them.
#include <gtest/gtest.h>

#include <sstream>

#include "forward/module.h"
#include "friend/module.h"
#include "homebbs/testing/home_station.h"
#include "server/module.h"
#include "store/index.h"
#include "ui/screens/import_poster.h"
#include "ui/screens/list_screen.h"
#include "ui/screens/screens_fixture.h"

namespace zabu::screens {
namespace {

namespace k = platform;
using store::field_get;

// Builds the modules the list hands mail to. Members are built in the order they stand, so relay
// comes before server, which takes it, and hooks before poster and list.
struct ListServerTest : ::testing::Test, testing::StationFixture {
    ListServerTest() {
        // The rule appends a line to LIST.TXT for a message handed to the file server, so the line
        // count tells how many were handed over.
        st.config.path = dir.path().string() + "/ZABU.CFG";
        write(st.config.path, "[file-server]\r\n* * * * :LIST.OUT -a -oLIST.TXT\r\n");
    }
    void text(const std::string& s) {
        for (char c : s) key(k::key_make(k::ascii_scan(c), c));
        key(k::kKeyCr);
    }
    void run() {
        // ESC is queued after the test's own keys, so the list handles those and then closes.
        key(k::kKeyEsc);
        list.list_run(st);
    }
    int list_lines() {
        std::istringstream in(read("LIST.TXT"));
        int n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
    // LIST.TXT and the typed file names are relative, so the working directory has to be the
    // station's.
    zabu::testing::ScopedCwd cwd{dir.path()};
    // The imports post through the screens' poster, built after the server.
    struct Relay : server::MessagePoster {
        explicit Relay(ListServerTest& t) : t_(t) {}
        // Looks poster up when called; at the time relay is built, poster does not exist yet.
        int post(const server::ImportForm& form) override { return t_.poster.post(form); }
        ListServerTest& t_;
    } relay{*this};
    homebbs::testing::FixedRules rules;
    session::NoQsoLog no_qso;
    friends::FriendModule friends{st};
    server::ServerModule server{st, friends, relay};
    forward::ForwardModule forwarding{st, {rules, friends, friends, server, no_qso}};
    StationPostHooks hooks{st, forwarding, friends, server};
    ImportPoster poster{st, hooks};
    MessageList list{{hooks, friends, server, no_mail.users}};
};

// f3 hands over records 1 and 3, as 2 is not active, and @ adds one line for the message under the
// cursor: 2, then 3.
TEST_F(ListServerTest, F3HandsEveryActiveMessageAndAtTheOneUnderTheCursor) {
    for (int i = 0; i < 3; ++i) add('B', "ALL", "QQ1XYZ", "s");
    st.env.active_set(2, false);
    key(k::key_f(3));
    run();
    EXPECT_EQ(list_lines(), 2);
    key('@');
    run();
    EXPECT_EQ(list_lines(), 3);
}

// The first rule imports a message for each subject s, so two stored messages become four. The
// second rule would match the imported ones too, yet LIST.TXT has two lines: f3 hands on just the
// two that were there when it began.
TEST_F(ListServerTest, F3LeavesTheMessagesItsRulesImportAlone) {
    write(st.config.path,
          "[file-server]\r\n* * * ^s$ :IMPORT -iIN.TXT\r\n* * * * :LIST.OUT -a -oLIST.TXT\r\n");
    write(dir.file("IN.TXT"),
          "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN\r\nSubject: imported\r\n\r\nx\r\n");
    for (int i = 0; i < 2; ++i) add('B', "ALL", "QQ1XYZ", "s");
    key(k::key_f(3));
    run();
    ASSERT_EQ(st.index.count(), 4u);  // each of the two imported one
    EXPECT_TRUE(st.env.active_get(4));
    EXPECT_EQ(list_lines(), 2);
}

TEST_F(ListServerTest, ExtendedMenuImportAndFileAnalysisStoreMessages) {
    add('B', "ALL", "QQ1XYZ", "first");
    write(dir.file("in.txt"),
          "From: QQ1ABC@QQ2BBS\r\nTo: ALL@JPN\r\nSubject: imported\r\n\r\nx\r\n");
    key(k::key_f(9));
    key('G');
    text("in.txt");
    text("8H");
    run();
    ASSERT_EQ(st.index.count(), 2u);
    EXPECT_EQ(field_get(record(2).subject), "imported");

    write(dir.file("cap.log"),
          "Date: 06 Jan 97 12:34\r\nMessage-ID: <101@QQ2BBS>\r\nFrom: QQ1ABC@QQ2BBS\r\n"
          "To: ALL@QQ2BBS\r\nSubject: captured\r\n\r\ntext\r\nQQ2BBS>\r\n");
    // Matches the last line of cap.log, so the analysis can tell the prompt from message text.
    st.config.homebbs_prompt = {"QQ2BBS>"};
    key(k::key_f(9));
    key('A');
    text("cap.log");
    run();
    ASSERT_EQ(st.index.count(), 3u);
    EXPECT_EQ(field_get(record(3).subject), "captured");
    EXPECT_TRUE(sink.noticed("解析完了"));
}

TEST_F(ListServerTest, TheFriendEditorGetsTheClosedDatabase) {
    friends.friend_open();
    // Starts true, so the check below fails unless the program is run and finds the database
    // closed; afterwards the lookup has to work again, which means it was reopened.
    bool open_during = true;
    runner.program = [&](const std::vector<std::string>&) {
        open_during = friends.friend_address("QQ0BBB").has_value();
        return 0;
    };
    key(k::key_f(9));
    key('F');
    run();
    ASSERT_EQ(runner.commands.size(), 1u);
    EXPECT_EQ(runner.commands[0], "FRIEND " + dir.file("ZABU.FRI"));
    EXPECT_FALSE(open_during);
    EXPECT_TRUE(friends.friend_address("QQ0BBB").has_value());
}

}  // namespace
}  // namespace zabu::screens
