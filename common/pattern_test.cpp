#include "common/pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace zabu {
namespace {

TEST(Pattern, AnchoredAwkLikeMatchOverShiftJis) {
    // clang-format off
    struct { const char* pattern; const char* text; bool match; } cases[] = {
        // anything patterns, the empty text included
        {"*", "", true}, {".*", "", true}, {".*", "JA1", true},
        // anchored at the start, not a search
        {"JA1", "JA1XYZ", true}, {"A1", "JA1", false}, {"(JA1|JH1)[A-Z]+", "JH1ABC", true},
        // must cover at least one character
        {"x*", "abc", false}, {"a*|b", "b", true}, {"", "abc", false},
        // case-sensitive
        {"abc", "ABC", false},
        // a double-byte character is one character; 0x5C trail bytes are not escapes
        {".", "\x93\xFA", true}, {"..", "\x93\xFA\x96\x7B", true}, {"a.c", "a\x93\xFA" "c", true},
        {"\x95\x5C\x8E\xA6", "\x95\x5C\x8E\xA6", true}, {"[\x93\xFA-\x96\x7B]+", "\x93\xFA", true},
        // awk details: \` anchor, word boundary, unmatched ')' literal, \d is a 'd'
        {"\\`a", "a", true}, {"foo\\b", "foo bar", true}, {"foo\\b", "foobar", false},
        {"a)", "a)", true}, {"\\d", "d", true}, {"\\d", "1", false},
        {"\\A", "A", true}, {"\\G", "G", true}, {"x\\z", "xz", true}, {"x\\Z", "x", false},
        {"(a)\\1", "aa", true},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(pattern_match_raw(c.pattern, c.text) == PatternResult::kMatch, c.match)
            << c.pattern << " on " << c.text;
}

TEST(Pattern, BadPatternGivesTheEngineReason) {
    std::string reason;
    EXPECT_EQ(pattern_match_raw("(ab", "ab", &reason), PatternResult::kBadPattern);
    EXPECT_EQ(reason, "end pattern with unmatched parenthesis");
    EXPECT_EQ(pattern_match_raw("[ab", "a", &reason), PatternResult::kBadPattern);
    EXPECT_EQ(reason, "premature end of char-class");
}

TEST(Pattern, HostilePatternIsCutOffAndCountsAsNoMatch) {
    std::string text(30, 'a');
    auto start = std::chrono::steady_clock::now();
    PatternResult r = pattern_match_raw("(a*)*b", text);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_EQ(r, PatternResult::kOverrun);
    // Unbounded this takes tens of seconds; the limit keeps it far below one.
    EXPECT_LT(ms, 2000);
    // A normal rule still matches under the same limit.
    EXPECT_EQ(pattern_match_raw("(a|aa)*b", std::string(20, 'a') + "b"), PatternResult::kMatch);
}

}  // namespace
}  // namespace zabu
