// The forwarding session of an access against a scripted partner.
#include "forward/session.h"

#include <gtest/gtest.h>

#include "forward/testing/forward_fixture.h"

namespace zabu::forward {
namespace {

using session::SessionResult;
using store::field_get;

// Knows "[RLI..." and "[FBB...F..." system IDs; waits for prompts on the link.
class FakeLogin : public LoginSteps {
  public:
    explicit FakeLogin(PartnerLink& link) : link_(link) {}
    // Only notes the name it was given; tests see from an empty list that no call was made.
    SessionResult run_script(const std::string& atl) override {
        scripts.push_back(atl);
        return script_result;
    }
    std::string linked_station() override { return "QQ2BBS"; }
    int bbs_type() override { return type; }
    std::string bbs_name(int t) override { return t == 1 ? "W0RLI" : t == 4 ? "F6FBB" : "unknown"; }
    bool fbb_mode() override { return fbb; }
    // The search for the F flag starts at position 4 because "[FBB" itself contains an F. In
    // "[FBB-5.15-AB1FHMRX$]" it finds the one among the trailing letters.
    void system_id_received(std::string_view line) override {
        if (line.rfind("[RLI", 0) == 0) type = 1;
        if (line.rfind("[FBB", 0) == 0) {
            type = 4;
            fbb = line.find('F', 4) != std::string_view::npos;
        }
    }
    // As the home-BBS side does: lines up to one ending in '>', the first
    // "[" line among them taken as the system ID when asked to.
    PromptResult wait_prompt(bool detect) override {
        detects.push_back(detect);
        for (;;) {
            std::string l;
            ReadStatus r = link_.read_line(l, 180);
            if (r == ReadStatus::kFailed) return PromptResult::kFailed;
            // A time-out counts as a lost link here, as in ScriptedLink::wait_prompt.
            if (r != ReadStatus::kLine) return PromptResult::kLost;
            if (detect && !l.empty() && l[0] == '[') {
                system_id_received(l);
                detect = false;
            }
            if (!l.empty() && l.back() == '>') return PromptResult::kPrompt;
        }
    }
    // A batch partner goes on with protocol lines after our system ID, not with a prompt. Waiting
    // for '>' in that case would swallow its "FS -" line.
    SessionResult login(const std::string& id) override {
        logins.push_back(id);
        link_.send("[ZABU-9.17.10235-FMHI$]\n");
        if (fbb) return SessionResult::kDone;
        return link_.wait_prompt() == PromptResult::kPrompt ? SessionResult::kDone
                                                            : SessionResult::kFailed;
    }
    void qso_open(const std::string& station, const std::string& remark) override {
        qso.push_back(station + "|" + remark);
    }
    // Goes into the same list as qso_open, so one comparison checks the order and that the record
    // is closed exactly once.
    void qso_close() override { qso.push_back("written"); }
    std::int64_t free_bytes() override { return 123456789; }

    SessionResult script_result = SessionResult::kDone;
    int type = -1;
    bool fbb = false;
    std::vector<std::string> scripts, logins, qso;
    std::vector<bool> detects;

  private:
    PartnerLink& link_;
};

// Counts the reverse forward requests in everything we sent.
unsigned count_f(const std::string& sent) {
    unsigned n = 0;
    for (auto p = sent.find("F>\n"); p != std::string::npos; p = sent.find("F>\n", p + 1)) ++n;
    return n;
}

class SessionTest : public ::testing::Test, public testing::ForwardFixture {
  protected:
    // The fixture fills the state with a known F6FBB partner. It is reset here so that the type,
    // name and station seen by a test must come from the session itself.
    SessionTest() : login(link) {
        state.bbs_type = -1;
        state.bbs_name = "unknown";
        state.linked_station = "";
    }
    // "home" is the script name that the tests expect to find in login.scripts.
    SessionResult run(char letter) {
        return forward_session(*services, login, link, state, "home", letter);
    }
    FakeLogin login;
};

TEST(FreeSpace, UnitsKeepTheNumberShort) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The values sit on the edges: 9999 is the last plain number, and 10000 / 1024 gives 9.
    // 10239999 is the last value shown in K, since 10240000 / 1024 is exactly 10000 and would move
    // on to M.
    const Case cases[] = {
        {0, "0"}, {9999, "9999"}, {10000, "9K"}, {10239999, "9999K"}, {123456789, "117M"},
        {-5, "0"}};
    for (const Case& c : cases) EXPECT_EQ(free_space_text(c.bytes), c.text) << c.bytes;
}

// Checks the two early exits: no mail for a letter that needs some, and a script that fails.
TEST_F(SessionTest, NothingWaitingMeansNoCallForFNU) {
    for (char letter : {'F', 'N', 'U'}) {
        EXPECT_EQ(run(letter), SessionResult::kDone);
    }
    EXPECT_TRUE(login.scripts.empty());
    EXPECT_TRUE(fx.sink.logged("FWD", "転送すべきメールはない(0)"));
    // a script that finds no link does not get as far as the QSO line
    pending('B', "ALL", "JPN");
    // With a message pending the call is made, so the failure can only come from the script.
    login.script_result = SessionResult::kFailed;
    EXPECT_EQ(run('H'), SessionResult::kFailed);
    EXPECT_EQ(login.scripts, std::vector<std::string>{"home"});
    EXPECT_TRUE(login.qso.empty());
}

// Plays a whole session with a partner of the plain prompt kind. The type is unknown at first, so
// the first line is read as the system ID, the second is the prompt, and the third answers our own
// ID.
TEST_F(SessionTest, SendsPendingThenTakesReverseForward) {
    unsigned a = pending('P', "QQ1ABC", "QQ2BBS");
    unsigned b = pending('B', "ALL", "JPN", "QQ0AAA01.002");
    link.line("[RLI-12.5-$]");
    link.line("QQ2BBS>");
    link.line(">");  // after our system ID
    // One OK and one prompt are scripted for each of the two pending messages.
    for (int i = 0; i < 2; ++i) {
        link.line("OK");
        link.line(">");
    }
    // reverse forward: two messages, then something that is no entry command
    link.line("");
    // The empty line before this one must be skipped, not taken for an entry command.
    link.line("SB ALL @ JPN < QQ5XYZ $REV1");
    link.line("first reverse");
    link.line("body 1");
    // The first body ends with Ctrl-Z and the second with /EX; both must be accepted as the end of
    // a message.
    link.line("\x1a");
    link.line("SP QQ0AAA < QQ5XYZ");
    link.line("second reverse");
    link.line("/EX");
    // Answers the third F>. It does not start with S, so it ends the session, still with kDone.
    link.line("QQ2BBS>");
    unsigned count = fx.index->count();
    EXPECT_EQ(run('F'), SessionResult::kDone);
    EXPECT_EQ(login.scripts, std::vector<std::string>{"home"});
    EXPECT_EQ(login.logins, std::vector<std::string>{"HOME"});
    EXPECT_EQ(login.qso, (std::vector<std::string>{"QQ2BBS|ZABU (FWD)", "written"}));
    EXPECT_EQ(login.detects, (std::vector<bool>{true}));
    EXPECT_EQ(record(a).status, store::kStatusForwarded);
    EXPECT_EQ(record(b).status, store::kStatusForwarded);
    // Two requests brought a message each and the third brought the end.
    EXPECT_EQ(count_f(link.sent), 3u);
    ASSERT_EQ(fx.index->count(), count + 2);
    EXPECT_EQ(field_get(record(count + 1).subject), "first reverse");
    EXPECT_EQ(field_get(record(count + 2).subject), "second reverse");
    EXPECT_TRUE(view.saw(sj("不正なエントリーコマンド(QQ2BBS>)が送られてきました")));
    // The 117M comes from the 123456789 bytes that FakeLogin reports; the (2) is the number of the
    // request.
    EXPECT_TRUE(
        view.saw("Request Reverse Forward[link to QQ2BBS(HOME)] (2) {W0RLI} 117MByte Free"));
    EXPECT_EQ(view.titles.back(), "Forwarding 2 of 2 [W0RLI]");
    EXPECT_TRUE(link.dropped);
}

// Two sessions in one test: U sends its message and drops the link without F>, R asks with F> and
// leaves its waiting message alone.
TEST_F(SessionTest, LetterUNeverAsksAndLetterROnlyAsks) {
    pending('B', "ALL", "JPN");
    link.line("[RLI-12.5-$]");
    link.line(">");
    link.line(">");
    link.line("OK");
    link.line(">");
    EXPECT_EQ(run('U'), SessionResult::kDone);
    EXPECT_EQ(link.sent.find("F>\n"), std::string::npos);
    EXPECT_TRUE(link.dropped);

    unsigned waiting = pending('B', "ALL", "JPN");
    // login holds a reference to this object, so assigning over it gives both a fresh script, an
    // empty sent text and a link that is not dropped.
    link = testing::ScriptedLink();
    // The first session set the type to 1. Without the reset the session would take the type as
    // known and not read the first line by itself.
    login.type = -1;
    link.line("[RLI-12.5-$]");
    link.line(">");
    link.line(">");
    link.lost();  // the partner has nothing and goes
    EXPECT_EQ(run('R'), SessionResult::kDone);
    // The exact text shows that nothing but our system ID and one request went out, although a
    // message was waiting.
    EXPECT_EQ(link.sent, "[ZABU-9.17.10235-FMHI$]\nF>\n");
    EXPECT_EQ(record(waiting).status, store::kStatusWaiting);
}

// A system ID with the F flag leads to the batch dialogue, provided the configuration allows it.
TEST_F(SessionTest, BatchPartnerGetsTheBatchDialogue) {
    pending('B', "ALL", "JPN");
    link.line("[FBB-5.15-AB1FHMRX$]");
    link.line("QQ2BBS BBS>");
    // The partner refuses the single proposal. A refused message counts as forwarded, so the
    // record must not stay waiting.
    link.line("FS -");
    link.line("FF");
    EXPECT_EQ(run('H'), SessionResult::kDone);
    EXPECT_NE(link.sent.find("FB B QQ0AAA JPN ALL QQ0AAA_"), std::string::npos);
    EXPECT_EQ(link.sent.substr(link.sent.size() - 3), "FQ\n");
    EXPECT_EQ(record(1).status, store::kStatusForwarded);
}

// The script's BBSTYPE FBB named the type, so no first line is read; the
// system ID that comes before the prompt still starts the batch protocol.
TEST_F(SessionTest, ScriptNamedTypeStillTakesTheSystemId) {
    pending('B', "ALL", "JPN");
    // A known type makes forward_session skip its own first read. The empty line, the banner and
    // the system ID are then all consumed by wait_prompt, which has to pick out the ID on its way
    // to the '>'.
    login.type = 4;
    link.line("");
    link.line("Logon Ok. Type NP to change password.");
    link.line("[FBB-7.0.11-AFHMRX$]");
    link.line("(1) QQ2BBS BBS (H for help) >");
    link.line("FS -");
    link.line("FF");
    EXPECT_EQ(run('F'), SessionResult::kDone);
    EXPECT_TRUE(login.fbb);
    EXPECT_NE(link.sent.find("FB B QQ0AAA JPN ALL QQ0AAA_"), std::string::npos) << link.sent;
    EXPECT_EQ(record(1).status, store::kStatusForwarded);
}

// The time-out is met in wait_data, after the QSO record was opened, so the record must still be
// closed on this failure.
TEST_F(SessionTest, SilentPartnerTimesOut) {
    link.timeout();
    EXPECT_EQ(run('H'), SessionResult::kFailed);
    EXPECT_TRUE(link.dropped);
    EXPECT_TRUE(fx.sink.logged("ERR", "DISCONNECTED 相手局からの応答がありません"));
    EXPECT_EQ(login.qso, (std::vector<std::string>{"QQ2BBS|ZABU (FWD)", "written"}));
}

TEST_F(SessionTest, FailedSendEndsTheSession) {
    unsigned a = pending('B', "ALL", "JPN");
    login.type = 1;  // the script's BBSTYPE said W0RLI: no first line is read
    // With the type known, this line serves directly as the prompt, and the next one answers our
    // system ID.
    link.line("greeting>");
    link.line(">");
    // The link goes while the first message is being sent, so that message must keep its waiting
    // status for a later session.
    link.lost();
    EXPECT_EQ(run('E'), SessionResult::kFailed);
    EXPECT_TRUE(view.saw(sj("異常終了")));
    EXPECT_EQ(record(a).status, store::kStatusWaiting);
    EXPECT_EQ(login.qso, (std::vector<std::string>{"QQ2BBS|ZABU (FWD)", "written"}));
}

}  // namespace
}  // namespace zabu::forward
