#include "ui/template/template.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "common/time_text.h"
#include "frame/version.h"
#include "ui/template/macro_text.h"
#include "ui/template/template_fixture.h"

namespace zabu::ui {
namespace {

using testing::TemplateFixture;

struct MacroCase {
    const char* text;
    const char* expected;
};

// clang-format off
const MacroCase kDollar[] = {
    {"$$", "$"}, {"$^", "^"},
    // station, counters and clock
    {"$A", "17"}, {"$C", "04 July 1996 18:30 jst"}, {"$D", "950605"}, {"$E", "7"},
    {"$F", "1953K"}, {"$G", "PM53"}, {"$I", "20 November 1996 13:14 jst"}, {"$L", "70000"},
    {"$M", "345"}, {"$N", "1235"}, {"$O", "QQ0AAA"}, {"$P", "4010"}, {"$Q", "Fukuoka"},
    {"$R", "\n"}, {"$S", " "}, {"$T", "2104"}, {"$U", "QQ6GGG"},
    {"$W", "Hello[Jan 06 09:08]"}, {"$X", "42"}, {"$Y", "Taro"},
    // the current record, with widths
    {"$a", "   12"}, {"$b", " 3"}, {"$c", " 1234"}, {"$d", "  567"}, {"$e", "B"},
    {"$f", "SWY"}, {"$g", "ALL   "}, {"$h", "QQ3DDD"}, {"$i", "QQ4EEE"}, {"$j", "971231"},
    {"$k", "2359"}, {"$l", "QQ5FF "}, {"$m", "88"}, {"$n", "Meeting notes"}, {"$o", "960302"},
    {"$p", "0405"}, {"$q", "96"}, {"$r", "88_QQ5FF     "}, {"$s", "03"}, {"$t", ".KNT.JPN"},
    {"$u", "1231"}, {"$v", "03"}, {"$w", "02"}, {"$x", "04"}, {"$y", "05"}, {"$z", "1231/2359"},
    // letters the table does not list are consumed and give nothing
    {"<$H>", "<>"}, {"<$J>", "<>"}, {"<$K>", "<>"}, {"<$1>", "<>"}, {"<$ >", "<>"},
};

const MacroCase kBackslash[] = {
    {"\\\\", "\\"}, {"\\n", "\n"}, {"\\t", "\t"},
    {"\\A", "Mon, 05 Jun 95 21:04:09 +0900"}, {"\\B", "Mon"}, {"\\C", "95"}, {"\\D", "Jun"},
    {"\\E", "05"}, {"\\F", "21"}, {"\\G", "04"}, {"\\H", "09"},
    {"\\I", "QQ1BBS"}, {"\\J", ".FKOK.JPN"}, {"\\K", "ALL"}, {"\\L", "QQ4EEE"},
    {"\\M", "QQ3DDD"}, {"\\N", "QQ5FF"}, {"\\O", ".TKY.JPN"}, {"\\P", "1234"}, {"\\Q", "5"},
    {"\\S", "B"}, {"\\T", "Saturday 02 March 1996  04:05 +0900"},
    {"<\\a>", "<>"}, {"<\\Z>", "<>"}, {"<\\1>", "<>"},
};

const MacroCase kCaret[] = {
    {"^M", "\r"}, {"^m", "\r"}, {"^[", "\x1b"}, {"^J", "\n"}, {"^g", "\a"},
    {"a^@b", "a"},  // a NUL ends the text
};

const MacroCase kScanning[] = {
    // dangling escapes end the expansion
    {"abc$", "abc"}, {"abc\\", "abc"}, {"abc^", "abc"}, {"$K", ""}, {"", ""},
    // 表 (95 5C) and ソ (83 5C): the trail byte is no backslash
    {"\x95\x5cn", "\x95\x5cn"}, {"\x83\x5c\\\\", "\x83\x5c\\"}, {"\x95\x5c$O", "\x95\x5cQQ0AAA"},
    // an escape before a double-byte character takes the whole character
    {"$\x95\x5cn", "n"},
    // a lone lead byte at the end is kept
    {"ab\x95", "ab\x95"},
    // whatever follows a lead byte is its second byte, a '$' too
    {"\x81$O", "\x81$O"},
};

// The built-in defaults and the set-up utility's examples.
const MacroCase kTemplates[] = {
    {"R:$j/$k @:$O\\J $Q #:\\P Z:$P$R",
     "R:971231/2359 @:QQ0AAA.FKOK.JPN Fukuoka #:1234 Z:4010\n"},
    {"\\K@\\L < \\M@\\N  $s/$w $x:$y", "ALL@QQ4EEE < QQ3DDD@QQ5FF  03/02 04:05"},
    {"ZABU: $U de $O $D/$TJst [$A/$M] $FB Free | B,F,H,L,S,V >$R",
     "ZABU: QQ6GGG de QQ0AAA 950605/2104Jst [17/345] 1953KB Free | B,F,H,L,S,V >\n"},
    {"$c $e$f$d $g $h $i $z $n", " 1234 BSWY  567 ALL    QQ3DDD QQ4EEE 1231/2359 Meeting notes"},
    {"Welcome to $O's Personal Mail Box Port \\S",
     "Welcome to QQ0AAA's Personal Mail Box Port B"},
    {"To: \\K@\\L$t", "To: ALL@QQ4EEE.KNT.JPN"},
    {"Message-ID: <$m@$l>", "Message-ID: <88@QQ5FF >"},
};
// clang-format on

void expect_cases(std::span<const MacroCase> cases) {
    TemplateFixture f;
    for (const MacroCase& c : cases) EXPECT_EQ(f.expand(c.text), c.expected) << c.text;
}

TEST(TemplateExpand, DollarTable) { expect_cases(kDollar); }
TEST(TemplateExpand, BackslashTable) { expect_cases(kBackslash); }
TEST(TemplateExpand, CaretControlCharacters) { expect_cases(kCaret); }
TEST(TemplateExpand, Scanning) {
    expect_cases(kScanning);
    TemplateFixture f;
    EXPECT_EQ(f.expand(std::string_view("ab\0$O", 5)), "ab");  // the text ends at its NUL
}
TEST(TemplateExpand, ConfiguredTemplates) { expect_cases(kTemplates); }

TEST(TemplateExpand, VersionIsThisBuildsUnlessGiven) {
    TemplateFixture f;
    EXPECT_EQ(f.expand("$V"), frame::kVersion);
    TemplateContext ctx = f.context();
    ctx.version = "1.2";
    EXPECT_EQ(template_expand(ctx, "$V"), "1.2");
}

TEST(TemplateExpand, EmptyRoutesGiveNothing) {
    TemplateFixture f;
    f.cfg.mycall_route.clear();
    f.cfg.homebbs_route.clear();
    store::field_set(f.record.route, "");
    EXPECT_EQ(f.expand("<$t\\J\\O>"), "<>");
}

TEST(TemplateExpand, SixColumnFieldsCutLongerNames) {
    TemplateFixture f;
    store::field_set(f.record.to_bbs, "QQ4EEEE");
    store::field_set(f.record.from_bbs, "QQ5FFFF");
    store::field_set(f.record.bid, "1234567890ABC");
    EXPECT_EQ(f.expand("[$i|$l|\\L|\\N|$r]"), "[QQ4EEE|QQ5FFF|QQ4EEEE|QQ5FFFF|1234567890ABC]");
}

TEST(TemplateExpand, StatusLettersAreCutToThree) {
    TemplateFixture f;
    f.record.status = 0xFF;
    EXPECT_EQ(f.expand("[$f]"), "[SHO]");
    f.record.status = 0;
    EXPECT_EQ(f.expand("[$f]"), "[   ]");
    EXPECT_EQ(status_letters(0xFF), "SHOUWKFY");
    EXPECT_EQ(status_letters(0x44), "HK");
}

// \Q, $B and $F are the store's answers.
TEST(TemplateExpand, StoreMacrosAreTheStoresAnswers) {
    TemplateFixture f;
    f.answers.folder = "store/";
    EXPECT_EQ(f.expand("$B <\\Q> $F"), "store/1234 <5> 1953K");
    f.answers.first.reset();  // an empty index
    f.answers.free = -1;      // the file system could not say
    EXPECT_EQ(f.expand("<\\Q> $F"), "<> 0");
}

// With no index open $B follows the folder layout, \Q gives nothing and $F
// asks the file system about the folder.
TEST(TemplateExpand, WithoutAnIndexTheFolderAnswers) {
    TemplateFixture f;
    NoIndexStore none(f.cfg);
    EXPECT_EQ(template_expand(f.context(none), "$B <\\Q>"), "mail/1234 <>");
    f.cfg.fdd = 1;
    EXPECT_EQ(template_expand(f.context(none), "$B"), "mail/1200/1234");
    f.record.message_number = 99;
    EXPECT_EQ(template_expand(f.context(none), "$B"), "mail/0/99");

    f.cfg.folder_dir = "";  // the working directory
    std::string text = template_expand(f.context(none), "$F");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << text;
    EXPECT_GT(none.free_bytes(), 0);
}

// Times are always shown with English names, whatever the day.
TEST(TimeText, EveryFieldAndName) {
    EXPECT_EQ(time_text("%a %A %b %B %d %m %H %M %S %y %Y %% %q", testing::kPosted),
              "Sat Saturday Mar March 02 03 04 05 06 96 1996 % %q");
    EXPECT_EQ(time_text("%y%m%d", 946652400), "000101");  // 2000-01-01 00:00 JST
    EXPECT_EQ(rfc_date(testing::kNow, "+0900"), "Mon, 05 Jun 95 21:04:09 +0900");
}

struct FreeCase {
    std::int64_t bytes;
    const char* expected;
};
// clang-format off
const FreeCase kFree[] = {
    {0, "0"}, {2048, "2048"}, {2049, "2K"},          // the first division boundary
    {2000000, "1953K"}, {2097152, "2048K"}, {2098176, "2M"},  // 2049K is above 2048
    {5000000, "4M"},                                 // 4882K is still above 2048
    {5000000000LL, "4G"}, {10000000000000LL, "9313G"},  // never beyond G
};
// clang-format on

TEST(MacroText, FreeSpace) {
    for (const FreeCase& c : kFree) EXPECT_EQ(free_space_text(c.bytes), c.expected) << c.bytes;
}

TEST(MacroText, AccessCount) {
    EXPECT_EQ(access_count_text(7, 7), "7");
    EXPECT_EQ(access_count_text(100, 100), sj("100回記念"));
    EXPECT_EQ(access_count_text(200, 3), sj("200回記念"));
    EXPECT_EQ(access_count_text(101, 101), "101");
    EXPECT_EQ(access_count_text(100, 0), "First");  // no user record loaded

    TemplateFixture f;
    f.user.access_count = 100;
    f.user.record_access_count = 100;
    EXPECT_EQ(f.expand("$E"), sj("100回記念"));
    f.user.record_access_count = 0;
    EXPECT_EQ(f.expand("$E"), "First");
}

TEST(ForwardList, MarksEachUsedSlot) {
    TemplateFixture f;
    store::field_set(f.record.slots[0].station, "QQ1XYZ");
    f.record.slots[0].state = store::kSlotReceivedFrom;
    store::field_set(f.record.slots[1].station, "QQ2ABC");
    f.record.slots[1].state = store::kSlotToForward;
    EXPECT_EQ(f.expand("\\R"), "-QQ1XYZ QQ2ABC");

    store::field_set(f.record.slots[2].station, "UNUSED");  // state 0: skipped
    store::field_set(f.record.slots[3].station, "QQ3FWD");
    f.record.slots[3].state = store::kSlotForwarded | store::kSlotToForward;
    store::field_set(f.record.slots[34].station, "QQ4RF");
    f.record.slots[34].state = store::kSlotReceivedFrom | store::kSlotForwarded;
    EXPECT_EQ(f.expand("\\R"), "-QQ1XYZ QQ2ABC*QQ3FWD-QQ4RF");
}

TEST(HeaderBlock, SixLines) {
    TemplateFixture f;
    EXPECT_EQ(f.expand("$Z", kTitleTextMax),
              "Date: Mon, 05 Jun 95 21:04:09 +0900\n"
              "To: ALL@QQ4EEE.KNT.JPN\n"
              "From: QQ3DDD@QQ1BBS.TKY.JPN\n"
              "X-Mailer: ZABU " +
                  std::string(frame::kVersion) +
                  "\n"
                  "Bulletin-ID: 88_QQ5FF\n"
                  "Subject: Meeting notes");
}

TEST(HeaderBlock, NoRouteNoBidEmptyHomeRoute) {
    TemplateFixture f;
    store::field_set(f.record.route, "");
    store::field_set(f.record.bid, "");
    f.cfg.homebbs_route.clear();
    TemplateContext ctx = f.context();
    ctx.version = "X";
    EXPECT_EQ(header_block(ctx),
              "Date: Mon, 05 Jun 95 21:04:09 +0900\n"
              "To: ALL@QQ4EEE \n"
              "From: QQ3DDD@QQ1BBS.\n"
              "X-Mailer: ZABU X\n"
              "Subject: Meeting notes");
}

TEST(TemplateExpand, StopsAtTheCallersLimit) {
    TemplateFixture f;
    std::string many(300, 'x');
    EXPECT_EQ(f.expand(many), std::string(255, 'x'));
    EXPECT_EQ(f.expand(many, kTitleTextMax), many);

    // Macro text that runs past the limit is cut there.
    std::string subjects;
    for (int i = 0; i < 100; ++i) subjects += "$n";
    std::string text = f.expand(subjects);
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 13), "Meeting notes");
    EXPECT_EQ(f.expand(subjects, kTitleTextMax).size(), 1023u);

    // A double-byte character that does not fit is dropped whole.
    std::string kanji = std::string(254, 'a') + "\x95\x5c";
    EXPECT_EQ(f.expand(kanji), std::string(254, 'a'));
    store::field_set(f.record.subject, "\x95\x5c\x95\x5c");
    EXPECT_EQ(f.expand(std::string(252, 'a') + "$n"), std::string(252, 'a') + "\x95\x5c");

    // A limit of 0 gives nothing.
    EXPECT_EQ(f.expand("$O", 0), "");
}

}  // namespace
}  // namespace zabu::ui
