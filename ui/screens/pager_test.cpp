#include "ui/screens/pager.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/colors.h"
#include "platform/fake/fake_file_system.h"
#include "ui/screens/pager_fixture.h"

namespace zabu::screens {
namespace {

using testing::FakeList;
using testing::ReadingFixture;
namespace k = platform;

std::vector<std::string> display_lines(const std::string& bytes) {
    std::istringstream in(bytes);
    DisplayLines d(in);
    d.load_all();
    return d.lines();
}

std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// n lines "<prefix><i>" with CR LF.
std::string numbered(const std::string& prefix, int n, int from = 0) {
    std::string s;
    for (int i = from; i < from + n; ++i) s += prefix + std::to_string(i) + "\r\n";
    return s;
}

TEST(DisplayLines, SplitsTextLinesIntoPaddedEightyColumnLines) {
    const std::string a100(100, 'a'), a80(80, 'a'), x79(79, 'x');
    const std::string kanji = "\x82\xa0";  // one double-byte character
    // clang-format off
    struct { const char* what; std::string bytes; std::vector<std::string> lines; } cases[] = {
        {"empty file", "", {""}},
        {"CR LF removed, final blank", "abc\r\n", {"abc", ""}},
        {"no line end at the end", "abc", {"abc", ""}},
        {"100 columns", a100 + "\r\n", {a80, std::string(20, 'a'), ""}},
        {"exactly 80 columns", a80 + "\r\nnext\r\n", {a80, "next", ""}},
        {"tab to column 8", "a\tb\r\n", {"a       b", ""}},
        {"tab at column 78", std::string(78, 'x') + "\tb\r\n", {std::string(78, 'x'), "b", ""}},
        {"double-byte character in the last column", x79 + kanji + "\r\n", {x79, kanji, ""}},
        {"double-byte character ending in it", std::string(78, 'x') + kanji + "\r\n",
         {std::string(78, 'x') + kanji, ""}},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> want;
        for (const auto& l : c.lines) want.push_back(padded(l));
        EXPECT_EQ(display_lines(c.bytes), want) << c.what;
    }
}

TEST(DisplayLines, StopsAtTheThousandthLine) {
    std::istringstream big(numbered("line ", 1500));
    DisplayLines d(big);
    d.load_all();
    EXPECT_EQ(d.lines().size(), kPagerLineMax);
    EXPECT_TRUE(d.overflow());
    EXPECT_EQ(d.lines().back(), padded("line 999"));
    // The cut leaves no final blank line: the 1000th line can be scrolled to.
    EXPECT_EQ(d.scroll_limit(), kPagerLineMax + 1);

    std::istringstream fits(numbered("line ", 999));  // and the final blank: 1000
    DisplayLines e(fits);
    e.load_all();
    EXPECT_EQ(e.lines().size(), kPagerLineMax);
    EXPECT_FALSE(e.overflow());
    EXPECT_EQ(e.scroll_limit(), kPagerLineMax);
}

TEST(DisplayLines, FirstShownLineSkipsTheRouteHeaderWhileTheWindowStaysFull) {
    // clang-format off
    struct { const char* what; std::string bytes; std::size_t first; } cases[] = {
        {"22 text lines with an R: line", "R:1\r\n" + numbered("t", 21), 0},
        {"23 text lines with an R: line", "R:1\r\n" + numbered("t", 22), 1},
        {"10 R: lines, 100 text lines", numbered("R:", 10) + numbered("t", 100), 10},
        {"Path: lines count as header", numbered("R:", 3) + "Path: a!b\r\n" + numbered("t", 40), 4},
        {"mostly header", numbered("R:", 40) + numbered("t", 5), 23},
        {"header not at the start", "t\r\n" + numbered("R:", 3) + numbered("t", 40), 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        DisplayLines d(in);
        d.load_all();
        EXPECT_EQ(first_shown_line(d), c.first) << c.what;
    }
}

TEST(References, BlocksAndTheirFields) {
    std::istringstream in(
        "Subject: x\r\n"
        "References: <123@QQ1BBS.#XX.JPN> by QQ2ABC@QQ1BBS\r\n"
        "           <5@AAA,BID:XYZ01.001>\r\n"
        "plain text ends the block\r\n"
        "  <8@NOPE> is no longer in a block\r\n"
        "reference: 42@ccc (old style)\r\n"
        "References: <BID:ONLYBID> by QQ3XYZ\r\n"
        "Reference: <77@TOOLONGBBS>\r\n");
    auto refs = references_scan(in, "");
    struct Want {
        unsigned number;
        const char* bbs;
        const char* bid;
    };
    const Want want[] = {{123, "QQ1BBS", ""},
                         {5, "AAA", "XYZ01.001"},
                         {42, "ccc", ""},
                         {0, "", "ONLYBID"},
                         {77, "TOOLON", ""}};
    ASSERT_EQ(refs.size(), std::size(want));
    for (std::size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(refs[i].origin_number, want[i].number) << i;
        EXPECT_EQ(refs[i].from_bbs, want[i].bbs) << i;
        EXPECT_EQ(refs[i].bid, want[i].bid) << i;
    }
}

// A record with origin number and from-BBS (and a bulletin ID).
auto origin(unsigned number, const char* bbs, const char* bid = "") {
    return [=](store::IndexRecord& r) {
        r.origin_number = static_cast<std::uint16_t>(number);
        store::field_set(r.from_bbs, bbs);
        store::field_set(r.bid, bid);
    };
}

TEST(References, LookUpTheFirstRecordByOriginOrBulletinId) {
    ReadingFixture rig;
    rig.add("a\r\n", origin(122, "QQ1BBS"));
    unsigned hit = rig.add("b\r\n", origin(123, "QQ1BBS"));
    rig.add("c\r\n", origin(123, "QQ1BBS"));  // a later copy: the first counts
    unsigned by_bid = rig.add("d\r\n", origin(1, "ELSE", "XYZ01.001"));
    unsigned lower_case = rig.add("e\r\n", origin(42, "CCC"));
    std::vector<Reference> refs = {{123, "QQ1BBS", ""},
                                   {999, "NONE", "XYZ01.001"},
                                   {42, "ccc", ""},
                                   {123, "QQ1BBS", ""},
                                   {5, "", "NOSUCHBID"}};
    EXPECT_EQ(references_find(rig.st.index, refs),
              (std::vector<unsigned>{hit, by_bid, lower_case}));
}

// A pager over the record's body, answering with the keys given.
int page_record(ReadingFixture& rig, FakeList& list, unsigned n) {
    store::IndexRecord r = rig.record(n);
    return page(rig.st, list, rig.st.index.body_path(r.message_number), r);
}

// The pager shows a body in the set it came in; the file stays as it came.
TEST(Pager, ShowsABodyThroughItsSet) {
    // clang-format off
    struct { Charset set; std::string body; const char* shown; } cases[] = {
        {Charset::kUtf8, "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBC" "nchen 晴れ〜", "Grusse aus Munchen 晴れ～"},
        {Charset::kLatin1, "Gr\xFC\xDF" "e aus M\xFC" "nchen", "Grusse aus Munchen"},
        {Charset::kSjis, sj("晴れ〜"), "晴れ～"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ReadingFixture rig;
        const std::string body = c.body + "\r\n";
        unsigned n =
            rig.add(body, [&](store::IndexRecord& r) { store::record_charset_set(r, c.set); });
        FakeList list(rig);
        std::string seen;
        rig.on_wait = [&] {
            if (seen.empty()) seen = rig.row(1);
        };
        rig.keys({k::kKeyCr});
        page_record(rig, list, n);
        EXPECT_NE(seen.find(c.shown), std::string::npos) << seen;
        EXPECT_EQ(rig.dir.read(rig.st.index.body_path(rig.record(n).message_number)
                                   .substr(rig.dir.path().string().size() + 1)),
                  body);
    }
}

TEST(Pager, ShowsPastTheRouteHeaderAndUpShowsIt) {
    ReadingFixture rig;
    unsigned n = rig.add(numbered("R:", 10) + numbered("text ", 100, 10),
                         [](store::IndexRecord& r) { store::field_set(r.subject, "Hello"); });
    FakeList list(rig);
    rig.st.toolkit.fkey_labels(ui::kLabelsList);
    std::vector<std::string> seen;  // rows 0, 1 and 22 at each key
    rig.on_wait = [&] { seen.push_back(rig.row(0) + "|" + rig.row(1) + "|" + rig.row(22)); };
    rig.keys({k::kKeyUp, k::kKeyDown, k::kKeyDown, k::kKeyCr});
    EXPECT_EQ(page_record(rig, list, n), kActionNone);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_NE(seen[0].find("Hello"), std::string::npos);  // the title
    EXPECT_NE(seen[0].find("[0010]"), std::string::npos);
    EXPECT_NE(seen[0].find("|text 10 "), std::string::npos);
    EXPECT_NE(seen[0].find("|text 31 "), std::string::npos);
    EXPECT_NE(seen[1].find("[0009]"), std::string::npos);
    EXPECT_NE(seen[1].find("|R:9 "), std::string::npos);
    EXPECT_NE(seen[3].find("[0011]"), std::string::npos);
    EXPECT_NE(seen[3].find("|text 32 "), std::string::npos);
    EXPECT_EQ(rig.st.toolkit.top_window(), -1);  // the window is gone
    EXPECT_EQ(rig.st.toolkit.fkey_set(), ui::kLabelsList);
}

TEST(Pager, DownStopsBeforeTheFinalBlankLine) {
    ReadingFixture rig;
    unsigned n = rig.add(numbered("text ", 23));  // 24 display lines
    FakeList list(rig);
    std::string last;
    rig.on_wait = [&] { last = rig.row(0) + "|" + rig.row(22); };
    rig.keys({k::kKeyDown, k::kKeyDown, k::kKeyDown, k::kKeyEsc});
    page_record(rig, list, n);
    EXPECT_NE(last.find("[0001]"), std::string::npos);
    EXPECT_NE(last.find("|text 22 "), std::string::npos);
}

TEST(Pager, ClosingKeysGiveTheirActions) {
    // clang-format off
    struct { int key; int action; } cases[] = {
        {k::kKeyEsc, kActionNone}, {k::kKeyCr, kActionNone}, {k::key_f(1), kActionNone},
        {k::key_ascii('P'), kActionPrint}, {k::key_ascii('p'), kActionPrint}, {k::key_f(3), kActionPrint},
        {k::key_ascii('J'), kActionAux}, {k::key_f(8), kActionAux},
        {k::key_ascii('R'), kActionReply}, {k::key_f(6), kActionReply},
        {k::key_ascii('F'), kActionFollow}, {k::key_f(7), kActionFollow},
        {k::key_ascii('S'), kActionSpecial}, {k::key_f(4), kActionSpecial},
        {k::key_ascii('K'), kActionDelete}, {k::key_f(2), kActionDelete},
        {k::key_ascii('E'), kActionEdit}, {k::key_f(5), kActionEdit},
        {k::key_ascii('C'), kActionCopy}, {k::key_f(10), kActionCopy},
        {k::key_ascii('-'), kActionReferences}, {k::key_make(k::kScanKpMinus, '-'), kActionReferences},
    };
    // clang-format on
    ReadingFixture rig;
    unsigned n = rig.add("body\r\n");
    FakeList list(rig);
    for (const auto& c : cases) {
        // Keys that do not close come first and change nothing.
        rig.keys({k::key_make(k::kScanText, 'P'), k::key_ascii('x'), k::key_ascii('I'), c.key});
        EXPECT_EQ(page_record(rig, list, n), c.action) << std::hex << c.key;
    }
    EXPECT_EQ(list.info.size(), std::size(cases));  // I opened the information window
}

TEST(Pager, ReadBitForBulletinsAndOwnMailOnlyWrittenToTheIndex) {
    ReadingFixture rig;
    auto mail = [](char type, const char* to) {
        return [=](store::IndexRecord& r) {
            r.type = type;
            store::field_set(r.to, to);
        };
    };
    unsigned bulletin = rig.add("b\r\n", mail('B', "ALL"));
    unsigned own = rig.add("o\r\n", mail('P', "QQ0AAA"));
    unsigned other = rig.add("x\r\n", mail('P', "QQ9ZZZ"));
    FakeList list(rig);
    for (unsigned n : {bulletin, own, other}) {
        rig.key(k::kKeyEsc);
        page_record(rig, list, n);
    }
    EXPECT_TRUE(rig.record(bulletin).status & store::kStatusRead);
    EXPECT_TRUE(rig.record(own).status & store::kStatusRead);
    EXPECT_FALSE(rig.record(other).status & store::kStatusRead);
}

TEST(Pager, MissingFileIsReportedAndGivesMinusOne) {
    ReadingFixture rig;
    FakeList list(rig);
    store::IndexRecord r = rig.record(rig.add("x\r\n"));
    EXPECT_EQ(page(rig.st, list, rig.dir.file("nothing"), r), -1);
    EXPECT_TRUE(rig.noticed("ファイル("));
    EXPECT_EQ(rig.st.toolkit.top_window(), -1);
}

// A body that cannot be read whole is not shown as if it were the message.
TEST(Pager, AnUnreadableBodyIsReportedAndNotShown) {
    using Op = platform::FakeFileSystem::Op;
    for (Op op : {Op::kRead, Op::kShortRead}) {
        SCOPED_TRACE(static_cast<int>(op));
        platform::FakeFileSystem disk;
        ReadingFixture rig(&disk);
        FakeList list(rig);
        unsigned n = rig.add(numbered("text ", 30));
        store::IndexRecord r = rig.record(n);
        disk.fault_add({op, rig.st.index.body_path(r.message_number)});
        EXPECT_EQ(page(rig.st, list, rig.st.index.body_path(r.message_number), r), -1);
        EXPECT_TRUE(rig.noticed("が読めません"));
        EXPECT_EQ(rig.st.toolkit.top_window(), -1);
    }
}

TEST(Pager, MoreThanAThousandLinesNoticeAndThePagerStillPages) {
    ReadingFixture rig;
    unsigned n = rig.add(numbered("line ", 1200));
    FakeList list(rig);
    rig.key(k::kKeyEsc);
    EXPECT_EQ(page_record(rig, list, n), kActionNone);
    EXPECT_TRUE(rig.noticed("最大表示行数を超えました("));
}

TEST(Pager, FastModeLoadsWhileWaitingAndDownWaitsForMoreLines) {
    ReadingFixture rig;
    unsigned n = rig.add(numbered("R:", 10) + numbered("text ", 200, 10));
    FakeList list(rig);
    list.fast = true;
    std::vector<std::string> seen;
    rig.on_wait = [&] { seen.push_back(rig.row(0) + "|" + rig.row(1) + "|" + rig.row(22)); };
    rig.keys({k::kKeyDown, k::kKeyEsc});
    page_record(rig, list, n);
    ASSERT_GE(seen.size(), 2u);
    // A block of route lines and a screenful, then one line per wait.
    EXPECT_NE(seen[0].find("[0010/0033]"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("|text 10 "), std::string::npos);
    EXPECT_NE(seen.back().find("[0011/"), std::string::npos) << seen.back();
    EXPECT_NE(seen.back().find("|text 32 "), std::string::npos);

    // A short first load: DOWN at the last loaded line reads on.
    unsigned plain = rig.add(numbered("text ", 60));
    seen.clear();
    rig.keys({k::kKeyDown, k::kKeyDown, k::kKeyEsc});
    page_record(rig, list, plain);
    EXPECT_NE(seen.back().find("[0002/"), std::string::npos) << seen.back();
    EXPECT_NE(seen.back().find("|text 23 "), std::string::npos) << seen.back();
}

// The reference browser ----------------------------------------------------

std::string refers_to(unsigned number, const char* bbs) {
    return "References: <" + std::to_string(number) + "@" + bbs + ".#XX.JPN> by X@Y\r\n";
}

TEST(ReferenceBrowser, OneReferenceOutputsThatMessage) {
    ReadingFixture rig;
    unsigned target = rig.add("target\r\n", origin(123, "QQ1BBS"));
    unsigned from = rig.add("In-reply-to: x\r\n" + refers_to(123, "QQ1BBS") + "text\r\n");
    FakeList list(rig);
    store::IndexRecord r = rig.record(from);
    store::field_set(r.subject, "unsaved change");
    browse_references(rig.st, list, r);
    EXPECT_EQ(list.output, std::vector<unsigned>{target});
    EXPECT_EQ(store::field_get(r.subject), "unsaved change");  // the current record is kept
    EXPECT_EQ(reference_depth(), 0);
}

TEST(ReferenceBrowser, NoneFoundIsANotice) {
    ReadingFixture rig;
    unsigned from = rig.add(refers_to(5, "NOWHERE"));
    FakeList list(rig);
    store::IndexRecord r = rig.record(from);
    browse_references(rig.st, list, r);
    EXPECT_TRUE(list.output.empty());
    EXPECT_TRUE(rig.noticed("参照記事はディスク内にありません"));
}

TEST(ReferenceBrowser, SeveralFoundGiveAMenuThatComesBackUntilEsc) {
    ReadingFixture rig;
    unsigned a = rig.add("a\r\n", origin(10, "AAA"));
    unsigned b = rig.add("b\r\n", origin(20, "BBB", "BID20"));
    unsigned from = rig.add("References: <10@AAA>\r\n    <BID:BID20>\r\n");
    FakeList list(rig);
    std::string menu;
    rig.on_wait = [&] {
        std::string d = rig.screen.dump();
        if (d.find("参照記事一覧") != std::string::npos) menu = d;
    };
    rig.keys({k::kKeyDown, k::kKeyCr, k::kKeyCr, k::kKeyEsc});
    store::IndexRecord r = rig.record(from);
    browse_references(rig.st, list, r);
    EXPECT_EQ(list.output, (std::vector<unsigned>{b, a}));
    EXPECT_NE(menu.find("参照深さ1"), std::string::npos);
    EXPECT_NE(menu.find("20@BBB BID20"), std::string::npos) << menu;
}

TEST(ReferenceBrowser, CaretNestsPagersAndTheDepthGrows) {
    ReadingFixture rig;
    unsigned c = rig.add("end\r\n", origin(3, "CCC"));
    unsigned b = rig.add(refers_to(3, "CCC"), origin(2, "BBB"));
    unsigned a = rig.add(refers_to(2, "BBB"));
    std::vector<int> depths;
    struct Recording : FakeList {
        using FakeList::FakeList;
        std::vector<int>* depths;
        int output_message(unsigned n) override {
            depths->push_back(reference_depth());
            return FakeList::output_message(n);
        }
    } rec(rig);
    rec.nest = true;
    rec.depths = &depths;
    // ^ in A opens B, ^ in B opens C; ESC closes each.
    rig.keys({k::key_ascii('^'), k::key_ascii('^'), k::kKeyEsc, k::kKeyEsc, k::kKeyEsc});
    EXPECT_EQ(page_record(rig, rec, a), kActionNone);
    EXPECT_EQ(rec.output, (std::vector<unsigned>{b, c}));
    EXPECT_EQ(depths, (std::vector<int>{1, 2}));
    EXPECT_TRUE(rig.record(c).status & store::kStatusRead);  // the nested pager read it
    EXPECT_EQ(rig.st.toolkit.top_window(), -1);
}

TEST(ReferenceBrowser, RunningOutOfWindowSlotsStopsTheNestingWithANotice) {
    ReadingFixture rig;
    // Two messages that name each other: ^ could nest without end.
    rig.add(refers_to(2, "BBB"), origin(1, "AAA"));
    unsigned b = rig.add(refers_to(1, "AAA"), origin(2, "BBB"));
    struct Deepest : FakeList {
        using FakeList::FakeList;
        int deepest = 0;
        int output_message(unsigned n) override {
            deepest = std::max(deepest, reference_depth());
            return FakeList::output_message(n);
        }
    } list(rig);
    list.nest = true;
    for (int i = 0; i < 40; ++i) rig.key(k::key_ascii('^'));
    // The keyboard runs dry: every pager then ends as with ESC.
    EXPECT_EQ(page_record(rig, list, b), kActionNone);
    EXPECT_TRUE(rig.noticed("これ以上参照をたどれません"));
    // One slot per pager; the browser keeps three free for its menu, the
    // nested pager and that pager's pop-ups.
    EXPECT_EQ(list.deepest, ui::kWindowSlots - kBrowserSlotReserve);
    EXPECT_EQ(free_window_slots(rig.st.toolkit), ui::kWindowSlots);
    EXPECT_EQ(reference_depth(), 0);
}

}  // namespace
}  // namespace zabu::screens

namespace zabu::screens {
namespace {

// DOWN reaches the last stored line: the final blank line of a message that
// ends within 1000 lines stays out of view, and after a cut at 1000 the
// 1000th line is shown at the bottom.
TEST(Pager, DownReachesTheLastLineOfTheFirstThousand) {
    struct Case {
        int text_lines;
        const char* bottom;  // the window's last row at the end
    };
    const Case cases[] = {{999, "line 999"}, {1000, "line 1000"}, {1500, "line 1000"}};
    for (const Case& c : cases) {
        for (bool fast : {false, true}) {
            ReadingFixture rig;
            unsigned n = rig.add(numbered("line ", c.text_lines, 1));
            FakeList list(rig);
            list.fast = fast;
            std::string bottom;
            rig.on_wait = [&] { bottom = rig.row(22); };
            for (int i = 0; i < c.text_lines; ++i) rig.key(k::kKeyDown);
            rig.key(k::kKeyEsc);
            page_record(rig, list, n);
            EXPECT_EQ(bottom, padded(c.bottom)) << c.text_lines << (fast ? " fast" : " normal");
        }
    }
}

}  // namespace
}  // namespace zabu::screens
