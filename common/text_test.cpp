#include "common/text.h"

#include <gtest/gtest.h>

namespace zabu {
namespace {

TEST(Text, DecimalParseTakesSignAndDigitPrefix) {
    // clang-format off
    struct { const char* in; long out; } cases[] = {
        {"", 0}, {"abc", 0}, {"42", 42}, {"  -7x", -7}, {"+15", 15}, {"12 34", 12}, {"\t9", 9},
        // too many digits wrap instead of overflowing
        {"-9223372036854775808", static_cast<long>(0x8000000000000000ul)},
        {"18446744073709551617", 1},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.in), c.out) << c.in;
}

TEST(Text, HelpersFoldAsciiOnlyAndSplitDropsEmptyWords) {
    EXPECT_EQ(ascii_upper("qq0aaa\x83\x5C"), "QQ0AAA\x83\x5C");
    EXPECT_TRUE(ascii_iequal("[Personal]", "[personal]"));
    EXPECT_FALSE(ascii_iequal("[personal] ", "[personal]"));
    EXPECT_EQ(strip_crlf("a\r\nb\n"), "ab");
    EXPECT_EQ(split_words("..a. b=c", ". ="), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(sj("表"), "\x95\x5C");
    EXPECT_EQ(string_printf("%-6.6s|", "JA1ABCDEF"), "JA1ABC|");
}

}  // namespace
}  // namespace zabu
