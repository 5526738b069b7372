#include "common/wildcard.h"

#include <gtest/gtest.h>

namespace zabu {
namespace {

TEST(Wildcard, PositionByPositionWithStarAndQuestionMark) {
    // clang-format off
    struct { const char* text; const char* pattern; bool match; } cases[] = {
        // star matches the rest, also nothing
        {"ON", "ON*", true}, {"ONWARD", "ON*", true}, {"O", "ON*", false}, {"", "*", true},
        // case folds for ASCII letters only
        {"yes", "YES*", true}, {"Auto", "AUTO*", true},
        // question mark takes one character, not the end
        {"AB", "A?", true}, {"A", "A?", false}, {"A\x93\xFA", "A?", true},
        // text and pattern end together
        {"ABC", "AB", false}, {"AB", "ABC", false}, {"", "", true},
        // double-byte characters compare whole
        {"\x93\xFA", "\x93\xFA", true}, {"\x93\xFA", "\x93\xFB", false},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.text, c.pattern) == 0, c.match) << c.text << " " << c.pattern;
}

}  // namespace
}  // namespace zabu
