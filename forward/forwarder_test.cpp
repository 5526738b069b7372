// The line-by-line dialogue against a scripted partner: sending, send-up,
// and receiving entry commands with their answers and failures.
#include "forward/forwarder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "forward/testing/forward_fixture.h"
#include "frame/fatal.h"
#include "platform/fake/fake_file_system.h"

namespace zabu::forward {
namespace {

using session::SessionResult;
using store::field_get;

// Joins the test framework to the forwarding fixture, which supplies the services, the scripted
// link and the session state that the tests change directly.
class ForwarderTest : public ::testing::Test, public testing::ForwardFixture {
  protected:
    // Gives a new Forwarder at each call, so nothing carries over inside it. What lasts between
    // calls is in the link, the state and the stores, which it holds by reference.
    Forwarder fwd() { return Forwarder(*services, link, state); }
};

// The plain successful case: one line answers the offer and one is the prompt. The expected text
// has no R: line, because the message comes from this station.
TEST_F(ForwarderTest, SendsOneMessageAndMarksItForwarded) {
    fx.cfg.entrycmd_logfile = "";
    unsigned n = pending('P', "QQ1ABC", "QQ2BBS", "QQ0AAA01.234");
    link.line("OK 77");
    link.line("QQ2BBS>");
    EXPECT_EQ(fwd().send_message(n), SessionResult::kDone);
    EXPECT_EQ(link.sent,
              "SP QQ1ABC @ QQ2BBS < QQ0AAA $QQ0AAA01.234\n"
              "subject of QQ1ABC\n"
              "line one\nline two\n"
              "\x1a\n");
    store::IndexRecord r = record(n);
    // The forwarded flag is added beside the to-forward flag, which stays set.
    EXPECT_EQ(slot_flags(r, "HOME"), store::kSlotToForward | store::kSlotForwarded);
    EXPECT_EQ(r.status, store::kStatusForwarded);
    EXPECT_EQ(fx.env->block().fwd_message, 1);
    EXPECT_TRUE(fx.sink.logged("TX ", "ZABU > QQ2BBS : SP QQ1ABC @ QQ2BBS < QQ0AAA $QQ0AAA01.234"));
    EXPECT_TRUE(fx.sink.logged("RX ", "QQ2BBS > ZABU : OK 77"));
}

// What goes out is in the partner's set: own Shift-JIS text converted, a
// stored body in the partner's own set passed on byte for byte, and what the
// set cannot hold replaced and told once for the whole message.
TEST_F(ForwarderTest, SendsInThePartnersSet) {
    const std::string subject = sj("件名ＡＢ");
    // clang-format off
    struct { Charset partner, stored; std::string body, wire; std::size_t unheld; } cases[] = {
        {Charset::kSjis,   Charset::kSjis,   sj("本文です\r\n"), subject + "\n" + sj("本文です") + "\n", 0},
        {Charset::kUtf8,   Charset::kSjis,   sj("本文です\r\n"), "件名ＡＢ\n本文です\n", 0},
        {Charset::kLatin1, Charset::kSjis,   sj("abc\r\n"), "??AB\nabc\n", 4},
        {Charset::kUtf8,   Charset::kUtf8,   "Grüße 😀\xFF\r\n", "件名ＡＢ\nGrüße 😀\xFF\n", 0},
        {Charset::kLatin1, Charset::kUtf8,   "Grüße 表\r\n", "??AB\n\x47\x72\xFC\xDF\x65 ?\n", 5},
        {Charset::kSjis,   Charset::kUtf8,   "Grüße 😀\r\n", subject + "\n" + sj("Grusse 〓") + "\n", 3},
        {Charset::kUtf8,   Charset::kLatin1, "Gr\xFC\xDF" "e\r\n", "件名ＡＢ\nGrüße\n", 0},
        {Charset::kAuto,   Charset::kSjis,   sj("本文\r\n"), subject + "\n" + sj("本文") + "\n", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(charset_name(c.partner)) + " from " + charset_name(c.stored));
        link = testing::ScriptedLink();
        link.set = c.partner;
        fx.sink.notices.clear();
        fx.sink.logs.clear();
        const unsigned n = pending_in(c.stored, subject, c.body);
        const unsigned m = record(n).message_number;
        link.line("OK");
        link.line(">");
        ASSERT_EQ(fwd().send_message(n), SessionResult::kDone);
        EXPECT_EQ(link.sent, "SP QQ1ABC @ QQ2BBS < QQ0AAA \n" + c.wire + "\x1a\n");
        std::size_t told = 0;
        for (const auto& e : fx.sink.notices)
            told += e.text.find(sj("置き換えて送りました")) != std::string::npos;
        EXPECT_EQ(told, c.unheld ? 1u : 0u);
        const std::string line = "QQ2BBS: message " + std::to_string(m) + " went with " +
                                 std::to_string(c.unheld) + " characters " +
                                 charset_name(c.partner) + " cannot hold replaced";
        EXPECT_EQ(fx.sink.logged("ERR", line.c_str()), c.unheld != 0);
    }
}

// Each case differs in whether the body goes out, but all end with the same marks: forwarded set
// and waiting cleared.
TEST_F(ForwarderTest, AnswersAndTheirMarks) {
    struct Case {
        const char* answer;
        bool sent_body;
    };
    // anything but N/n accepts; a refusal still counts as forwarded
    const Case cases[] = {{"OK 1", true}, {"Yes", true}, {"NO", false}, {"no thanks", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        unsigned n = pending('B', "ALL", "JPN");
        // The link is shared by all cases, so the text of the one before has to go, or its subject
        // would be found again.
        link.sent.clear();
        link.line(c.answer);
        link.line(">");
        ASSERT_EQ(fwd().send_message(n), SessionResult::kDone);
        EXPECT_EQ(link.sent.find("subject of ALL\n") != std::string::npos, c.sent_body);
        EXPECT_EQ(record(n).status & (store::kStatusWaiting | store::kStatusForwarded),
                  store::kStatusForwarded);
    }
}

TEST_F(ForwarderTest, SenderRouteLineAndKillRules) {
    // to a W0RLI BBS the own callsign is not named; another station's message
    // carries our route line; a personal message is killed with @KILL-AFTER-FWD
    fx.cfg.kill_after_fwd = 1;
    state.bbs_type = kBbsTypeW0rli;
    unsigned own = pending('P', "QQ1ABC", "QQ2BBS");
    unsigned other = pending('B', "ALL", "JPN", "", "x\r\n", "QQ5XYZ");
    // Each message takes two lines from the script: the answer to the offer, then the prompt.
    for (int i = 0; i < 2; ++i) {
        link.line("OK");
        link.line(">");
    }
    ASSERT_EQ(fwd().send_message(own), SessionResult::kDone);
    ASSERT_EQ(fwd().send_message(other), SessionResult::kDone);
    unsigned m = record(other).message_number;
    // An empty BID leaves the blank before the line end. The first message lacks the sender and
    // the route line, the second has both.
    EXPECT_EQ(link.sent,
              "SP QQ1ABC @ QQ2BBS \nsubject of QQ1ABC\nline one\nline two\n\x1a\n"
              "SB ALL @ JPN < QQ5XYZ \nsubject of ALL\nR:970106/1234Z @:QQ0AAA #:" +
                  std::to_string(m) + "\nx\n\x1a\n");
    // Both were sent under the same setting, but only the personal message is killed; the bulletin
    // is just forwarded.
    EXPECT_EQ(record(own).status, store::kStatusForwarded | store::kStatusKilled);
    EXPECT_EQ(record(other).status, store::kStatusForwarded);
}

// HOME's slot has the plus flag and QQ3CCC still waits for the message. One send to HOME settles
// both: nothing is pending, and QQ3CCC's slot shows forwarded instead of to-forward.
TEST_F(ForwarderTest, PlusPartnerEndsForwardingToAll) {
    unsigned n = pending('B', "ALL", "JPN");
    store::IndexRecord r = record(n);
    slot_set(r, "HOME", store::kSlotPlus);
    slot_set(r, "QQ3CCC", store::kSlotToForward);
    fx.index->record_write(n, r);
    link.line("OK");
    link.line(">");
    ASSERT_EQ(fwd().send_message(n), SessionResult::kDone);
    r = record(n);
    EXPECT_EQ(slot_pending_count(r), 0u);
    EXPECT_EQ(slot_flags(r, "QQ3CCC"), store::kSlotForwarded);
    EXPECT_EQ(r.status, store::kStatusForwarded);
}

// Covers both places where a send can break: before the answer to the offer, and after the body
// while waiting for the prompt. Neither may mark the message.
TEST_F(ForwarderTest, LinkLostLeavesTheMessagePending) {
    unsigned n = pending('B', "ALL", "JPN");
    link.lost();
    EXPECT_EQ(fwd().send_message(n), SessionResult::kFailed);
    unsigned m = pending('B', "ALL", "JPN");
    // The first failure dropped the link, so the flag is reset for the second attempt.
    link.dropped = false;
    link.line("OK");  // no prompt follows
    EXPECT_EQ(fwd().send_message(m), SessionResult::kFailed);
    for (unsigned k : {n, m}) EXPECT_EQ(record(k).status, store::kStatusWaiting);
}

TEST_F(ForwarderTest, SendUpStopsAtTheUploadLimit) {
    fx.cfg.upload_limit_time = 1800;
    for (int i = 0; i < 4; ++i) {
        pending('B', "ALL", "JPN");
        link.line("OK");
        link.line(">");
    }
    // Two reads a message, for the answer and the prompt, move the clock on by 2 x 500 s.
    link.on_read = [&] { fx.clock.advance_s(500); };  // 1000 s per message
    EXPECT_EQ(fwd().send_up(), SessionResult::kDone);
    // started at 0: sends at 0, 1000; the third starts at 2000 > 1800
    EXPECT_EQ(fx.env->block().fwd_message, 2);
    // The number shown is that of the whole list, taken before the limit is applied, though only
    // two are sent.
    EXPECT_TRUE(view.saw(sj("4 個のメッセージ転送します")));
    EXPECT_EQ(view.titles.front(), sj("転送中 [1/4] {F6FBB}"));
}

// The link has to be dropped after success as well, not only after a failed send.
TEST_F(ForwarderTest, AnswerToFPromptSendsAllAndDrops) {
    unsigned a = pending('B', "ALL", "JPN");
    unsigned b = pending('P', "QQ1ABC", "QQ2BBS");
    for (int i = 0; i < 2; ++i) {
        link.line("OK");
        link.line(">");
    }
    EXPECT_EQ(fwd().reverse_forward_answer(), SessionResult::kDone);
    EXPECT_TRUE(link.dropped);
    EXPECT_EQ(record(a).status, store::kStatusForwarded);
    EXPECT_EQ(record(b).status, store::kStatusForwarded);
}

// Receiving. The partner is HOME unless a test makes it a mailbox user.
class ReceiveTest : public ForwarderTest {
  protected:
    // Partner mode makes the receiver silent apart from its answers. The log goes into the
    // fixture's directory, where a test can read it back.
    void SetUp() override {
        state.partner_mode = true;
        fx.cfg.entrycmd_logfile = fx.dir.file("ENTRYCMD.LOG");
    }
    // Records count from 1, so the count is also the position of the newest one.
    store::IndexRecord last() { return record(fx.index->count()); }
};

// Follows one bulletin all the way from the entry command to the index, the body file, the BID
// table, the handoff and the log. The command is in lower case to show that the fields are stored
// in capitals while the log keeps the line as received.
TEST_F(ReceiveTest, AcceptsStoresAndLogs) {
    unsigned next = fx.env->block().next_message_number;
    link.line("subject line");
    link.line("R:970106/1200Z @:QQ5XYZ #:4711");
    link.line("R:970106/1100Z @:QQ6XYZ #:815");
    link.line("body text");
    link.line("R: not a route line any more");
    link.line("/EX");
    EXPECT_EQ(fwd().receive_entry("sb all @ jpn < qq1abc $qq1abc01.001"), SessionResult::kDone);
    EXPECT_EQ(link.sent, "OK " + std::to_string(next) + "\n");  // silent: no prompts
    store::IndexRecord r = last();
    EXPECT_EQ(r.message_number, next);
    EXPECT_EQ(r.type, 'B');
    EXPECT_EQ(field_get(r.to), "ALL");
    EXPECT_EQ(field_get(r.to_bbs), "JPN");
    EXPECT_EQ(field_get(r.from), "QQ1ABC");
    EXPECT_EQ(field_get(r.subject), "subject line");
    EXPECT_EQ(r.origin_number, 815);  // the last route line wins
    // Three lines start with "R:", but the third follows body text and so is not handed to the
    // parser. It is still in the stored body.
    EXPECT_EQ(route_lines.lines.size(), 2u);
    EXPECT_EQ(body(next),
              "R:970106/1200Z @:QQ5XYZ #:4711\r\nR:970106/1100Z @:QQ6XYZ #:815\r\n"
              "body text\r\nR: not a route line any more\r\n");
    EXPECT_EQ(r.size, body(next).size());
    // from HOME: never pending for it, although the distribution names it
    EXPECT_EQ(slot_flags(r, "HOME"), store::kSlotReceivedFrom | store::kSlotToForward);
    EXPECT_EQ(r.status & store::kStatusKilled, 0);
    EXPECT_TRUE(bids->bid_known("QQ1ABC01.001"));
    EXPECT_EQ(handoff.stored, std::vector<unsigned>{next});
    std::string log = fx.dir.read("ENTRYCMD.LOG");
    EXPECT_EQ(log, "852541200 sb all @ jpn < qq1abc $qq1abc01.001\r\n");
}

// A message from a partner in another set is stored as it came with that set
// on its record, its subject in Shift-JIS for the index; sent on to a
// partner in the same set it goes byte for byte.
TEST_F(ReceiveTest, StoredInTheSetItCameInAndPassedOnUnchanged) {
    const std::string utf8 = "Grüße 😀 表\xFF";
    // clang-format off
    struct { Charset partner; std::string subject, text; Charset stored; std::string indexed; } cases[] = {
        {Charset::kUtf8,   "件名 ü", utf8,             Charset::kUtf8,   sj("件名 u")},
        {Charset::kAuto,   "件名",   "Grüße 表",       Charset::kUtf8,   sj("件名")},
        {Charset::kAuto,   sj("件名"), sj("本文"),     Charset::kSjis,   sj("件名")},
        {Charset::kLatin1, "caf\xE9", "caf\xE9",       Charset::kLatin1, "cafe"},
        {Charset::kSjis,   sj("件名"), "caf\xE9",      Charset::kSjis,   sj("件名")},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(charset_name(c.partner) + (" " + c.text));
        link = testing::ScriptedLink();
        link.set = c.partner;
        link.line(c.subject);
        link.line(c.text);
        link.line("/EX");
        ASSERT_EQ(fwd().receive_entry("SB ALL @ JPN"), SessionResult::kDone);
        store::IndexRecord r = last();
        EXPECT_EQ(body(r.message_number), c.text + "\r\n");
        EXPECT_EQ(store::record_charset(r), c.stored);
        EXPECT_EQ(field_get(r.subject), c.indexed);

        link = testing::ScriptedLink();
        link.set = c.stored;
        link.line("OK");
        link.line(">");
        ASSERT_EQ(fwd().send_message(r.record_number), SessionResult::kDone);
        EXPECT_NE(link.sent.find("\n" + c.text + "\n\x1a\n"), std::string::npos) << link.sent;
    }
}

// A refusal is a normal outcome: the result is kDone, the partner gets the one answer line, and no
// record is added. The lower-case "$known01" also shows that case does not matter when BIDs are
// compared.
TEST_F(ReceiveTest, RefusalsAreAnsweredAndTheDialogueGoesOn) {
    fx.bid->bid_record("KNOWN01");
    fx.cfg.rcv_choice = 1;
    struct Case {
        const char* line;
        bool accept;
        const char* answer;
    };
    const Case cases[] = {
        {"SX QQ1ABC", true, "No - Illegal entry command\n"},
        {"SB ALL @ JPN < QQ1ABC $known01", true, "No - Have it already\n"},
        {"SB ALL @ JPN < QQ1ABC $NEW01", false, "No - Rejection of receive\n"},
    };
    unsigned count = fx.index->count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        link.sent.clear();
        choice.accept = c.accept;
        EXPECT_EQ(fwd().receive_entry(c.line), SessionResult::kDone);
        EXPECT_EQ(link.sent, c.answer);
        // The log holds the answer without its line end. The prefix "ZABU > QQ2BBS : " has 16
        // characters, so keeping the answer's length plus 15 cuts off just the final line feed.
        EXPECT_TRUE(fx.sink.logged("TX ", (std::string("ZABU > QQ2BBS : ") + c.answer)
                                              .substr(0, std::strlen(c.answer) + 15)
                                              .c_str()));
    }
    EXPECT_EQ(fx.index->count(), count);
    // the choice applies to bulletins only
    choice.accept = false;
    // The choice still says no, yet a personal message gets its OK, as the choice is not asked
    // about it.
    link.sent.clear();
    link.line("s");
    link.line("/EX");
    EXPECT_EQ(fwd().receive_entry("SP QQ0AAA < QQ1ABC"), SessionResult::kDone);
    EXPECT_EQ(link.sent.rfind("OK ", 0), 0u);
}

// Text before the Ctrl-Z on the same line is lost along with it, so only "first" is stored.
TEST_F(ReceiveTest, CtrlZLineEndsTheBodyAndIsNotStored) {
    link.line("s");
    link.line("first");
    link.line("73 de QQ1ABC\x1a");
    link.line("never read");
    EXPECT_EQ(fwd().receive_entry("S  QQ0AAA"), SessionResult::kDone);
    EXPECT_EQ(body(last().message_number), "first\r\n");
    EXPECT_EQ(field_get(last().from), "QQ2BBS");  // no sender named: the linked station
    // One step is left over, which shows that reading stopped at the Ctrl-Z line.
    EXPECT_EQ(link.steps.size(), 1u);
}

// Three breaks at different points. One during the subject leaves no record, while one in the body
// leaves a killed record, whether the partner timed out or the link went.
TEST_F(ReceiveTest, FailuresDropTheLinkAndStoreKilled) {
    // time-out during the subject: nothing stored
    unsigned count = fx.index->count();
    link.timeout();
    EXPECT_EQ(fwd().receive_entry("SB ALL @ JPN $B1"), SessionResult::kFailed);
    EXPECT_TRUE(link.dropped);
    // Skips the "OK" line, whose message number varies. Nothing else comes before the time-out
    // notice, as partner mode sends no "Subject:" prompt.
    EXPECT_EQ(link.sent.substr(link.sent.find('\n') + 1), "*** TIME OUT\n");
    EXPECT_EQ(fx.index->count(), count);

    // time-out in the body: what came is kept, killed, BID not recorded
    link = testing::ScriptedLink();
    link.line("subject");
    link.line("half a message");
    link.timeout();
    EXPECT_EQ(fwd().receive_entry("SB ALL @ JPN $B2"), SessionResult::kFailed);
    EXPECT_TRUE(link.dropped);
    EXPECT_NE(link.sent.find("*** TimeOut\n"), std::string::npos);
    // The body arrived only in part, so the record is there with what came, but neither the BID
    // table nor the handoff may learn of it.
    store::IndexRecord r = last();
    EXPECT_EQ(r.status & store::kStatusKilled, store::kStatusKilled);
    EXPECT_EQ(body(r.message_number), "half a message\r\n");
    EXPECT_FALSE(bids->bid_known("B2"));
    EXPECT_TRUE(handoff.stored.empty());

    // the link going in the body: killed as well
    link = testing::ScriptedLink();
    link.line("subject");
    link.lost();
    EXPECT_EQ(fwd().receive_entry("SB ALL @ JPN $B3"), SessionResult::kFailed);
    EXPECT_EQ(last().status & store::kStatusKilled, store::kStatusKilled);
}

// A body that never ends fails at 1 MiB, or at 64 times the size an FBB
// proposal stated when that is more: killed, the link dropped, the rest
// never read.
TEST_F(ReceiveTest, ABodyPastItsBoundFailsAndDropsTheLink) {
    struct Case {
        unsigned stated;  // the record's size before the body: the proposal's
        unsigned lines;   // of 1000 bytes and the line end, then /EX
        bool whole;
    };
    const Case cases[] = {
        {0, 1040, true},      // 1,060,800 bytes: under 1 MiB
        {0, 1100, false},     // W0RLI states nothing: 1 MiB
        {100, 1100, false},   // 64 x 100 is below the floor
        {20000, 1100, true},  // 64 x 20000 = 1,280,000
        {20000, 1300, false},
    };
    const std::string text(1000, 'x');
    int k = 0;
    for (const Case& c : cases) {
        const std::string bid = "BOUND" + std::to_string(++k);
        SCOPED_TRACE(std::to_string(c.stated) + " " + std::to_string(c.lines));
        link = testing::ScriptedLink();
        link.line("subject");
        for (unsigned i = 0; i < c.lines; ++i) link.line(text);
        link.line("/EX");
        store::IndexRecord r = fwd().record_fresh();
        r.size = static_cast<std::uint16_t>(c.stated);
        store::field_set(r.bid, bid);
        EXPECT_EQ(fwd().receive_message(r), c.whole);
        EXPECT_EQ(link.dropped, !c.whole);
        const store::IndexRecord got = last();
        EXPECT_EQ(got.message_number, r.message_number);
        EXPECT_EQ((got.status & store::kStatusKilled) != 0, !c.whole);
        const std::uint64_t size =
            std::filesystem::file_size(fx.index->body_path(r.message_number));
        if (c.whole)
            EXPECT_EQ(size, c.lines * 1002ull);
        else
            EXPECT_LE(size, std::max<std::uint64_t>(1u << 20, c.stated * 64ull));
        EXPECT_EQ(bids->bid_known(bid), c.whole);
    }
}

// The hold rule is given the session's partner mode, since no test here calls set_program_called.
// Mode 5 shows it: bits 1 and 4 cover personal mail, so a user's "SP" is held, but a partner's is
// not, because bit 2 is missing.
TEST_F(ReceiveTest, HoldRuleSeesThePartnerMode) {
    struct Case {
        unsigned hold_mode;
        bool partner;
        const char* line;
        bool held;
    };
    // bit 1 holds bulletins, bit 2 extends it to partners, bit 4 to personal
    // mail
    const Case cases[] = {
        {7, true, "SB ALL @ JPN", true},   {7, true, "SP QQ0AAA", true},
        {1, true, "SB ALL @ JPN", false},  {3, true, "SB ALL @ JPN", true},
        {5, true, "SP QQ0AAA", false},     {5, false, "SP QQ0AAA", true},
        {1, false, "SB ALL @ JPN", true},  {1, false, "SP QQ0AAA", false},
        {0, false, "SB ALL @ JPN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hold_mode) + " " + c.line);
        fx.cfg.hold_mode = static_cast<std::uint16_t>(c.hold_mode);
        state.partner_mode = c.partner;
        // A new link for each case, so that no steps or dropped state remain from the one before.
        link = testing::ScriptedLink();
        link.line("s");
        // The end mark comes straight after the subject, so the body is empty; a message without
        // text is stored all the same.
        link.line("/EX");
        ASSERT_EQ(fwd().receive_entry(c.line), SessionResult::kDone);
        EXPECT_EQ((last().status & store::kStatusHeld) != 0, c.held);
    }
}

// The user's side of the dialogue: prompts for subject and text, which a partner does not get, and
// a BID for a bulletin that came without one.
TEST_F(ReceiveTest, MailboxUserGetsPromptsHeaderAndABid) {
    state.partner_mode = false;
    state.plain_user = true;
    unsigned next = fx.env->block().next_message_number;
    link.line("hello");
    link.line("text");
    link.line("/EX");
    EXPECT_EQ(fwd().receive_entry("SB ALL @ JPN"), SessionResult::kDone);
    EXPECT_EQ(link.sent, "OK " + std::to_string(next) + "\nSubject:\nMessage: [/EX]:EOF\n");
    store::IndexRecord r = last();
    EXPECT_EQ(field_get(r.bid), store::bid_make("QQ0AAA", next));
    // The header lines and one empty line are written before the first line of the user's text is
    // read.
    EXPECT_EQ(body(next), "Posted by a mailbox user\r\n\r\ntext\r\n");
    EXPECT_EQ(handoff.accepted, std::vector<unsigned>{next});
}

// Receiving onto an in-memory disk that fills up.
class FullDiskReceive : public ::testing::Test,
                        protected platform::FakeDiskHolder,
                        public testing::ForwardFixture {
  protected:
    FullDiskReceive() : ForwardFixture(disk) { state.partner_mode = true; }
    // A message received while the disk fails as the test armed it.
    void receive_on_a_failing_disk() {
        const unsigned before = fx.index->count();
        const std::string body = fx.index->body_path(fx.env->block().next_message_number);
        link.line("subject line");
        link.line("first line of the body");
        link.line("second line of the body");
        link.line("/EX");
        try {
            Forwarder(*services, link, state).receive_entry("sb all @ jpn < qq1abc $qq1abc01.001");
            ADD_FAILURE() << "the dialogue went on past the full disk";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, 10);
        }
        EXPECT_NE(link.sent.find("*** DISKFULL\n"), std::string::npos);
        EXPECT_EQ(link.pauses, 1);
        EXPECT_EQ(fx.fatal.last_errno, ENOSPC);
        EXPECT_EQ(frame::fatal_file_path(), body);
        EXPECT_FALSE(disk.exists(body));
        disk.capacity_set(std::uint64_t{1} << 30);
        disk.faults_clear();
        fx.open();
        EXPECT_EQ(fx.index->count(), before);
    }
};

// The disk fills up in the body (or the body cannot be synced at its end):
// the partner hears "*** DISKFULL", the run ends with fatal 10 naming the
// body, the part written is gone and no record is stored; what was stored
// before is intact.
TEST_F(FullDiskReceive, ThePartnerIsToldAndNothingHalfIsStored) {
    link.on_read = [&] {
        if (link.steps.size() == 2) disk.capacity_set(disk.used() + 10);
    };
    receive_on_a_failing_disk();
}

TEST_F(FullDiskReceive, AFailedSyncOfTheBodyEndsTheRunTheSameWay) {
    const unsigned next = fx.env->block().next_message_number;
    disk.fault_add({platform::FakeFileSystem::Op::kSync, fx.index->body_path(next), ENOSPC});
    receive_on_a_failing_disk();
}

}  // namespace
}  // namespace zabu::forward

namespace zabu::forward {
namespace {

// Sending from an in-memory disk whose reads fail.
class BadBodySend : public ::testing::Test,
                    protected platform::FakeDiskHolder,
                    public testing::ForwardFixture {
  protected:
    BadBodySend() : ForwardFixture(disk) {}
};

// A body that cannot be read is never offered, let alone sent in part: it
// stays pending for the next session and the send-up goes on with the next.
TEST_F(BadBodySend, AnUnreadableBodyWaitsAndTheOthersGo) {
    using Op = platform::FakeFileSystem::Op;
    for (Op op : {Op::kRead, Op::kShortRead, Op::kOpen}) {
        SCOPED_TRACE(static_cast<int>(op));
        disk.faults_clear();
        link.sent.clear();
        fx.sink.notices.clear();
        unsigned a = pending('B', "ALL", "JPN", "", "body a\r\n");
        unsigned b = pending('B', "ALL", "JPN", "", "body b\r\n");
        unsigned c = pending('B', "ALL", "JPN", "", "body c\r\n");
        disk.fault_add({op, fx.index->body_path(record(b).message_number)});
        for (int i = 0; i < 2; ++i) {
            link.line("OK");
            link.line(">");
        }
        EXPECT_EQ(Forwarder(*services, link, state).send_up(), SessionResult::kDone);
        EXPECT_NE(link.sent.find("body a\n"), std::string::npos);
        EXPECT_NE(link.sent.find("body c\n"), std::string::npos);
        EXPECT_EQ(link.sent.find("body b"), std::string::npos);
        EXPECT_EQ(std::count(link.sent.begin(), link.sent.end(), '\x1a'), 2);
        for (unsigned n : {a, c}) EXPECT_EQ(record(n).status, store::kStatusForwarded);
        EXPECT_EQ(record(b).status, store::kStatusWaiting);
        EXPECT_EQ(slot_flags(record(b), "HOME"), store::kSlotToForward);
        EXPECT_TRUE(fx.sink.noticed("が読めません"));
        EXPECT_TRUE(fx.sink.logged("ERR", "cannot be read"));
        // The next session sends it once it reads again.
        disk.faults_clear();
        link.sent.clear();
        link.line("OK");
        link.line(">");
        EXPECT_EQ(Forwarder(*services, link, state).send_up(), SessionResult::kDone);
        EXPECT_NE(link.sent.find("body b\n"), std::string::npos);
    }
}

// A missing body is offered and sent empty, and counts as forwarded.
TEST_F(BadBodySend, AMissingBodyIsShownAndSentEmpty) {
    unsigned n = pending('B', "ALL", "JPN");
    disk.remove(fx.index->body_path(record(n).message_number));
    link.line("OK");
    link.line(">");
    EXPECT_EQ(Forwarder(*services, link, state).send_message(n), SessionResult::kDone);
    EXPECT_EQ(link.sent.substr(link.sent.find('\n') + 1), "subject of ALL\n\x1a\n");
    EXPECT_EQ(record(n).status, store::kStatusForwarded);
    EXPECT_FALSE(fx.sink.logged("ERR", "cannot be read"));
}

}  // namespace
}  // namespace zabu::forward
