#include "common/callsign.h"

#include <gtest/gtest.h>

namespace zabu {
namespace {

TEST(Callsign, LooseTestOfAnAddress) {
    struct Case {
        const char* text;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {"JA6XXX", 1}, {"W0RLI", 1}, {"7K1DJL", 1}, {"QQ0AAA", 1},  // the prefix shapes
        {"8J1ABC", 1}, {"JA1A", 1}, {"ja1abc", 1},                   // 7, 8, J: digit third
        {"JAX1", 2}, {"7KA1", 2},
        {"ALL", 2}, {"JPN", 2}, {"", 2}, {"W0R", 2},                 // three or fewer
        {"ALLUSR", 2}, {"ZABU", 2}, {"1A2B", 1}, {"A1BC", 1}, {"1AB2", 2},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(callsign_test(c.text), c.expected) << c.text;
}

TEST(Callsign, StrictCheckOfAConnectedCall) {
    struct Case {
        const char* call;
        int ok;
    };
    const Case cases[] = {
        {"JA1ABC", 1}, {"ja1abc", 1}, {"JS9ZZ", 1},  {"JB1ABC", 0}, {"JC1ABC", 0}, {"JT1ABC", 0},
        {"JD1ABC", 1}, {"JD2ABC", 0}, {"JAXABC", 0}, {"JA1A1", 0},  {"7K1ABC", 1}, {"8J1ABC", 1},
        {"7I1ABC", 0}, {"7T1ABC", 0}, {"8N3A2", 0},  {"HL1AB", 1},  {"HL1A", 0},   {"HLXAB", 0},
        {"HL12B", 0},  {"W1ABC", 0},  {"JA1A", 0},   {"", 0},       {"QQ2BBS", 0}, {"12345", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(callsign_check(c.call), c.ok) << c.call;
}

}  // namespace
}  // namespace zabu
