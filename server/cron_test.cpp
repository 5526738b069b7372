/*
 * Checks the time fields and whole lines of cron without a configuration file or a running
 * station. One table covers single fields; the line tests use local dates of 1997 and change one
 * unit at a time, so that a miss can be put down to one field.
 */
#include "server/cron.h"

#include <gtest/gtest.h>

#include "common/time_text.h"

namespace zabu::server {
namespace {

TEST(CronField, ItemsRangesAndLists) {
    // "abc" matches 0 because text without digits is read as 0.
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
    return local_time_seconds(y, mon, d, h, min);
}

TEST(CronLine, SundayAtNineAndHalfPastInSomeMonthsAndFourFieldsNever) {
    const char* sunday = "* * 0 9 0 weekly";
    EXPECT_EQ(cron_line_due(sunday, cron_time(local(1997, 1, 5, 9, 0))), "weekly");  // a Sunday
    EXPECT_FALSE(cron_line_due(sunday, cron_time(local(1997, 1, 6, 9, 0))));
    EXPECT_FALSE(cron_line_due(sunday, cron_time(local(1997, 1, 5, 9, 1))));

    const char* half = "1-3,5 * * * 30 halfhour";
    for (int month : {1, 2, 3, 5})
        EXPECT_TRUE(cron_line_due(half, cron_time(local(1997, month, 10, 14, 30)))) << month;
    // April lies between the range 1-3 and the single 5.
    EXPECT_FALSE(cron_line_due(half, cron_time(local(1997, 4, 10, 14, 30))));
    EXPECT_FALSE(cron_line_due(half, cron_time(local(1997, 5, 10, 14, 31))));

    // "prog" fills the fifth field here, so no command is left and the line is never due.
    EXPECT_FALSE(cron_line_due("* * * * prog", cron_time(local(1997, 1, 5, 9, 0))));
    EXPECT_FALSE(cron_line_due("* * * *", cron_time(local(1997, 1, 5, 9, 0))));
}

}  // namespace
}  // namespace zabu::server
