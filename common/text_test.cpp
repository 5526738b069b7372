#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/file_ptr.h"
#include "common/testing/long_lines.h"

namespace zabu {
namespace {

// Both line getters, over a file and over text in memory, give every long
// line as one line: its kept bytes, and the next line after it.
TEST(Text, LongLineStaysOneLineInBothGetters) {
    for (const auto& c : testing::long_line_cases(256, 254)) {
        SCOPED_TRACE(c.name);
        const std::string text = c.line + "\r\nnext\r\n";
        std::string line;
        bool cut = false;
        std::size_t pos = 0;
        ASSERT_TRUE(text_line_get(text, pos, line, 254, &cut));
        EXPECT_EQ(line, c.kept);
        EXPECT_EQ(cut, c.cut);
        ASSERT_TRUE(text_line_get(text, pos, line, 254, &cut));
        EXPECT_EQ(line, "next");
        EXPECT_FALSE(cut);
        EXPECT_FALSE(text_line_get(text, pos, line, 254, &cut));

        FilePtr f{std::tmpfile()};
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, text.size(), f.get());
        std::rewind(f.get());
        ASSERT_TRUE(file_line_get(f.get(), line, 254, &cut));
        EXPECT_EQ(line, c.kept);
        EXPECT_EQ(cut, c.cut);
        ASSERT_TRUE(file_line_get(f.get(), line, 254, &cut));
        EXPECT_EQ(line, "next");
        EXPECT_FALSE(file_line_get(f.get(), line, 254, &cut));
    }
}

TEST(Text, LineGetEndsAndCarriageReturns) {
    // clang-format off
    struct { const char* text; std::vector<std::string> lines; } cases[] = {
        {"", {}},
        {"a", {"a"}},                  // no line end at the end of the file
        {"a\n\nb\r\n", {"a", "", "b"}},
        {"a\rb\r\r\n", {"ab"}},        // text mode: every CR goes
        {"\x83\x5C\n", {"\x83\x5C"}},  // a trail byte 5C is no line end
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string text = c.text, line;
        std::vector<std::string> got;
        bool cut = false;
        for (std::size_t pos = 0; text_line_get(text, pos, line, 10, &cut);) got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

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
