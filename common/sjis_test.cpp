#include "common/sjis.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace zabu {
namespace {

TEST(WidthCut, NeverSplitsADoubleByteCharacter) {
    // clang-format off
    struct { const char* text; std::size_t width; std::size_t keep; } cases[] = {
        {"", 5, 0}, {"ABC", 5, 3}, {"ABCDEF", 3, 3},
        {"A\x93\xFA", 2, 1},            // the lead byte would be the last byte kept
        {"A\x93\xFA", 3, 3},
        {"\x95\x5C\x95\x5C", 3, 2},     // 表表: trail 0x5C is not a character start
        {"\x83\x5C" "A", 2, 2},         // ソA
        {"\x83\x5C\x83\x5C", 1, 0},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(width_cut_len(c.text, c.width), c.keep) << c.text;
}

TEST(Sjis, CharacterCountTreatsPairsAsOne) {
    EXPECT_EQ(sjis_char_count("\x93\xFA\x96\x7B"
                              "AB"),
              4u);
    EXPECT_EQ(sjis_char_count("\x81"), 1u);
    EXPECT_TRUE(sjis_lead('\x81') && sjis_lead('\x9F') && sjis_lead('\xE0') && sjis_lead('\xFC'));
    EXPECT_FALSE(sjis_lead('\x80') || sjis_lead('\xA0') || sjis_lead('\xDF') || sjis_lead('\xFD'));
}

TEST(Bytes, LittleEndianAndBoundedTextFields) {
    std::uint8_t b[8] = {};
    put_u32le(b, 0x12345678);
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(b[3], 0x12);
    EXPECT_EQ(get_u32le(b), 0x12345678u);
    put_u16le(b, 0xABCD);
    EXPECT_EQ(get_u16le(b), 0xABCD);
    put_text(b, 4, "WXYZ");
    EXPECT_EQ(get_text(b, 4), "WXY");
    std::uint8_t full[3] = {'A', 'B', 'C'};  // no NUL inside the field
    EXPECT_EQ(get_text(full, 3), "ABC");
}

}  // namespace
}  // namespace zabu
