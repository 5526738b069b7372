#include "atl/words.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace zabu::atl {
namespace {

std::vector<std::string> texts(std::string_view line) {
    std::vector<std::string> out;
    for (const auto& w : words_split(line)) out.push_back(w.text);
    return out;
}

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

TEST(WordsSplit, BlanksQuotesAndComments) {
    // clang-format off
    const SplitCase kCases[] = {
        // blanks and tabs separate; indentation means nothing
        {"\tTX  \"C JA1XXX\"", {"TX", "\"C JA1XXX\""}},
        {"IF DSR\tOK", {"IF", "DSR", "OK"}},
        {"", {}}, {" \t ", {}},
        // a quoted word keeps its quotes and ends at the closing quote
        {"IF \"*** CONNECTED to JA1\" SUCCESS", {"IF", "\"*** CONNECTED to JA1\"", "SUCCESS"}},
        {"TX \"a;b\" ; comment", {"TX", "\"a;b\""}},
        {"TX \"abc\"def", {"TX", "\"abc\"", "def"}},
        {"TX \"open to the end", {"TX", "\"open to the end"}},
        {"TX \"\"", {"TX", "\"\""}},
        // ';' only starts a comment at the beginning of a word
        {"; whole line", {}}, {"  ;x", {}},
        {"GOTO A;B", {"GOTO", "A;B"}},
        {"RX ;read", {"RX"}},
    };
    // clang-format on
    for (const auto& c : kCases) EXPECT_EQ(texts(c.line), c.words) << c.line;
}

TEST(WordsSplit, ContentIsBetweenTheQuotes) {
    auto w = words_split("PRINT \"a b\" \"open \"\"");
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1].content(), "a b");
    EXPECT_TRUE(w[1].quoted());
    EXPECT_EQ(w[2].content(), "open ");
    EXPECT_EQ(w[3].content(), "");
    EXPECT_FALSE(w[0].quoted());
    EXPECT_EQ(w[0].content(), "PRINT");
}

TEST(WordsSplit, ShiftJisTextStaysWhole) {
    // 表 is 95 5C and ソ 83 5C: their trail bytes are not delimiters.
    std::string line = "PRINT \"" + sj("表示ソフト 接続") + "\"";
    auto w = words_split(line);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1].content(), sj("表示ソフト 接続"));
}

}  // namespace
}  // namespace zabu::atl
