// The terminal's glyph mapping and key decoding, without a terminal.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/keys.h"
#include "platform/linux/terminal_glyphs.h"
#include "platform/linux/terminal_keys.h"
#include "platform/text_codec.h"

namespace zabu::platform {
namespace {

std::vector<Glyph> glyphs_of(const std::vector<Cell>& cells) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    GlyphTable table;
    std::vector<Glyph> out;
    row_glyphs(cells.data(), static_cast<int>(cells.size()), table, out);
    return out;
}

// "col:char/cells" for each glyph.
std::string layout(const std::vector<Glyph>& gs) {
    std::string s;
    for (const Glyph& g : gs) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d:U+%04X/%d ", g.col, static_cast<unsigned>(g.wc),
                      g.cells);
        s += buf;
    }
    return s;
}

TEST(TerminalGlyphs, CellsToCharacters) {
    struct Case {
        const char* what;
        std::string sjis;
        const char* expected;
    };
    const Case cases[] = {
        {"kanji in two cells", std::string("A").append(utf8_to_sjis("日")).append("B"),
         "0:U+0041/1 1:U+65E5/2 3:U+0042/1 "},
        {"half-width kana one cell", "\xB1\xDF", "0:U+FF71/1 1:U+FF9F/1 "},
        {"arrows", "\x1E\x1F", "0:U+2191/1 1:U+2193/1 "},
        {"ambiguous width padded", utf8_to_sjis("①") + "C", "0:U+2460/1 1:U+0020/1 2:U+0043/1 "},
        {"lead in the last cell", "a\x93", "0:U+0061/1 1:U+0020/1 "},
        {"backslash and tilde stay", "\\~", "0:U+005C/1 1:U+007E/1 "},
        {"trail 5C of a kanji", utf8_to_sjis("表"), "0:U+8868/2 "},
        {"undecodable pair", "\x85\x40", "0:U+FFFD/1 1:U+0020/1 "},
        {"control bytes blank", std::string("\x01\x00", 2), "0:U+0020/1 1:U+0020/1 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout(glyphs_of(text_cells(c.sjis, 0xE1))), c.expected) << c.what;
}

// Cells pair by their half marks, never by their bytes: a half whose partner
// was overwritten (a window edge) is a blank and the cells after it keep
// their own characters.
TEST(TerminalGlyphs, HalvesPairOnlyWithTheirPartner) {
    const std::string sho = utf8_to_sjis("障");  // 8F E1: its trail is a lead byte
    const std::string gai = utf8_to_sjis("害");  // 8A 51: its trail is Q
    auto half = [](char b, CellPart part) {
        return Cell{static_cast<std::uint8_t>(b), 0xE1, part};
    };
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        const char* expected;
    };
    const Case cases[] = {
        {"trail left alone before a character",
         {Cell{'|', 0xE1}, half(sho[1], kCellTrail), half(gai[0], kCellLead),
          half(gai[1], kCellTrail)},
         "0:U+007C/1 1:U+0020/1 2:U+5BB3/2 "},
        {"lead left alone before a window frame",
         {half(gai[0], kCellLead), Cell{' ', 0xE5}, Cell{'x', 0xE1}},
         "0:U+0020/1 1:U+0020/1 2:U+0078/1 "},
        {"trail whose byte is ASCII",
         {half(gai[1], kCellTrail), Cell{'x', 0xE1}},
         "0:U+0020/1 1:U+0078/1 "},
        {"two leads side by side",
         {half(sho[0], kCellLead), half(gai[0], kCellLead)},
         "0:U+0020/1 1:U+0020/1 "},
    };
    for (const Case& c : cases) EXPECT_EQ(layout(glyphs_of(c.cells)), c.expected) << c.what;
}

// The codes the rest of the program tests keys by.
TEST(KeyCodes, ScanCodesAndKeyGroups) {
    struct Case {
        int key, scan;
    };
    const Case cases[] = {
        {kKeyEsc, 0x00},   {kKeyCr, 0x1C},   {kKeySpace, 0x34}, {kKeyUp, 0x3A},    {kKeyLeft, 0x3B},
        {kKeyRight, 0x3C}, {kKeyDown, 0x3D}, {kKeyHelp, 0x3F},  {kKeyKp7, 0x42},   {kKeyKp8, 0x43},
        {kKeyKp1, 0x4A},   {kKeyKp2, 0x4B},  {key_f(1), 0x62},  {key_f(10), 0x6B},
    };
    for (const Case& c : cases) EXPECT_EQ(key_scan(c.key), c.scan) << std::hex << c.key;
    EXPECT_EQ(key_char(key_f(5)), 0);
    EXPECT_EQ(key_char(kKeySpace), ' ');
    // Groups: scan / 8, bit scan % 8.
    for (int n = 1; n <= 10; ++n) {
        int scan = key_scan(key_f(n));
        EXPECT_EQ(scan / 8, n <= 6 ? 12 : 13) << n;
        EXPECT_EQ(scan % 8, n <= 6 ? n + 1 : n - 7) << n;
    }
    EXPECT_EQ(kScanShift / 8, 14);
    EXPECT_EQ(kScanShift % 8, 0);
    // Only ESC has scan code 0; typed characters keep their key's code.
    EXPECT_NE(key_scan(key_ascii('a')), 0);
    EXPECT_EQ(key_ascii('a'), key_make(0x1D, 'a'));
    EXPECT_EQ(key_scan(key_ascii('7')), 0x07);
}

std::vector<int> decode(const std::string& bytes, bool timed_out = true) {
    KeyDecoder d;
    d.feed(bytes);
    d.decode(timed_out);
    std::vector<int> keys;
    while (d.has_key()) keys.push_back(d.pop().key);
    return keys;
}

TEST(TerminalKeys, SequencesOfEveryTerminalFamily) {
    struct Case {
        const char* bytes;
        int key;
    };
    const Case cases[] = {
        // function keys: xterm/tmux, rxvt, Linux console
        {"\x1bOP", key_f(1)},
        {"\x1bOS", key_f(4)},
        {"\x1b[15~", key_f(5)},
        {"\x1b[21~", key_f(10)},
        {"\x1b[11~", key_f(1)},
        {"\x1b[[A", key_f(1)},
        {"\x1b[[E", key_f(5)},
        // Shift+F1..F5 are vf1..vf5
        {"\x1b[1;2P", key_vf(1)},
        {"\x1b[15;2~", key_vf(5)},
        {"\x1bO2Q", key_vf(2)},
        // F11 and End HELP (End in every form), F12 GRPH
        {"\x1b[23~", kKeyHelp},
        {"\x1b[F", kKeyHelp},
        {"\x1bOF", kKeyHelp},
        {"\x1b[4~", kKeyHelp},
        {"\x1b[8~", kKeyHelp},
        {"\x1b[1;2F", kKeyHelp},
        {"\x1b[24~", kKeyGrph},
        // cursor keys in both modes, with modifiers
        {"\x1b[A", kKeyUp},
        {"\x1bOB", kKeyDown},
        {"\x1b[1;5C", kKeyRight},
        {"\x1b[D", kKeyLeft},
        // PageDown is ROLL UP, PageUp ROLL DOWN
        {"\x1b[6~", kKeyRollUp},
        {"\x1b[5~", kKeyRollDown},
        {"\x1b[2~", kKeyIns},
        {"\x1b[3~", kKeyDel},
        // application keypad
        {"\x1bOw", kKeyKp7},
        {"\x1bOx", kKeyKp8},
        {"\x1bOq", kKeyKp1},
        {"\x1bOr", kKeyKp2},
        {"\x1bOM", kKeyCr},
        // Home is HOME/CLR in both forms
        {"\x1b[H", kKeyHome},
        {"\x1b[1~", kKeyHome},
        // single bytes
        {"\r", kKeyCr},
        {"\x7f", kKeyBs},
        {"\x08", kKeyBs},
        {"\t", kKeyTab},
        {"\x1c", kKeyStop},
        {"\x1b", kKeyEsc},
        {" ", kKeySpace},
        {"a", key_make(0x1D, 'a')},
        {"\x03", key_make(0x2B, 3)},
    };
    for (const Case& c : cases) {
        auto keys = decode(c.bytes);
        ASSERT_EQ(keys.size(), 1u) << c.bytes + 1;
        EXPECT_EQ(keys[0], c.key) << c.bytes + 1;
    }
    // Unknown sequences vanish whole instead of typing their letters.
    EXPECT_TRUE(decode("\x1b[99~").empty());
    EXPECT_TRUE(decode("\x1b[M").empty());
}

TEST(TerminalKeys, CutOffInputWaitsForTheRest) {
    KeyDecoder d;
    d.feed("\x1b[1");
    d.decode(false);
    EXPECT_FALSE(d.has_key());
    EXPECT_TRUE(d.incomplete());
    d.feed("5~");
    d.decode(false);
    ASSERT_TRUE(d.has_key());
    EXPECT_EQ(d.pop().key, key_f(5));
    // A lone ESC is Escape once the delay has passed.
    d.feed("\x1b");
    d.decode(false);
    EXPECT_FALSE(d.has_key());
    d.decode(true);
    ASSERT_TRUE(d.has_key());
    EXPECT_EQ(d.pop().key, kKeyEsc);
    // Half a UTF-8 character waits too.
    std::string nichi = "日";
    d.feed(nichi.substr(0, 2));
    d.decode(false);
    EXPECT_FALSE(d.has_key());
    d.feed(nichi.substr(2));
    d.decode(false);
    EXPECT_EQ(d.keys().size(), 2u);
}

TEST(TerminalKeys, TypedJapaneseArrivesAsShiftJisBytes) {
    std::string sjis = utf8_to_sjis("日ｱ");
    auto keys = decode("日ｱ");
    ASSERT_EQ(keys.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(key_scan(keys[i]), kScanText);
        EXPECT_EQ(key_char(keys[i]), static_cast<unsigned char>(sjis[i]));
    }
    KeyDecoder d;
    d.feed("\x1b[1;2A");
    d.decode(true);
    EXPECT_TRUE(d.pop().shift);
}

}  // namespace
}  // namespace zabu::platform
