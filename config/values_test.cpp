#include "config/values.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "frame/testing/test_support.h"

namespace zabu::config {
namespace {

TEST(TimeValue, DigitsWithUnitLetterOrDefaultUnit) {
    // clang-format off
    struct { const char* text; std::uint32_t unit; std::uint32_t out; } cases[] = {
        {"30s", kSecond, 30}, {"30", kSecond, 30}, {"2m", kSecond, 120}, {"1day", kDay, 86400},
        {"7day", kDay, 604800}, {"7days", kDay, 604800}, {"7D", kSecond, 604800}, {"7", kDay, 604800},
        {"60", kMinute, 3600}, {"1w", kSecond, 604800}, {"3H", kMinute, 10800},
        {"5x", kMinute, 300},           // another letter: the default unit
        {"", kDay, 0}, {"d", kDay, 0},  // no digits
        {"4294967295s", kSecond, 4294967295u}, {"4294967296s", kSecond, 0},  // wraps
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(time_value(c.text, c.unit), c.out) << c.text;
}

TEST(SwitchAndYesNo, WordsAndNumbers) {
    // clang-format off
    struct { const char* text; int sw; int yn; } cases[] = {
        {"ON", 1, 1}, {"on", 1, 1}, {"YES", 1, 1}, {"OK", 1, 1}, {"ONCE", 1, 1},
        {"OFF", 0, 0}, {"NO", 0, 0}, {"NONE", 0, 0},
        {"AUTO", 2, 0}, {"TRUE", 0, 1}, {"true", 0, 1}, {"TRUEX", 0, 0},
        {"5", 5, 0}, {"", 0, 0}, {"= ON", 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(switch_value(c.text), c.sw) << c.text;
        EXPECT_EQ(yesno_value(c.text), c.yn) << c.text;
    }
}

TEST(ColorValue, NumbersNamesAndJapaneseNames) {
    testing::RecordingSink sink;
    EXPECT_EQ(color_value("7"), 225);
    EXPECT_EQ(color_value("0"), 1);
    // 2^58 + 1: times 32 passes a long (clang's UBSan sees it; GCC turns it into a
    // shift); the attribute keeps the low 16 bits.
    EXPECT_EQ(color_value("288230376151711745"), 33);
    EXPECT_EQ(color_value("white"), 225);
    EXPECT_EQ(color_value("Yellow"), 193);
    EXPECT_EQ(color_value(sj("白")), 225);
    EXPECT_EQ(color_value(sj("水")), 161);
    EXPECT_TRUE(sink.startup_text.empty());
    EXPECT_EQ(color_value("ORANGE"), 0xFFFF);
    EXPECT_EQ(sink.startup_text, sj("カラーコード表現が不正です[ORANGE]"));
}

TEST(StationParse, CallsignAndRoute) {
    std::string call, route;
    const std::string allow = "!\"#$&'()=-^`\\|_?*:;/";
    station_parse("qq0aaa.fkok.jpn", allow, call, route);
    EXPECT_EQ(call, "QQ0AAA");
    EXPECT_EQ(route, "FKOK.JPN");
    station_parse("JA1ABCDEF", allow, call, route);  // cut to six
    EXPECT_EQ(call, "JA1ABC");
    EXPECT_EQ(route, "");
    station_parse("  JA1A.B  C", allow, call, route);
    EXPECT_EQ(call, "JA1A");
    EXPECT_EQ(route, "B.C");
    station_parse("JA1@X", allow, call, route);  // '@' is not a callsign character
    EXPECT_EQ(call, "JA1");
    // An empty value names no station: what was there stays (so "NoCall" still stops start-up).
    call = "NoCall";
    route = "";
    station_parse(" \t", allow, call, route);
    EXPECT_EQ(call, "NoCall");
}

TEST(PollingParse, Forms) {
    const Polling start{0, 3600, 180};
    // clang-format off
    struct { const char* text; Polling out; } cases[] = {
        {"AFTER 90", {2, 5400, 180}}, {"after", {2, 60, 180}}, {"A 2h", {2, 7200, 180}},
        {"EVERY 2h 15", {1, 7200, 900}}, {"EVERY", {1, 60, 0}},
        {"30", {1, 3600, 1800}}, {"N 20", {1, 3600, 1200}},
        {"XYZ", {0, 3600, 180}}, {"", {0, 3600, 180}},
    };
    // clang-format on
    for (const auto& c : cases) {
        Polling p = polling_parse(c.text, start);
        EXPECT_EQ(p.mode, c.out.mode) << c.text;
        EXPECT_EQ(p.interval, c.out.interval) << c.text;
        EXPECT_EQ(p.offset, c.out.offset) << c.text;
    }
}

}  // namespace
}  // namespace zabu::config
