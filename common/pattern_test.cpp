#include "common/pattern.h"

#include <gtest/gtest.h>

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

TEST(Pattern, CompiledPatternsAreKeptAndFailuresReportedEachTime) {
    std::size_t before = pattern_cache_size();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pattern_match_raw("QQ[0-9]CACHE", "QQ1CACHE"), PatternResult::kMatch);
        EXPECT_EQ(pattern_match_raw("QQ[0-9]CACHE", "QQXCACHE"), PatternResult::kNoMatch);
        std::string reason;
        EXPECT_EQ(pattern_match_raw("(cache", "cache", &reason), PatternResult::kBadPattern);
        EXPECT_EQ(reason, "end pattern with unmatched parenthesis");
    }
    EXPECT_EQ(pattern_cache_size(), before + 2);
}

TEST(Pattern, HostilePatternIsCutOffAndCountsAsNoMatch) {
    // Unbounded this backtracks for tens of seconds; the retry limit stops it
    // (its cost is measured by pattern_bench).
    EXPECT_EQ(pattern_match_raw("(a*)*b", std::string(30, 'a')), PatternResult::kOverrun);
    EXPECT_EQ(pattern_match_raw("((a*)*)*b", std::string(40, 'a')), PatternResult::kOverrun);
    // A normal rule still matches under the same limit.
    EXPECT_EQ(pattern_match_raw("(a|aa)*b", std::string(20, 'a') + "b"), PatternResult::kMatch);
}

}  // namespace
}  // namespace zabu
