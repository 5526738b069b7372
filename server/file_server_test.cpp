#include "server/file_server.h"

#include <gtest/gtest.h>

#include <ctime>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/testing/temp_dir.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

using Fields = std::vector<std::string>;

TEST(FieldSplit, QuotesBlanksAndDoubleByteCharacters) {
    std::string rest;
    EXPECT_EQ(fields_split("ZABU * \t* \"^ICON for ZABU$\"  BADGEBOX $B", 4, " \t", &rest),
              (Fields{"ZABU", "*", "*", "^ICON for ZABU$"}));
    EXPECT_EQ(rest, "BADGEBOX $B");
    // 0x81 0x20 is one character: its trail byte is no separator.
    EXPECT_EQ(fields_split("a\x81\x20"
                           "b c",
                           2, " "),
              (Fields{"a\x81\x20"
                      "b",
                      "c"}));
    EXPECT_EQ(fields_split("a \x81", 2, " "), (Fields{"a"}));
}

TEST(RuleParse, FiveFieldsOrNone) {
    Rule r = rule_parse("\"^QQ0AAA$\" * SYSTEM * :HOLD; prog $B");
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.to, "^QQ0AAA$");
    EXPECT_EQ(r.from, "SYSTEM");
    EXPECT_EQ(r.commands, ":HOLD; prog $B");
    EXPECT_FALSE(rule_parse("* * * :HOLD").valid);
}

TEST(RuleMatch, EveryPatternMustMatch) {
    store::IndexRecord m;
    store::field_set(m.to, "ZABU");
    store::field_set(m.from, "QQ1ABC");
    store::field_set(m.subject, "ICON for ZABU");
    EXPECT_TRUE(rule_matches(rule_parse("ZABU * * \"^ICON for ZABU$\" BADGEBOX $B"), m));
    EXPECT_FALSE(rule_matches(rule_parse("ZABU * SYSTEM * :HOLD"), m));
    EXPECT_TRUE(rule_matches(rule_parse("^ZABU.* * * * x"), m));
}

TEST(RulesRead, CountsRuleLinesAndReportsTheBadOne) {
    testing::TempDir dir;
    testing::RecordingSink sink;
    config::Config cfg;
    cfg.path = dir.file("ZABU.CFG");
    dir.write("ZABU.CFG",
              "[file-server]\r\n; comment\r\n* * * * :HOLD\r\n# x\r\n* * *\r\n[cron]\r\n");
    std::vector<Rule> rules = rules_read(cfg);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_TRUE(rules[0].valid);
    EXPECT_FALSE(rules[1].valid);
    EXPECT_NE(sink.startup_text.find(sj("[file-server]section の2行目の指定が不正です")),
              std::string::npos);

    dir.write("ZABU.CFG", "[cron]\r\n");
    EXPECT_TRUE(rules_read(cfg).empty());
    EXPECT_TRUE(sink.noticed("file-serverセクションが見つかりません"));
}

TEST(CronField, ItemsRangesAndLists) {
    struct Case {
        const char* field;
        int value;
        bool match;
    } cases[] = {
        {"*", 17, true},    {"5", 5, true},      {"5", 6, false},  {"1-3,5", 2, true},
        {"1-3,5", 5, true}, {"1-3,5", 4, false}, {"-3", 0, true},  {"-3", 4, false},
        {"20-", 59, true},  {"20-", 19, false},  {"abc", 0, true}, {"abc", 1, false},
        {"1, 7", 7, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cron_field_matches(c.field, c.value), c.match) << c.field << " " << c.value;
}

std::int64_t local(int y, int mon, int d, int h, int min) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = min;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(CronLine, SundayAtNineAndHalfPastInSomeMonthsAndFourFieldsNever) {
    const char* sunday = "* * 0 9 0 weekly";
    EXPECT_EQ(cron_line_due(sunday, cron_time(local(1997, 1, 5, 9, 0))), "weekly");  // a Sunday
    EXPECT_FALSE(cron_line_due(sunday, cron_time(local(1997, 1, 6, 9, 0))));
    EXPECT_FALSE(cron_line_due(sunday, cron_time(local(1997, 1, 5, 9, 1))));

    const char* half = "1-3,5 * * * 30 halfhour";
    for (int month : {1, 2, 3, 5})
        EXPECT_TRUE(cron_line_due(half, cron_time(local(1997, month, 10, 14, 30)))) << month;
    EXPECT_FALSE(cron_line_due(half, cron_time(local(1997, 4, 10, 14, 30))));
    EXPECT_FALSE(cron_line_due(half, cron_time(local(1997, 5, 10, 14, 31))));

    EXPECT_FALSE(cron_line_due("* * * * prog", cron_time(local(1997, 1, 5, 9, 0))));
    EXPECT_FALSE(cron_line_due("* * * *", cron_time(local(1997, 1, 5, 9, 0))));
}

}  // namespace
}  // namespace zabu::server
