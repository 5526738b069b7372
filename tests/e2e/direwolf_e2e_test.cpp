// Two stations on the air through two Direwolf software TNCs joined by a
// virtual radio channel (tests/peers/direwolf/), each station on an AGW port:
// a home access from A to B's mailbox, FBB forwarding, station messages, and
// B's end on SIGTERM. Each test starts and stops its own pair on its own
// ports.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "store/text_field.h"
#include "tests/e2e/direwolf_pair.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using store::field_get;
using store::field_set;
using store::IndexRecord;

const std::string kAccessEveryHour = "[access]\r\nHOME\r\n" + std::string(24, 'B') + "\r\nhome\r\n";

class OnTheAir : public ::testing::Test {
  protected:
    // A real peer: missing, the test fails rather than skips.
    void SetUp() override { ASSERT_TRUE(testing::tool_found("direwolf")) << "no direwolf"; }
    void stations(int modem, bool fbb, const std::string& a_access) {
        std::string why;
        ASSERT_TRUE(rig.start(dir, {modem, true, ""}, &why)) << why;
        std::filesystem::create_directories(dir.path() / "A" / "MAIL");
        std::filesystem::create_directories(dir.path() / "B" / "MAIL");
        dir.write("A/ZABU.CFG",
                  testing::agw_station_cfg("QQ0AAA", "QQ0BBB", rig.agw_a(), fbb, a_access));
        dir.write("B/ZABU.CFG",
                  testing::agw_station_cfg("QQ0BBB", "QQ0AAA", rig.agw_b(), fbb, "[access]\r\n"));
    }
    // B in standby: its call is registered again after the start-up set.
    void b_standby() {
        b.reset(testing::zabu_start(dir, "-a", "B/"));
        ASSERT_TRUE(rig.registered_b(2)) << explain();
    }
    // What B holds for A: a bulletin and a personal message, in Japanese.
    void b_mail(int count = 1) {
        auto now = static_cast<std::uint32_t>(std::time(nullptr)) - 3600;
        std::vector<testing::IndexEntry> entries;
        IndexRecord bul;
        bul.type = 'B';
        field_set(bul.to, "ALL");
        field_set(bul.from, "QQ0BBB");
        field_set(bul.from_bbs, "QQ0BBB");
        field_set(bul.to_bbs, "JPN");
        field_set(bul.bid, "QQ0BBB00.001");
        field_set(bul.subject, sj("移動運用のお知らせ"));
        bul.receive_date = bul.post_date = now;
        entries.push_back({bul, sj("週末は表示のソフトで運用します。\r\n73\r\n")});
        for (int i = 0; i < count; ++i) {
            IndexRecord p;
            p.type = 'P';
            field_set(p.to, "QQ0AAA");
            field_set(p.from, "QQ0BBB");
            field_set(p.from_bbs, "QQ0BBB");
            field_set(p.to_bbs, "QQ0AAA");
            field_set(p.subject, sj("お元気ですか") + " " + std::to_string(i + 1));
            p.receive_date = p.post_date = now;
            std::string body = sj("こんにちは、表計算ソフトの件です。\r\n");
            // Long enough that a message takes several frames.
            for (int k = 0; k < 12; ++k)
                body += "line " + std::to_string(k) + " of message " + std::to_string(i + 1) +
                        sj(" ソ表能 ") + std::string(40, '=') + "\r\n";
            entries.push_back({p, body});
        }
        testing::index_write(dir, "B/", std::move(entries));
    }
    std::string explain() const {
        return "--- A\n" + dir.read("A/out.txt") + dir.read("A/ZABU.LOG") + "\n--- B\n" +
               dir.read("B/out.txt") + dir.read("B/ZABU.LOG");
    }
    // The downloaded messages of A, by subject.
    std::vector<IndexRecord> a_records() const { return testing::index_records(dir, "A/"); }

    testing::TempDir dir;
    testing::DirewolfPair rig;
    testing::Child b;
};

TEST_F(OnTheAir, HomeAccessAt9600DownloadsTheMailboxInShiftJis) {
    ASSERT_NO_FATAL_FAILURE(stations(9600, false, kAccessEveryHour));
    b_mail();
    ASSERT_NO_FATAL_FAILURE(b_standby());
    int code = testing::finish(testing::zabu_start(dir, "-t", "A/"), 120);
    ASSERT_EQ(code, 0) << explain();
    auto got = a_records();
    ASSERT_EQ(got.size(), 2u) << explain();
    EXPECT_EQ(field_get(got[0].subject), sj("移動運用のお知らせ"));
    EXPECT_EQ(field_get(got[0].bid), "QQ0BBB00.001");
    EXPECT_EQ(got[0].type, 'B');
    EXPECT_EQ(field_get(got[1].subject), sj("お元気ですか") + " 1");
    EXPECT_EQ(got[1].type, 'P');
    std::string bul = dir.read("A/MAIL/" + std::to_string(got[0].message_number));
    std::string mail = dir.read("A/MAIL/" + std::to_string(got[1].message_number));
    EXPECT_NE(bul.find(sj("週末は表示のソフトで運用します。")), std::string::npos) << bul;
    EXPECT_NE(mail.find(sj("こんにちは、表計算ソフトの件です。")), std::string::npos) << mail;
    EXPECT_NE(mail.find("line 11 of message 1" + sj(" ソ表能 ")), std::string::npos) << mail;
    // The link went over the air, both ways, through the two TNCs.
    EXPECT_NE(rig.log_b().find("Connected to QQ0AAA"), std::string::npos) << rig.log_b();
    // B, in standby, ends on SIGTERM in order.
    EXPECT_EQ(b.stop(10), 0) << explain();
    EXPECT_NE(dir.read("B/ZABU.LOG").find(sj("正常終了")), std::string::npos) << explain();
}

TEST_F(OnTheAir, HomeAccessAt1200) {
    ASSERT_NO_FATAL_FAILURE(stations(1200, false, kAccessEveryHour));
    b_mail(0);
    ASSERT_NO_FATAL_FAILURE(b_standby());
    int code = testing::finish(testing::zabu_start(dir, "-t", "A/"), 150);
    ASSERT_EQ(code, 0) << explain();
    auto got = a_records();
    ASSERT_EQ(got.size(), 1u) << explain();
    EXPECT_EQ(field_get(got[0].subject), sj("移動運用のお知らせ"));
    std::string bul = dir.read("A/MAIL/" + std::to_string(got[0].message_number));
    EXPECT_NE(bul.find(sj("週末は表示のソフトで運用します。")), std::string::npos) << bul;
    EXPECT_EQ(b.stop(10), 0) << explain();
}

// Direwolf restarted under B in standby: B says so once, takes its TNC back
// by itself, and A's next access reaches it.
TEST_F(OnTheAir, SoftwareTncRestartedUnderAStationInStandby) {
    ASSERT_NO_FATAL_FAILURE(stations(9600, false, kAccessEveryHour));
    ASSERT_NO_FATAL_FAILURE(b_mail(0));
    ASSERT_NO_FATAL_FAILURE(b_standby());
    std::string why;
    ASSERT_TRUE(rig.restart(&why)) << why;
    // The new TNC's log: B registered its call with it (standby takes calls).
    ASSERT_TRUE(rig.registered_b(1)) << explain();
    EXPECT_TRUE(b.running());
    int code = testing::finish(testing::zabu_start(dir, "-t", "A/"), 120);
    ASSERT_EQ(code, 0) << explain();
    EXPECT_EQ(a_records().size(), 1u) << explain();
    std::string log = dir.read("B/ZABU.LOG");
    EXPECT_EQ(testing::count_of(log, "went away"), 1u) << log;
    EXPECT_EQ(testing::count_of(log, "is back"), 1u) << log;
    EXPECT_EQ(b.stop(10), 0) << explain();
}

TEST_F(OnTheAir, FbbForwardingFromAToB) {
    ASSERT_NO_FATAL_FAILURE(
        stations(9600, true, "[access]\r\nHOME\r\n" + std::string(24, 'H') + "\r\nhome\r\n"));
    testing::index_write(dir, "A/",
                         {{'P', "QQ0BBB", "QQ0BBB", "QQ0AAA00.001", "from a"},
                          {'B', "ALL", "JPN", "QQ0AAA00.002", "bulletin from a"}},
                         "QQ0AAA", "HOME", 852508800);
    ASSERT_NO_FATAL_FAILURE(b_standby());
    int code = testing::finish(testing::zabu_start(dir, "-t", "A/"), 120);
    ASSERT_EQ(code, 0) << explain();
    std::vector<IndexRecord> got;
    testing::wait_until([&] { return (got = testing::index_records(dir, "B/")).size() >= 2; }, 10);
    ASSERT_EQ(got.size(), 2u) << explain();
    EXPECT_EQ(field_get(got[0].subject), "from a");
    EXPECT_EQ(field_get(got[1].subject), "bulletin from a");
    EXPECT_EQ(field_get(got[1].bid), "QQ0AAA00.002");
    EXPECT_NE(dir.read("B/MAIL/" + std::to_string(got[0].message_number)).find("text of from a"),
              std::string::npos);
    std::string log = dir.read("B/ZABU.LOG");
    EXPECT_NE(log.find("QQ0AAA > ZABU : FB P QQ0AAA QQ0BBB QQ0BBB QQ0AAA00.001"), std::string::npos)
        << explain();
    auto a = a_records();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].status, store::kStatusForwarded) << explain();
    EXPECT_EQ(a[1].status, store::kStatusForwarded) << explain();
    EXPECT_EQ(b.stop(10), 0) << explain();
}

TEST_F(OnTheAir, StationMessagesPingAndChatLine) {
    ASSERT_TRUE(testing::tool_found("tmux")) << "no tmux";
    ASSERT_NO_FATAL_FAILURE(stations(9600, false, "[access]\r\n"));
    ASSERT_NO_FATAL_FAILURE(b_standby());
    testing::Tmux t("agw");
    ASSERT_TRUE(t.start(ZABU_BINARY " -a", (dir.path() / "A").string()));
    ASSERT_TRUE(t.wait_for("ZABU Version")) << t.screen();
    // A's standby set registered A's call with its TNC again.
    ASSERT_TRUE(rig.registered_a(2));
    // A presence query to PUBLIC: B hears it on the channel and answers UP.
    t.keys("U");
    ASSERT_TRUE(t.wait_for("ping")) << t.screen();
    t.keys("P");
    ASSERT_TRUE(t.wait_for("QQ0BBB system up now", 30)) << t.screen() << explain();
    ASSERT_TRUE(t.wait_gone("QQ0BBB system up now")) << t.screen();
    // A chat line to B, who confirms it with RE.
    t.keys("M");
    ASSERT_TRUE(t.wait_for("Message:")) << t.screen();
    t.keys("QQ0BBB Down");
    t.keys("-l " + testing::shell_quote("hello over the air"));
    t.keys("Enter");
    EXPECT_TRUE(t.wait_for("QQ0BBB)", 30)) << t.screen() << explain();
    EXPECT_NE(rig.log_b().find("hello over the air"), std::string::npos);
    t.keys("F10");
    t.keys("F2");
    EXPECT_EQ(b.stop(10), 0) << explain();
}

// The simple terminal on A's AGW port, from the message list's terminal menu:
// the operator types TNC2 commands, connects to B's mailbox, sees its
// greeting, says bye and sees the link end.
TEST_F(OnTheAir, SimpleTerminalOnAnAgwPort) {
    ASSERT_TRUE(testing::tool_found("tmux")) << "no tmux";
    ASSERT_NO_FATAL_FAILURE(stations(9600, false, "[access]\r\n"));
    ASSERT_NO_FATAL_FAILURE(b_standby());
    testing::Tmux t("agwterm");
    ASSERT_TRUE(t.start(ZABU_BINARY, (dir.path() / "A").string()));
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
    t.keys("F8");
    ASSERT_TRUE(t.wait_for("Port")) << t.screen();
    t.keys("A");
    ASSERT_TRUE(t.wait_for("Port:A")) << t.screen();
    t.text("MYCALL");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("MYCALL   QQ0AAA")) << t.screen();
    t.text("C QQ0BBB");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("*** CONNECTED to QQ0BBB", 30)) << t.screen();
    ASSERT_TRUE(t.wait_for("ZABU >", 30)) << t.screen();
    t.text("B");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("*** DISCONNECTED", 30)) << t.screen();
    EXPECT_NE(dir.read("B/ZABU.LOG").find("QQ0AAA"), std::string::npos) << explain();
    t.keys("F12");
    ASSERT_TRUE(t.wait_for("簡易ターミナルメニュー")) << t.screen();
    t.keys("Q");
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    EXPECT_EQ(b.stop(10), 0) << explain();
}

}  // namespace
}  // namespace zabu
