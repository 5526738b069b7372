/*
 * Checks reading, filtering and start-up validation of the schedule against a configuration file
 * in a temporary directory, and the access guards with hours and times passed in as plain numbers.
 * The schedule functions open the file anew on each call, so one test can rewrite it and try
 * several bodies.
 */
#include "homebbs/schedule.h"

#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "homebbs/guards.h"
#include "platform/text_codec.h"

namespace zabu::homebbs {
namespace {

class Schedule : public ::testing::Test {
  protected:
    // The body goes between two fixed sections, so an empty body gives a file with no [access]
    // section, as the case for code 62 needs.
    void write(const std::string& body) {
        dir.write("ZABU.CFG", "[personal]\r\n@MYCALL=QQ0AAA\r\n" + body + "[end]\r\n");
        cfg.path = dir.file("ZABU.CFG");
    }
    // The fatal code validation ends with, or 0.
    int validate() {
        // With the throwing hook in place a fatal error arrives here as an exception, which lets
        // the test go on and compare the code.
        try {
            schedule_validate(cfg);
        } catch (const frame::FatalExit& e) {
            return e.code;
        }
        return 0;
    }
    testing::TempDir dir;
    testing::RecordingSink sink;
    testing::ThrowingFatalHook fatal;
    config::Config cfg;
};

TEST_F(Schedule, EntriesAreThreeLinesAndCommentsDoNotBreakThem) {
    write(
        "[access]\r\n; home\r\nHOME\r\n; letters\r\nBBBBBBBBBBBBBBBBBBB\r\nhome\r\n"
        "JA1XYZ\r\n\r\nfwd\r\nHOME\r\nUUU\r\n");
    auto e = schedule_read(cfg);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->size(), 2u);  // the last entry lacks its third line
    EXPECT_EQ((*e)[0].forward_id, "HOME");
    EXPECT_EQ((*e)[0].atl, "home");
    EXPECT_EQ((*e)[1].letters, "");  // a blank line is the letter line
    EXPECT_EQ((*e)[1].atl, "fwd");
    // A 19-letter line gives no access from 19:00 on.
    EXPECT_EQ(access_letter((*e)[0], 18), 'B');
    EXPECT_EQ(access_letter((*e)[0], 19), 0);
    EXPECT_EQ(access_letter({"HOME", "b_", "x"}, 0), 'B');
    // A missing section must give no value at all, which differs from an empty list of entries.
    write("[other]\r\n");
    EXPECT_FALSE(schedule_read(cfg));
}

TEST_F(Schedule, ForwardIdFilterIsACaseInsensitiveWildcard) {
    EXPECT_TRUE(forward_id_passes("JA1XYZ", "JA*"));
    EXPECT_TRUE(forward_id_passes("ja1xyz", "JA*"));
    EXPECT_FALSE(forward_id_passes("HOME", "JA*"));
    EXPECT_TRUE(forward_id_passes("HOME", "*"));
    EXPECT_TRUE(forward_id_passes("HOME", "HOME"));
}

TEST_F(Schedule, StartupValidation) {
    struct {
        const char* body;
        int code;
        const char* text;
    } cases[] = {
        {"[access]\r\nHOME\r\nUUUU\r\nh\r\nHOME\r\nBB__\r\nh\r\n", 0, nullptr},
        // lower-case letters are not checked
        {"[access]\r\nHOME\r\nb\r\nh\r\nJA1XYZ\r\nsw\r\nf\r\n", 0, nullptr},
        {"", 62, nullptr},
        {"[access]\r\nHOME\r\nU\r\nh\r\nHOME\r\nU\r\nh\r\nHOME\r\nU\r\nh\r\n", 22,
         "転送ID\"HOME\"が３箇所以上"},
        {"[access]\r\nHOME\r\nB\r\nh\r\nHOME\r\n____S\r\nh\r\n", 22, "複数の局にわたってBアクセス"},
        {"[access]\r\nJA1XYZ\r\n__W\r\nh\r\n", 22, "転送IDをHOMEにする必要があります"},
    };
    for (const auto& c : cases) {
        // The sink is shared by all cases; text left from an earlier one could satisfy the search
        // of a later one.
        sink.startup_text.clear();
        write(c.body);
        EXPECT_EQ(validate(), c.code) << c.body;
        if (c.text) {
            // The program prints Shift-JIS, so the expected UTF-8 text is converted before it is
            // searched for.
            EXPECT_NE(sink.startup_text.find(platform::utf8_to_sjis(c.text)), std::string::npos)
                << c.body;
        }
    }
}

TEST(Guards, SameHourGuardRefusesTheFourthEveningAccess) {
    SameHourGuard evening;
    std::vector<bool> got;
    for (int i = 0; i < 4; ++i) got.push_back(evening.pass(20));
    EXPECT_EQ(got, (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(evening.pass(21));  // a new hour starts again
    SameHourGuard morning;
    // The limit of three seen at hour 20 does not apply at hour 10.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(morning.pass(10));
}

TEST(Guards, TemporaryAccessOnceAnHourUnlessForced) {
    using V = TemporaryAccessGuard::Verdict;
    TemporaryAccessGuard g;
    EXPECT_EQ(g.check(10000, false), V::kPass);
    // 3599 seconds is one second short of the hour, so this is the last refused moment.
    EXPECT_EQ(g.check(10000 + 3599, false), V::kRefused);
    EXPECT_EQ(g.check(10000 + 3599, true), V::kForced);
    // the forced access is the new start
    EXPECT_EQ(g.check(10000 + 3599 + 3599, false), V::kRefused);
    // The start is now 13599, so 17198 was refused and 17199 passes. The refusal one second
    // earlier did not restart the hour.
    EXPECT_EQ(g.check(10000 + 3599 + 3600, false), V::kPass);
}

}  // namespace
}  // namespace zabu::homebbs
