// The batch dialogue against a scripted partner, as master and as slave.
#include "forward/fbb.h"

#include <gtest/gtest.h>

#include "forward/testing/forward_fixture.h"
#include "platform/fake/fake_file_system.h"

namespace zabu::forward {
namespace {

using store::field_get;

unsigned count_of(const std::string& text, const std::string& what) {
    unsigned n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

class FbbTest : public ::testing::Test, public testing::ForwardFixture {
  protected:
    FbbDialogue dialogue() { return FbbDialogue(*services, link, state); }
    bool still_pending(unsigned n) { return slot_pending(slot_flags(record(n), "HOME")); }
};

TEST(FbbProposal, LineAndParse) {
    store::IndexRecord r;
    r.type = 'P';
    store::field_set(r.from, "QQ0AAA");
    store::field_set(r.to_bbs, "QQ2BBS");
    store::field_set(r.route, "#12.JNET1.JPN.AS");
    store::field_set(r.to, "QQ1ABC");
    r.message_number = 123;
    r.size = 456;
    EXPECT_EQ(fbb_proposal(r, "QQ0AAA"),
              "FB P QQ0AAA QQ2BBS.#12.JNET1.JPN.AS QQ1ABC QQ0AAA_123 456\n");
    store::field_set(r.route, "");
    store::field_set(r.bid, "QQ0AAA01.234");
    EXPECT_EQ(fbb_proposal(r, "QQ0AAA"), "FB P QQ0AAA QQ2BBS QQ1ABC QQ0AAA01.234 456\n");

    struct Case {
        const char* line;
        bool ok;
    };
    const Case cases[] = {
        {"FB B qq5xyz JPN.AS ALL qq5xyz_9 1200", true},
        {"FB B QQ5XYZ JPN ALL QQ5XYZ_9", false},         // six fields
        {"FB B QQ5XYZ JPN ALL QQ5XYZ_9 1200 X", false},  // eight
        {"FB", false},
    };
    for (const Case& c : cases) {
        store::IndexRecord p;
        EXPECT_EQ(fbb_proposal_parse(c.line, p), c.ok) << c.line;
    }
    store::IndexRecord p;
    ASSERT_TRUE(fbb_proposal_parse("FB B qq5xyz JPN.AS ALLJAPAN qq5xyz_9 1200", p));
    EXPECT_EQ(field_get(p.from), "qq5xyz");  // taken as sent
    EXPECT_EQ(field_get(p.to_bbs), "JPN");
    EXPECT_EQ(field_get(p.route), "AS");
    EXPECT_EQ(field_get(p.to), "ALLJAP");  // cut to the field
    EXPECT_EQ(field_get(p.bid), "qq5xyz_9");
    EXPECT_EQ(p.size, 1200);
}

TEST_F(FbbTest, BothSidesEmpty) {
    link.line("FF");
    dialogue().run(true);
    EXPECT_EQ(link.sent, "FF\nFQ\n");
    EXPECT_TRUE(link.dropped);
    EXPECT_EQ(link.pauses, 1);
    EXPECT_TRUE(state.partner_mode);
}

TEST_F(FbbTest, SevenPendingGoFiveThenTwo) {
    std::vector<unsigned> recs;
    for (int i = 0; i < 7; ++i) recs.push_back(pending('B', "ALL", "JPN"));
    link.line("FS +++++");
    link.line("FF");  // the partner has nothing: our block is committed
    link.line("FS ++");
    link.line("FF");
    dialogue().run(true);
    const std::string& s = link.sent;
    auto second = s.find("FB", s.find("F>\n"));
    EXPECT_EQ(count_of(s.substr(0, second), "FB B "), 5u);
    EXPECT_EQ(count_of(s.substr(second), "FB B "), 2u);
    EXPECT_EQ(count_of(s, "\x1a\n"), 7u);
    EXPECT_EQ(s.substr(s.size() - 3), "FQ\n");
    for (unsigned n : recs) EXPECT_EQ(record(n).status, store::kStatusForwarded) << n;
    EXPECT_EQ(fx.env->block().fwd_message, 7);
}

// The size a proposal states is that of the body the partner then gets:
// converted for a partner in another set, the stored one otherwise.
TEST_F(FbbTest, ProposedSizeIsTheSizeSent) {
    // clang-format off
    struct { Charset partner, stored; std::string body, sent; } cases[] = {
        {Charset::kSjis, Charset::kSjis, sj("本文です\r\n"), sj("本文です\r\n")},
        {Charset::kUtf8, Charset::kSjis, sj("本文です\r\n"), "本文です\r\n"},
        {Charset::kUtf8, Charset::kUtf8, "Grüße \xFF\r\n", "Grüße \xFF\r\n"},
        {Charset::kSjis, Charset::kUtf8, "Grüße 表\r\nb\r\n", sj("Grusse 表\r\nb\r\n")},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(charset_name(c.partner)) + " from " + charset_name(c.stored));
        link = testing::ScriptedLink();
        link.set = c.partner;
        const unsigned n = pending_in(c.stored, "s", c.body);
        const unsigned m = record(n).message_number;
        link.line("FS +");
        link.line("FF");
        dialogue().run(true);
        std::string lines = c.sent;
        for (std::size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
        EXPECT_EQ(link.sent.substr(0, link.sent.find("F>\n")),
                  "FB P QQ0AAA QQ2BBS QQ1ABC QQ0AAA_" + std::to_string(m) + " " +
                      std::to_string(c.sent.size()) + "\n");
        EXPECT_NE(link.sent.find("s\n" + lines + "\x1a\n"), std::string::npos);
        EXPECT_EQ(record(n).status, store::kStatusForwarded);
    }
}

TEST_F(FbbTest, StatusMarksAreWrittenAtThePartnersNextTurn) {
    unsigned a = pending('B', "ALL", "JPN");
    unsigned b = pending('B', "ALL", "JPN");
    unsigned c = pending('B', "ALL", "JPN");
    link.line("FS +-=");
    link.lost();  // the link goes right after the block
    dialogue().run(true);
    // only the '+' message went, but nothing is marked yet
    EXPECT_EQ(count_of(link.sent, "\x1a\n"), 1u);
    EXPECT_NE(link.sent.find("subject of ALL\nline one\n"), std::string::npos);
    for (unsigned n : {a, b, c}) EXPECT_TRUE(still_pending(n));

    link = testing::ScriptedLink();
    link.line("FS +-=");
    link.line("FF");
    link.line("FS +");  // the '=' one is proposed again
    link.line("FF");
    dialogue().run(true);
    EXPECT_EQ(record(a).status, store::kStatusForwarded);
    EXPECT_EQ(record(b).status, store::kStatusForwarded);
    EXPECT_EQ(record(c).status, store::kStatusForwarded);
    // '-' counts as forwarded without counting in FWD-message
    EXPECT_EQ(fx.env->block().fwd_message, 2);
}

TEST_F(FbbTest, MissingOrShortStatusCountsAsNotNow) {
    unsigned a = pending('B', "ALL", "JPN");
    unsigned b = pending('B', "ALL", "JPN");
    link.line("FS +");  // short: the second is '='
    link.line("FF");
    link.line("garbage");  // no status line: all '='
    link.line("FF");
    dialogue().run(true);
    EXPECT_EQ(record(a).status, store::kStatusForwarded);
    EXPECT_TRUE(still_pending(b));
    EXPECT_EQ(count_of(link.sent, "\x1a\n"), 1u);
}

TEST_F(FbbTest, SlaveAnswersProposalsAndStoresTheAcceptedOnes) {
    fx.bid->bid_record("QQ5XYZ_1");
    unsigned next = fx.env->block().next_message_number;
    link.line("FB B QQ5XYZ JPN ALL QQ5XYZ_1 100");        // known: '-'
    link.line("FB B QQ5XYZ JPN ALL");                     // unparsable: '='
    link.line("FB P QQ5XYZ QQ0AAA QQ0AAA QQ5XYZ_2 100");  // '+'
    link.line("FB B QQ5XYZ JPN.AS ALL QQ5XYZ_3 100");     // '+'
    link.line("FB B QQ5XYZ JPN ALL QQ5XYZ_3 100");        // the same ID again: '-'
    link.line("FB B QQ5XYZ JPN ALL QQ5XYZ_4 100");        // a sixth: '='
    link.line("F>");
    link.line("personal subject");
    link.line("R:970106/1200Z @:QQ5XYZ #:42");
    link.line("hi");
    link.line("\x1a");
    link.line("bulletin subject");
    link.line("text");
    link.line("/EX");
    link.line("FQ");
    FbbDialogue d = dialogue();
    d.run(false);
    EXPECT_EQ(link.sent, "FS -=++-=\nFF\n");  // then our turn: nothing
    EXPECT_TRUE(fx.sink.logged("ERR", "FBB Protocol Error"));
    ASSERT_EQ(fx.index->count(), 2u);
    store::IndexRecord p = record(1), b = record(2);
    EXPECT_EQ(p.message_number, next);
    EXPECT_EQ(b.message_number, next + 1);
    EXPECT_EQ(p.type, 'P');
    EXPECT_EQ(p.status & store::kStatusUnread, store::kStatusUnread);
    EXPECT_EQ(field_get(p.subject), "personal subject");
    EXPECT_EQ(p.origin_number, 42);
    EXPECT_EQ(body(next), "R:970106/1200Z @:QQ5XYZ #:42\r\nhi\r\n");
    EXPECT_EQ(field_get(b.route), "AS");
    EXPECT_EQ(slot_flags(b, "HOME") & store::kSlotReceivedFrom, store::kSlotReceivedFrom);
    EXPECT_TRUE(bids->bid_known("QQ5XYZ_3"));
    EXPECT_TRUE(link.dropped);  // after the partner's FQ, with the pause before it
    EXPECT_EQ(link.pauses, 1);
}

// A partner that goes quiet at any point of the dialogue, on either side,
// is told and the link dropped, so the port is free again; nothing it only
// proposed is stored.
TEST_F(FbbTest, SilentPartnerEndsTheDialogueAndTheLink) {
    struct Case {
        const char* name;
        bool master_first;
        std::vector<const char*> before;  // lines before the silence
    } cases[] = {
        {"slave, nothing at all", false, {}},
        {"slave, within a block", false, {"FB B QQ5XYZ JPN ALL QQ5XYZ_7 100"}},
        {"master, no status", true, {}},
        {"master, after its status", true, {"FS +"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        link = testing::ScriptedLink();
        fx.sink.logs.clear();
        if (tc.master_first) pending('B', "ALL", "JPN");
        for (const char* l : tc.before) link.line(l);
        link.timeout();
        link.line("FF");  // never read: the dialogue is over
        const unsigned before = fx.index->count();
        dialogue().run(tc.master_first);
        EXPECT_TRUE(link.dropped);
        EXPECT_NE(link.sent.find("*** TIME OUT\n"), std::string::npos);
        EXPECT_EQ(link.steps.size(), 1u);
        EXPECT_TRUE(fx.sink.logged("ERR", "no answer for 180 seconds"));
        EXPECT_EQ(fx.index->count(), before);
    }
}

TEST_F(FbbTest, BlockChecksumIsCheckedWhenGiven) {
    const std::string p1 = "FB B QQ5XYZ JPN ALL QQ5XYZ_5 100";
    unsigned sum = 0;
    for (char c : p1) sum += static_cast<unsigned char>(c);
    sum += 13;
    EXPECT_EQ(fbb_checksum({p1}), (256 - sum % 256) % 256);

    link.line(p1);
    link.line(string_printf("F> %02X", fbb_checksum({p1})));
    link.line("s");
    link.line("\x1a");
    link.line("FQ");
    dialogue().run(false);
    EXPECT_EQ(fx.index->count(), 1u);

    link = testing::ScriptedLink();
    link.line("FB B QQ5XYZ JPN ALL QQ5XYZ_6 100");
    link.line(string_printf("F> %02X", (fbb_checksum({p1}) + 1) & 0xFF));
    dialogue().run(false);
    EXPECT_TRUE(link.dropped);
    EXPECT_EQ(link.sent, "");
    EXPECT_EQ(fx.index->count(), 1u);
}

TEST_F(FbbTest, MalformedProposalsAreNotNow) {
    link.line("FB B QQ5XYZ JPN " + std::string(5000, 'X') + " 100");  // six fields
    link.line("FB B QQ5XYZ JPN ALL QQ5XYZ_1 100 " + std::string(3000, 'Y'));
    link.line("FB \x01\x02 \x82\xA0 \xFF");
    link.line("F>");
    link.line("FQ");
    dialogue().run(false);
    EXPECT_EQ(link.sent, "FS ===\nFF\n");
    EXPECT_EQ(fx.index->count(), 0u);
}

TEST_F(FbbTest, SlaveLinkLostInABodyStoresItKilled) {
    link.line("FB B QQ5XYZ JPN ALL QQ5XYZ_7 100");
    link.line("F>");
    link.line("subject");
    link.line("half");
    link.lost();
    dialogue().run(false);
    ASSERT_EQ(fx.index->count(), 1u);
    EXPECT_EQ(record(1).status & store::kStatusKilled, store::kStatusKilled);
    EXPECT_FALSE(bids->bid_known("QQ5XYZ_7"));
}

TEST_F(FbbTest, UnexpectedLineEndsTheDialogue) {
    link.line("hello there");
    link.line("FF");
    dialogue().run(false);
    EXPECT_TRUE(link.dropped);
    EXPECT_EQ(link.sent, "");
    EXPECT_EQ(link.steps.size(), 1u);
}

TEST_F(FbbTest, ReceiveChoiceRefusesBulletinsOnly) {
    fx.cfg.rcv_choice = 1;
    choice.accept = false;
    link.line("FB B QQ5XYZ JPN ALL QQ5XYZ_8 100");
    link.line("FB P QQ5XYZ QQ0AAA QQ0AAA QQ5XYZ_9 100");
    link.line("F>");
    link.line("s");
    link.line("/EX");
    link.line("FQ");
    dialogue().run(false);
    EXPECT_EQ(link.sent, "FS -+\nFF\n");
}

}  // namespace
}  // namespace zabu::forward

namespace zabu::forward {
namespace {

class FbbBadBody : public ::testing::Test,
                   protected platform::FakeDiskHolder,
                   public testing::ForwardFixture {
  protected:
    FbbBadBody() : ForwardFixture(disk) {}
};

// A body that cannot be read is not proposed: it waits for the next
// session, and the block goes on with the others.
TEST_F(FbbBadBody, AnUnreadableBodyIsNotProposed) {
    unsigned a = pending('B', "ALL", "JPN", "", "body a\r\n");
    unsigned b = pending('B', "ALL", "JPN", "", "body b\r\n");
    unsigned c = pending('B', "ALL", "JPN", "", "body c\r\n");
    disk.fault_add(
        {platform::FakeFileSystem::Op::kRead, fx.index->body_path(record(b).message_number)});
    link.line("FS ++");
    link.line("FF");
    FbbDialogue(*services, link, state).run(true);
    EXPECT_EQ(count_of(link.sent, "FB B "), 2u);
    EXPECT_EQ(count_of(link.sent, "\x1a\n"), 2u);
    EXPECT_EQ(count_of(link.sent, "body b"), 0u);
    EXPECT_NE(link.sent.find("body c\n"), std::string::npos);
    EXPECT_EQ(record(a).status, store::kStatusForwarded);
    EXPECT_EQ(record(c).status, store::kStatusForwarded);
    EXPECT_TRUE(slot_pending(slot_flags(record(b), "HOME")));
    EXPECT_EQ(link.sent.substr(link.sent.size() - 3), "FQ\n");
}

}  // namespace
}  // namespace zabu::forward
