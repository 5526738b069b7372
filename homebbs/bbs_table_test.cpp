#include "homebbs/bbs_table.h"

#include <gtest/gtest.h>

#include "homebbs/prompt.h"

namespace zabu::homebbs {
namespace {

TEST(BbsTable, LookupsByTypeAndBySystemIdName) {
    EXPECT_EQ(bbs_type_find("FBB"), kBbsF6fbb);
    EXPECT_EQ(bbs_type_find("RLI"), kBbsW0rli);
    EXPECT_EQ(bbs_type_find("ZABU"), kBbsZabu);
    EXPECT_EQ(bbs_type_find("fbb"), kBbsUnknown);  // exact
    EXPECT_EQ(bbs_type_find("unknown"), kBbsUnknown);
    const BbsRow& fbb = bbs_row(kBbsF6fbb);
    EXPECT_STREQ(fbb.shown_name, "F6FBB");
    EXPECT_EQ(fbb.separator, '-');
    EXPECT_STREQ(fbb.read_command, "V");
    EXPECT_EQ(fbb.to_col, 16);
    EXPECT_EQ(fbb.bbs_col, 23);
    EXPECT_STREQ(fbb.patterns[kHeaderFirst + 3], "Message-ID:*");
    EXPECT_STREQ(bbs_row(kBbsWa7mbl).patterns[kHeaderId], "@ID=[*");
    EXPECT_EQ(bbs_row(kBbsWa7mbl).subject_col, 46);
    // Types no row has use the fall-back, shown "unknown".
    for (int t : {kBbsUnknown, kBbsNotInTable, 99}) {
        EXPECT_STREQ(bbs_row(t).shown_name, "unknown") << t;
        EXPECT_STREQ(bbs_row(t).read_command, "RH");
    }
}

TEST(SystemId, NameVersionAndFlags) {
    auto fbb = system_id_parse("[FBB-5.15-AB1FHMRX$]");
    EXPECT_EQ(fbb.type, kBbsF6fbb);
    EXPECT_TRUE(fbb.fbb);
    EXPECT_FALSE(fbb.security);
    auto zabu = system_id_parse("[ZABU-9.17.10235-PMHI$]");
    EXPECT_EQ(zabu.type, kBbsZabu);
    EXPECT_TRUE(zabu.security);
    EXPECT_FALSE(zabu.fbb);
    // P means security IDs only from another ZABU.
    EXPECT_FALSE(system_id_parse("[RLI-15.25-PH$]").security);
    EXPECT_EQ(system_id_parse("[XYZ-1.0-H$]").type, kBbsUnknown);
    // FBB from version 7 on has its own row; the name alone still gives F6FBB.
    for (const char* line : {"[FBB-7.0.11-AFHMRX$]", "[FBB-7-FH$]", "[FBB-10.2-BFHM$]"}) {
        auto id = system_id_parse(line);
        EXPECT_EQ(id.type, kBbsFbb7) << line;
        EXPECT_TRUE(id.fbb) << line;
    }
    EXPECT_EQ(system_id_parse("[FBB-6.99-FH$]").type, kBbsF6fbb);
    EXPECT_EQ(system_id_parse("[RLI-7.0-H$]").type, kBbsW0rli);
    EXPECT_STREQ(bbs_row(kBbsFbb7).shown_name, "FBB7");
    EXPECT_STREQ(bbs_row(kBbsFbb7).read_command, "V");
    EXPECT_EQ(bbs_row(kBbsFbb7).separator, '-');
    EXPECT_STREQ(bbs_row(kBbsF6fbb).bid_pattern, "Bulletin-ID:*");
    EXPECT_EQ(system_id_parse("[").type, kBbsUnknown);
}

TEST(SystemId, OwnLineCarriesTheOptions) {
    config::Config cfg;
    cfg.security = 1;
    cfg.fbb_protocol = 1;
    cfg.fwd_protocol_i = 1;
    EXPECT_EQ(own_system_id(cfg), "[ZABU-9.17.10235-PFMHI$]");
    EXPECT_EQ(own_system_id(cfg, false), "[ZABU-9.17.10235-PMHI$]");
    cfg.security = cfg.fbb_protocol = cfg.fwd_protocol_i = 0;
    EXPECT_EQ(own_system_id(cfg), "[ZABU-9.17.10235-MH$]");
}

TEST(Prompt, LearnedPatternRecognisesTheNextPrompt) {
    PromptPattern p;
    config::Lines none;
    EXPECT_TRUE(p.is_prompt("TASK -3>", none));  // before any prompt was seen
    p.learn("QQ6XYZ de QQ1ABC 12:34>");
    EXPECT_EQ(p.pattern(), "QQ?XYZ de QQ?ABC \?\?:\?\?>");
    EXPECT_TRUE(p.is_prompt("QQ6XYZ de QQ1ABC 12:35>", none));
    EXPECT_FALSE(p.is_prompt("qq6xyz de qq1abc 12:35>", none));  // case-sensitive
    EXPECT_FALSE(p.is_prompt("TASK -3>", none));
    EXPECT_TRUE(p.is_prompt("ZABU >", none));
    EXPECT_FALSE(p.is_prompt("", {"*"}));
    EXPECT_TRUE(p.is_prompt("(1) QQ2BBS BBS >", {"(?) QQ2BBS*"}));
    p.learn(std::string(150, 'x') + ">");
    EXPECT_EQ(p.pattern().size(), PromptPattern::kMaxLength);
}

}  // namespace
}  // namespace zabu::homebbs
