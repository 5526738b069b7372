#include "server/file_server.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/testing/temp_dir.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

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

}  // namespace
}  // namespace zabu::server
