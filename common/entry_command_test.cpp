// The entry-command grammar (both directions) and the log line format.
#include "common/entry_command.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/time_text.h"

namespace zabu {
namespace {

constexpr const char* kAllowed = "!\"#$&'()=-^`\\|_?*:;/";

struct ParseCase {
    const char* line;
    bool ok;
    char type;
    const char* to;
    const char* to_bbs;
    const char* route;
    const char* from;
    const char* bid;
};

// clang-format off
const ParseCase kParse[] = {
    // the full form, and the same in lower case with tabs
    {"SP QQ1ABC @ QQ2BBS.#12.JNET1.JPN.AS < QQ0AAA $QQ0AAA01.234", true, 'P', "QQ1ABC", "QQ2BBS", "#12.JNET1.JPN.AS", "QQ0AAA", "QQ0AAA01.234"},
    {"sb all @ jpn < qq1abc $qq1abc01.001", true, 'B', "ALL", "JPN", "", "QQ1ABC", "QQ1ABC01.001"},
    {"\tST\tQQ1ABC\t@\tQQ2BBS\t<\tQQ0AAA\t$X1", true, 'T', "QQ1ABC", "QQ2BBS", "", "QQ0AAA", "X1"},
    // no type letter means B; parts may be missing; no blanks needed
    {"S  QQ1ABC", true, 'B', "QQ1ABC", "", "", "", ""},
    {"SP QQ1ABC@QQ2BBS<QQ0AAA$B1", true, 'P', "QQ1ABC", "QQ2BBS", "", "QQ0AAA", "B1"},
    {"SP QQ1ABC < QQ0AAA", true, 'P', "QQ1ABC", "", "", "QQ0AAA", ""},
    {"SB ALL $BID7", true, 'B', "ALL", "", "", "", "BID7"},
    {"SB ALL @ %", true, 'B', "ALL", "%", "", "", ""},
    // the sender's own form, with its trailing blank and line end
    {"SP QQ1ABC @ QQ2BBS < QQ0AAA \r\n", true, 'P', "QQ1ABC", "QQ2BBS", "", "QQ0AAA", ""},
    // distribution names and over-long names are kept whole
    {"SB JA_ALL#1 @ JPN", true, 'B', "JA_ALL#1", "JPN", "", "", ""},
    // illegal: other type letters, no addressee, empty parts, trailing words, disorder
    {"SX QQ1ABC", false, 0, "", "", "", "", ""},
    {"S", false, 0, "", "", "", "", ""},
    {"SP", false, 0, "", "", "", "", ""},
    {"SP   ", false, 0, "", "", "", "", ""},
    {"SP QQ1ABC @", false, 0, "", "", "", "", ""},
    {"SP QQ1ABC @ QQ2BBS <", false, 0, "", "", "", "", ""},
    {"SP QQ1ABC $", false, 0, "", "", "", "", ""},
    {"SP QQ1ABC extra", false, 0, "", "", "", "", ""},
    {"SP QQ1ABC < QQ0AAA @ QQ2BBS", false, 0, "", "", "", "", ""},
    {"F>", false, 0, "", "", "", "", ""},
    {"", false, 0, "", "", "", "", ""},
    // binary bytes are not part of any field
    {"SP QQ1\x82\xA0 @ QQ2BBS", false, 0, "", "", "", "", ""},
    {"SP QQ1ABC $B\x01X", false, 0, "", "", "", "", ""},
};
// clang-format on

TEST(EntryCommand, ParsesTheTable) {
    for (const ParseCase& c : kParse) {
        SCOPED_TRACE(c.line);
        auto r = entry_command_parse(c.line, kAllowed);
        ASSERT_EQ(r.has_value(), c.ok);
        if (!r) continue;
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->to, c.to);
        EXPECT_EQ(r->to_bbs, c.to_bbs);
        EXPECT_EQ(r->route, c.route);
        EXPECT_EQ(r->from, c.from);
        EXPECT_EQ(r->bid, c.bid);
    }
}

TEST(EntryCommand, ExtraCallsignCharactersComeFromTheSetting) {
    EXPECT_TRUE(entry_command_parse("SP QQ1ABC < QQ0AAA-1", kAllowed));
    EXPECT_FALSE(entry_command_parse("SP QQ1ABC < QQ0AAA-1", ""));
}

TEST(EntryCommand, BuildsTheSendersLine) {
    EntryCommand c{'P', "QQ1ABC", "QQ2BBS", "#12.JNET1.JPN.AS", "QQ0AAA", "QQ0AAA01.234", true};
    EXPECT_EQ(entry_command_build(c, true),
              "SP QQ1ABC @ QQ2BBS.#12.JNET1.JPN.AS < QQ0AAA $QQ0AAA01.234\n");
    EXPECT_EQ(entry_command_build(c, false), "SP QQ1ABC @ QQ2BBS.#12.JNET1.JPN.AS $QQ0AAA01.234\n");
    EntryCommand bare{'B', "ALL", "", "", "QQ0AAA", "", false};
    EXPECT_EQ(entry_command_build(bare, true), "SB ALL < QQ0AAA \n");
    EntryCommand no_route{'B', "ALL", "JPN", "", "QQ0AAA", "", true};
    EXPECT_EQ(entry_command_build(no_route, true), "SB ALL @ JPN < QQ0AAA \n");
    // what is built parses back to the same fields
    auto back = entry_command_parse(entry_command_build(c, true), kAllowed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->route, c.route);
    EXPECT_EQ(back->bid, c.bid);
}

TEST(EntryCommand, LogLineRoundTrip) {
    EXPECT_EQ(entry_log_line(852508800, "SB ALL @ JPN\r\n"), "852508800 SB ALL @ JPN\r\n");
    auto s = entry_log_split("852508800 SB ALL @ JPN < QQ1ABC");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->time, "852508800");
    EXPECT_EQ(s->command, "SB ALL @ JPN < QQ1ABC");
    EXPECT_FALSE(entry_log_split("852508800"));
}

TEST(EntryCommand, LocalSecondsAddTheZoneOffset) {
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    EXPECT_EQ(local_seconds(0), 9 * 3600);
}

}  // namespace
}  // namespace zabu
