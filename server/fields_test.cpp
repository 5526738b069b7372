#include "server/fields.h"

#include <gtest/gtest.h>

namespace zabu::server {
namespace {

using Fields = std::vector<std::string>;

TEST(FieldSplit, QuotesBlanksAndDoubleByteCharacters) {
    std::string rest;
    EXPECT_EQ(fields_split("ZABU * \t* \"^ICON for ZABU$\"  BADGEBOX $B", 4, " \t", &rest),
              (Fields{"ZABU", "*", "*", "^ICON for ZABU$"}));
    EXPECT_EQ(rest, "BADGEBOX $B");
    // 0x81 0x20 is one character: its trail byte is no separator.
    EXPECT_EQ(fields_split("a\x81\x20"
                           "b c",
                           2, " "),
              (Fields{"a\x81\x20"
                      "b",
                      "c"}));
    EXPECT_EQ(fields_split("a \x81", 2, " "), (Fields{"a"}));
}

}  // namespace
}  // namespace zabu::server
