// Local dates to seconds and back, in the tests' zone and in one with
// summer time.
#include "common/time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zabu {
namespace {

// The zone for one scope, then the tests' own again.
class ZoneFor {
  public:
    explicit ZoneFor(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneFor() {
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
    }
};

TEST(LocalTime, SecondsOfALocalDateAndBack) {
    struct Case {
        const char* tz;
        int y, mo, d, h, mi, s;
        std::int64_t utc;
    };
    // clang-format off
    const Case cases[] = {
        {"Asia/Tokyo", 1995, 6, 5, 21, 4, 9, 802353849},      // nine hours ahead
        {"Asia/Tokyo", 2001, 2, 3, 4, 5, 0, 981140700},       // the day before in UTC
        {"Europe/Berlin", 2026, 7, 1, 12, 0, 0, 1782900000},  // summer time: two hours
        {"Europe/Berlin", 2026, 1, 15, 12, 0, 0, 1768474800}, // winter: one
    };
    // clang-format on
    for (const Case& c : cases) {
        ZoneFor zone(c.tz);
        std::string what = std::string(c.tz) + " " + std::to_string(c.y) + "-" +
                           std::to_string(c.mo) + "-" + std::to_string(c.d);
        EXPECT_EQ(local_time_seconds(c.y, c.mo, c.d, c.h, c.mi, c.s), c.utc) << what;
        std::tm tm = local_tm(c.utc);
        EXPECT_EQ(tm.tm_year + 1900, c.y) << what;
        EXPECT_EQ(tm.tm_mon + 1, c.mo) << what;
        EXPECT_EQ(tm.tm_mday, c.d) << what;
        EXPECT_EQ(tm.tm_hour, c.h) << what;
        EXPECT_EQ(tm.tm_min, c.mi) << what;
        EXPECT_EQ(tm.tm_sec, c.s) << what;
    }
    // The 32nd of January is the 1st of February.
    EXPECT_EQ(local_time_seconds(2027, 1, 32, 0, 0), local_time_seconds(2027, 2, 1, 0, 0));
    EXPECT_EQ(local_time_seconds(2027, 1, 32, 0, 0), 1801407600);
}

}  // namespace
}  // namespace zabu
