/*
 * Checks the compose rules by calling them with literal subjects, bodies and records and comparing
 * the exact result. No station, disk or screen is set up, and the tests share nothing, so each can
 * run alone. The bulletin ID test is the exception in style: it changes one record step by step,
 * and each expectation there depends on the changes before it.
 */
#include "ui/screens/compose_rules.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "store/bid_file.h"
#include "store/text_field.h"

namespace zabu::screens {
namespace {

// The cases cover each way through the counter: no prefix, a plain one, a number with and without
// its colon, and words that merely start with "RE". With numbered false an existing count is
// dropped, so "Re3:" falls back to "Re:".
TEST(ReplySubject, FollowsTheMarkerAndCounterRules) {
    struct Case {
        const char* subject;
        bool numbered;
        const char* want;
    } cases[] = {
        {"test", true, "Re: test"},
        {"Re: test", true, "Re2: test"},
        {"Re: test", false, "Re: test"},
        {"Re3: test", true, "Re4: test"},
        {"Re3: test", false, "Re: test"},
        {"[SJ]Re: x", true, "[Sj] Re2: x"},
        {"REPORT", true, "Re: REPORT"},
        {"re;  spaced", true, "Re2: spaced"},
        {"(KANJI)  hello", true, "(Kanji) Re: hello"},
        {"[MSK] Re12 x", true, "[MSK] Re13: x"},
        {"RE", true, "Re: RE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reply_subject(c.subject, c.numbered), c.want) << c.subject;
}

TEST(ReplySubject, IsCutTo78BytesWithoutSplittingACharacter) {
    EXPECT_EQ(reply_subject(std::string(90, 'a'), true).size(), 78u);
    // "Re: " + 37 two-byte characters: the cut falls inside the 38th's pair.
    std::string kanji;
    for (int i = 0; i < 40; ++i) kanji += "\x88\x9f";
    std::string s = reply_subject(kanji, true);
    EXPECT_EQ(s.size(), 78u);
    // The prefix takes 4 bytes and 37 pairs take 74, which makes 78, so the last two bytes kept
    // must be one whole character.
    EXPECT_EQ(s.substr(76), "\x88\x9f");
}

TEST(FollowupSubject, AppendsThePosterOrCutsALongSubject) {
    FollowSubject f = followup_subject("Re: x (QQ1XYZ)", "QQ2ABC", true);
    EXPECT_EQ(f.text, "Re2: x (QQ1XYZ,QQ2ABC)");
    EXPECT_FALSE(f.cut);
    EXPECT_EQ(followup_subject("news", "QQ2ABC", true).text, "Re: news(QQ2ABC)");

    // "Re: " and 70 letters make 74 bytes, over the limit of 69. The cut to 70 leaves the prefix
    // and 66 letters.
    f = followup_subject(std::string(70, 'y'), "QQ2ABC", true);
    EXPECT_TRUE(f.cut);
    EXPECT_EQ(f.text, "Re: " + std::string(66, 'y') + "...)");
    // 69 bytes before appending still gets the poster.
    f = followup_subject(std::string(65, 'y'), "QQ2ABC", true);
    EXPECT_FALSE(f.cut);
    EXPECT_EQ(f.text, "Re: " + std::string(65, 'y') + "(QQ2ABC)");
}

// Reply-To: ranks above both From: and Return-Path:, so the Return-Path: line that comes after it
// changes nothing, and the second Reply-To: loses to the first. To: belongs to the follow-up list
// and is not looked at here.
TEST(AddressCandidate, TheHighestRankWinsAndItsFirstLine) {
    const std::string allow = "_";
    std::string body =
        "R:990101/0000 @:QQ9ZZZ.JPN\r\n"
        "From: qq1xyz@qq2bbs.#tky.jpn\r\n"
        "Reply-To: Taro <QQ3ABC@QQ4BBS.#OSK.JPN>\r\n"
        "Reply-To: QQ5DEF@QQ6BBS\r\n"
        "Return-Path: QQ7GHI@QQ8BBS\r\n"
        "To: QQ0AAA\r\n";
    Address a = address_candidate(body, false, allow);
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.call, "QQ3ABC");
    EXPECT_EQ(a.bbs, "QQ4BBS");
    EXPECT_EQ(a.route, "#OSK.JPN");

    a = address_candidate("From: qq1xyz@qq2bbs.#tky.jpn (Taro)\r\n", false, allow);
    EXPECT_EQ(a.call, "QQ1XYZ");
    EXPECT_EQ(a.bbs, "QQ2BBS");
    EXPECT_EQ(a.route, "#TKY.JPN");

    // Followup-To: outranks To:. A value without '@' gives a call alone, in capitals, and leaves
    // bbs and route empty.
    a = address_candidate("To: QQ0AAA@QQ1BBS\r\nFollowup-To: poster\r\n", true, allow);
    EXPECT_EQ(a.call, "POSTER");
    EXPECT_TRUE(a.bbs.empty());

    EXPECT_FALSE(address_candidate("Subject: hi\r\nR:9From: X@Y\r\n", false, allow).found);
    // Each part keeps six letters, digits or allowed characters at most.
    a = address_candidate("From: QQ1XYZ_LONG@B_B#S\r\n", false, allow);
    EXPECT_EQ(a.call, "QQ1XYZ");
    EXPECT_EQ(a.bbs, "B_B");
}

TEST(ReferenceLines, CollectsTheBlockAndItsContinuations) {
    std::string body =
        "References: <12@QQ1BBS>\r\n"
        "   <13@QQ2BBS>\r\n"
        "Subject: x\r\n"
        "   <99@QQ9BBS>\r\n";
    // The Subject: line closes the block, so the indented reference after it is left out.
    EXPECT_EQ(reference_lines(body), std::string(11, ' ') + " <12@QQ1BBS>\n   <13@QQ2BBS>\n");
    std::string many;
    // Each of these lines adds at least 23 bytes to the result, so 400 of them would come to more
    // than 9000 and the limit must take effect.
    for (int i = 0; i < 400; ++i) many += "Reference: <" + std::to_string(i) + "@QQ1BBS>\r\n";
    EXPECT_LE(reference_lines(many).size(), 4096u);
}

// The header name is matched in capitals too, and the empty line is quoted like any other, leaving
// the mark alone on its line.
TEST(QuoteBody, KeepsQuotedLinesAndArticleLines) {
    EXPECT_EQ(quote_body("hello\r\nIN ARTICLE <1@X> Y writes:\r\nXYZ> old\r\n\r\n", "> "),
              "> hello\nIN ARTICLE <1@X> Y writes:\nXYZ> old\n> \n");
}

TEST(Bid, WhichPostingsGetOne) {
    store::IndexRecord r;
    r.type = 'B';
    store::field_set(r.to, "ALL");
    EXPECT_TRUE(bid_needed(r));  // a bulletin to ALL
    r.type = 'P';
    EXPECT_TRUE(bid_needed(r));  // To fails the callsign test
    store::field_set(r.to, "QQ1XYZ");
    EXPECT_FALSE(bid_needed(r));  // personal mail to one station
    store::field_set(r.slots[0].station, "QQ0AAA");
    // A slot that only tells where the mail came from is not waiting to be forwarded, so it does
    // not count as a partner.
    r.slots[0].state = store::kSlotReceivedFrom;
    store::field_set(r.slots[1].station, "QQ2BBS");
    r.slots[1].state = store::kSlotToForward;
    EXPECT_FALSE(bid_needed(r));  // one partner only
    store::field_set(r.slots[2].station, "QQ3BBS");
    r.slots[2].state = store::kSlotToForward | store::kSlotPlus;
    EXPECT_TRUE(bid_needed(r));  // two partners, not all '+'
    // With the flag on both waiting slots the record needs no ID again.
    r.slots[1].state |= store::kSlotPlus;
    EXPECT_FALSE(bid_needed(r));
    r.type = 'B';
    store::field_set(r.bid, "KEEP");
    EXPECT_FALSE(bid_needed(r));  // one given is kept

    // The message number is written as five digits with a dot before the last three.
    EXPECT_EQ(store::bid_make("QQ1XYZ", 1234), "QQ1XYZ01.234");
    EXPECT_EQ(store::bid_make("QQ1XYZ", 7), "QQ1XYZ00.007");
}

TEST(Series, SubjectsBidsAndForwardTimes) {
    auto parts = series_plan({"d/a.jpg", "d/b.jpg", "d/c.jpg"}, "pics", "", 1000, 3 * 3600);
    ASSERT_EQ(parts.size(), 3u);
    const char* subjects[] = {"pics (1/3)", "pics (2/3)", "pics (3/3)"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parts[i].subject, subjects[i]);
        // The three times are 1000, 11800 and 22600.
        EXPECT_EQ(parts[i].forward_after, 1000 + i * 3 * 3600);
        EXPECT_TRUE(parts[i].bid.empty());
    }
    // The total, not the part's own number, decides the width, so even the first of ten is written
    // with two digits.
    std::vector<std::string> ten(10, "x");
    auto big = series_plan(ten, "s", "STEM", 0, 60);
    EXPECT_EQ(big[0].subject, "s (01/10)");
    EXPECT_EQ(big[9].subject, "s (10/10)");
    EXPECT_EQ(big[9].bid, "STEM10");
    // The file name replaces the whole subject, so no part count is added.
    EXPECT_EQ(series_plan({"dir/name.txt"}, "", "", 0, 0)[0].subject, "name.txt");
}

TEST(Wildcard, OnlyOutsideDoubleByteCharacters) {
    EXPECT_TRUE(has_wildcard("*.TXT"));
    EXPECT_TRUE(has_wildcard("A?.TXT"));
    EXPECT_FALSE(has_wildcard("PLAIN.TXT"));
    EXPECT_FALSE(has_wildcard("\x81\x2a.TXT"));  // 0x2A as a trail byte
}

}  // namespace
}  // namespace zabu::screens
