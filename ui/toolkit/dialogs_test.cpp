// The field editor, forms, menus, key help, the viewer and the file chooser.
#include "ui/toolkit/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/time_text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_file_system.h"
#include "ui/toolkit/toolkit_fixture.h"

namespace zabu::ui {
namespace {

using namespace platform;
using testing::ToolkitFixture;

std::vector<int> typed(const std::string& utf8) {
    std::vector<int> out;
    for (char c : utf8_to_sjis(utf8)) {
        auto b = static_cast<unsigned char>(c);
        out.push_back(b < 0x80 ? key_ascii(b) : key_make(kScanText, b));
    }
    return out;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Getsf, CharacterClassesOfBytes) {
    struct Case {
        int byte;
        unsigned classes;
    };
    const Case cases[] = {
        {'A', 0x0701},  {'b', 0x0F01},  {'T', 0x0F01},  {' ', 0x0001},  {'0', 0x0702},
        {'!', 0x0044},  {'*', 0x0044},  {'?', 0x0044},  {'#', 0x0204},  {'-', 0x0404},
        {'.', 0x0604},  {'_', 0x0604},  {'~', 0x0004},  {0x01, 0x0008}, {0x1F, 0x0008},
        {0x7F, 0x0008}, {0xA0, 0x0008}, {0x80, 0x0010}, {0x9F, 0x0010}, {0xE0, 0x0010},
        {0xFF, 0x0010}, {0xA1, 0x0020}, {0xDF, 0x0020}, {0x00, 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(char_classes(static_cast<unsigned char>(c.byte)), c.classes)
            << std::hex << c.byte;
}

struct GetsfCase {
    const char* what;
    unsigned type, flags;
    int max;
    std::string initial;
    std::vector<int> keys;
    std::string expected;  // UTF-8
    int end;
    int beeps;
};

TEST(Getsf, EditingRules) {
    const std::vector<int> cr{kKeyCr}, bs{kKeyBs}, space{kKeySpace};
    const GetsfCase cases[] = {
        // empty fields: CR waits for text unless the type allows empty
        {"cr on empty required", 0x0003, 1, 10, "", cr + typed("a") + cr, "a", kEndCr, 0},
        {"arrow on empty required", 0x0003, 1, 10, "", std::vector<int>{kKeyUp}, "", kEndEsc, 0},
        {"cr on empty allowed", 0x4003, 1, 10, "", cr, "", kEndCr, 0},
        {"esc keeps the text", 0x0003, 1, 10, "", typed("ab") + std::vector<int>{kKeyEsc}, "ab",
         kEndEsc, 0},
        {"down ends", 0x0003, 1, 10, "x", std::vector<int>{kKeyDown}, "x", kEndDown, 0},
        // classes and upper-casing
        {"callsign upper", 0x2100, 1, 10, "", typed("abc") + cr, "ABC", kEndCr, 0},
        {"callsign refuses '-'", 0x2100, 1, 10, "", typed("a-") + cr, "A", kEndCr, 1},
        {"no upper without 0x2000", 0x0001, 1, 10, "", typed("a") + cr, "a", kEndCr, 0},
        {"digits only", 0x0002, 1, 10, "", typed("1x2") + cr, "12", kEndCr, 1},
        {"route characters", 0x0200, 1, 10, "", typed("#.-_") + cr, "#._", kEndCr, 1},
        {"half-width kana", 0x0020, 1, 10, "", typed("ｱa") + cr, "ｱ", kEndCr, 1},
        // lengths: a double-byte character needs two free bytes
        {"at maximum", 0x0001, 1, 3, "", typed("abcd") + cr, "abc", kEndCr, 1},
        {"kanji needs two bytes", 0x0011, 1, 3, "", typed("ab日") + cr, "ab", kEndCr, 1},
        {"kanji fits", 0x0011, 1, 4, "", typed("ab日") + cr, "ab日", kEndCr, 0},
        {"kanji refused by type", 0x0001, 1, 10, "", typed("日") + cr, "", kEndEsc, 1},
        // a refused lead takes its trail byte with it: 表 is 95 5C, and 5C is '\'
        {"refused kanji leaves no trail", 0x0005, 1, 10, "", typed("表a") + cr, "a", kEndCr, 1},
        {"initial cut at maximum", 0x0011, 1, 3, "日本", cr, "日", kEndCr, 0},
        // BS
        {"bs over kanji", 0x0011, 1, 10, "", typed("a日") + bs + cr, "a", kEndCr, 0},
        {"bs on empty", 0x4001, 1, 10, "", bs + cr, "", kEndCr, 1},
        // ON/OFF switch
        {"on to off", 0x0001, 4, 3, "ON ", space + cr, "OFF", kEndCr, 0},
        {"off to on", 0x0001, 4, 3, "OFF", space + cr, "ON ", kEndCr, 0},
        {"switch refuses letters", 0x0001, 4, 3, "ON ", typed("x") + cr, "ON ", kEndCr, 1},
        // draw flag 8: the first key without a character empties the field
        {"clear key", 0x0001, 9, 10, "old", std::vector<int>{key_f(1)} + typed("x") + cr, "x",
         kEndCr, 0},
        {"function key ignored", 0x0001, 1, 10, "old", std::vector<int>{key_f(1)} + cr, "old",
         kEndCr, 0},
        // control characters other than tab need the control class
        {"control refused", 0x0001, 1, 10, "", std::vector<int>{key_ascii(0x01)} + cr, "", kEndEsc,
         1},
        {"control accepted", 0x0009, 1, 10, "", std::vector<int>{key_ascii(0x01)} + cr, "\x01",
         kEndCr, 0},
    };
    for (const GetsfCase& c : cases) {
        ToolkitFixture r;
        int s = r.tk.win_open(0, 1, 39, 1, true, 8, 225, 161, "", "");
        r.tk.win_show(s);
        r.tk.win_goto(s, 2, 0);
        for (int k : c.keys) r.key(k);
        std::string text = platform::utf8_to_sjis(c.initial);
        int end = getsf(r.tk, s, 229, c.max, c.type, c.flags, text);
        EXPECT_EQ(sjis_to_utf8(text), c.expected) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
        EXPECT_EQ(r.buzzer.beeps, c.beeps) << c.what;
    }
}

TEST(Getsf, DrawsPaddedOrRightAlignedAtThePrintPosition) {
    ToolkitFixture r;
    int s = r.tk.win_open(0, 1, 39, 1, true, 8, 225, 161, "", "");
    r.tk.win_show(s);
    r.tk.win_goto(s, 2, 0);
    std::string text = "ab";
    r.keys({kKeyCr});
    getsf(r.tk, s, 229, 6, 0x0001, kDrawPadLeft, text);
    EXPECT_EQ(r.screen.row_bytes(1).substr(2, 6), "ab    ");
    EXPECT_EQ(r.screen.attr_at(7, 1), 229);
    EXPECT_EQ(r.screen.cursor_col(), 4);
    r.tk.win_goto(s, 10, 0);
    r.keys({kKeyCr});
    getsf(r.tk, s, 229, 6, 0x0001, kDrawRight, text);
    EXPECT_EQ(r.screen.row_bytes(1).substr(10, 6), "    ab");
}

TEST(Getsf, TailFieldLongerThanItsWindowShowsWholeCharactersOfItsEnd) {
    // clang-format off
    struct Case { const char* typed; const char* shown; } cases[] = {
        {"exec:python3 peer.py --tnc", "3 peer.py --tnc"},  // ASCII: the last bytes
        {"a表表表表表表表表表", "表表表表表表表"},           // never half a character
        {"short", "short"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ToolkitFixture r;
        int s = r.tk.win_open(0, 1, 17, 1, true, 8, 225, 161, "", "");
        r.tk.win_show(s);
        r.tk.win_goto(s, 2, 0);
        const int room = r.tk.window(s)->width - 3;
        ASSERT_EQ(room, 15);
        for (int k : typed(c.typed) + std::vector<int>{kKeyCr}) r.key(k);
        std::string text;
        EXPECT_EQ(getsf(r.tk, s, 229, 200, kTypePrompt, kDrawPadLeft | kDrawTail, text), kEndCr);
        EXPECT_EQ(text, utf8_to_sjis(c.typed));  // kept whole
        std::string shown = utf8_to_sjis(c.shown);
        EXPECT_EQ(r.screen.row_bytes(1).substr(2, shown.size()), shown);
        EXPECT_EQ(r.screen.cursor_col(), 2 + static_cast<int>(shown.size()));
    }
}

TEST(Getsf, SecretFieldShowsStarsAndKeepsTheText) {
    ToolkitFixture r;
    int s = r.tk.win_open(0, 1, 39, 1, true, 8, 225, 161, "", "");
    r.tk.win_show(s);
    r.tk.win_goto(s, 2, 0);
    for (int k : typed("p$w") + std::vector<int>{kKeyBs} + typed("x") + std::vector<int>{kKeyCr})
        r.key(k);
    std::string text;
    EXPECT_EQ(getsf(r.tk, s, 229, 6, 0x0007, kDrawPadLeft | kDrawSecret, text), kEndCr);
    EXPECT_EQ(text, "p$x");
    EXPECT_EQ(r.screen.row_bytes(1).substr(2, 6), "***   ");
    EXPECT_EQ(r.screen.row_bytes(1).find('p'), std::string::npos);
    EXPECT_EQ(r.screen.cursor_col(), 5);
}

TEST(Prompt, EscReturnsTheTextTypedSoFar) {
    ToolkitFixture r;
    for (int k : typed("QQ1") + std::vector<int>{kKeyEsc}) r.key(k);
    std::string text;
    std::string title_seen;
    r.on_wait = [&] {
        if (title_seen.empty()) title_seen = r.screen.row_bytes(9);
    };
    ASSERT_TRUE(prompt_input(r.tk, 40, 10, text, 19, "Prompt", 129, 229));
    EXPECT_EQ(text, "QQ1");
    EXPECT_NE(title_seen.find("Prompt"), std::string::npos);
    EXPECT_EQ(r.tk.top_window(), -1);
}

TEST(Prompt, WindowIsCentredAndKeptInsideColumns1To78) {
    struct Case {
        int centre, left, right;
    };
    for (Case c : {Case{40, 30, 50}, Case{5, 1, 15}, Case{75, 65, 78}}) {
        ToolkitFixture r;
        r.key(kKeyCr);
        int left = -1, right = -1;
        r.on_wait = [&] {
            if (const Window* w = r.tk.window(r.tk.top_window())) {
                left = w->left;
                right = w->right;
            }
        };
        std::string text = "x";
        prompt_input(r.tk, c.centre, 10, text, 19, "P", 129, 229);
        EXPECT_EQ(left, c.left) << c.centre;
        EXPECT_EQ(right, c.right) << c.centre;
    }
}

std::vector<Field> two_fields() {
    std::vector<Field> f(2);
    f[0].label = "Call";
    f[0].value_col = 6;
    f[0].max_len = 6;
    f[0].type = 0x2100;
    f[0].down = 1;
    f[1].label = "Name";
    f[1].label_row = 1;
    f[1].value_col = 6;
    f[1].value_row = 1;
    f[1].max_len = 10;
    f[1].type = 0x0001;
    f[1].up = 0;
    return f;
}

TEST(Form, EmptyRequiredFieldShowsTheNoticeAndGoesBackToTheFirstField) {
    ToolkitFixture r;
    auto fields = two_fields();
    std::string notice_row;
    r.on_wait = [&] {
        std::string row = r.screen.row_bytes(12);
        if (row.find(sj("空データの項目があります")) != std::string::npos) notice_row = row;
    };
    // "qq" in the callsign, CR with the name empty, then "x" lands in the first field.
    for (int k : typed("qq") + std::vector<int>{kKeyCr} + typed("x") + std::vector<int>{kKeyDown} +
                     typed("Taro") + std::vector<int>{kKeyCr})
        r.key(k);
    int result = form_edit(r.tk, 10, 5, 30, 3, "Form", "", 161, 225, fields, 0);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(notice_row.empty());
    EXPECT_EQ(r.screen.attr_at(27, 12), 69);  // the red frame was there
    EXPECT_EQ(fields[0].value, "QQX");
    EXPECT_EQ(fields[1].value, "Taro");
    EXPECT_EQ(r.buzzer.beeps, 1);
    EXPECT_EQ(r.tk.top_window(), -1);
}

TEST(Form, EscCancelsAndKeepsTheEditedTexts) {
    ToolkitFixture r;
    auto fields = two_fields();
    fields[1].value = "old";
    for (int k : typed("ab") + std::vector<int>{kKeyEsc}) r.key(k);
    EXPECT_EQ(form_edit(r.tk, 10, 5, 30, 3, "Form", "", 161, 225, fields, 0), 1);
    EXPECT_EQ(fields[0].value, "AB");
    EXPECT_EQ(fields[1].value, "old");
}

struct Geometry {
    int left, top, width, height;
};

Geometry key_help_geometry(int n, std::string* second_col_row = nullptr) {
    ToolkitFixture r;
    std::vector<KeyHelpEntry> entries;
    for (int i = 0; i < n; ++i) entries.push_back({161, "[K]", 225, "desc"});  // w = 7
    Geometry g{};
    r.on_wait = [&] {
        const Window* w = r.tk.window(r.tk.top_window());
        if (w && g.width == 0) {
            g = {w->left, w->top, w->width, w->height};
            if (second_col_row) *second_col_row = r.screen.row_bytes(w->top);
        }
    };
    key_help(r.tk, entries);
    EXPECT_EQ(r.tk.top_window(), -1);
    return g;
}

TEST(KeyHelp, OneColumnUpTo21EntriesTwoFrom22) {
    Geometry one = key_help_geometry(21);
    EXPECT_EQ(one.left, 36);  // c = 40 - 7/2 = 37
    EXPECT_EQ(one.width, 10);
    EXPECT_EQ(one.top, 2);
    EXPECT_EQ(one.height, 21);
    std::string row;
    Geometry two = key_help_geometry(22, &row);
    EXPECT_EQ(two.left, 32);
    EXPECT_EQ(two.width, 17);
    EXPECT_EQ(two.top, 7);
    EXPECT_EQ(two.height, 11);
    // Entry 11 stands beside entry 0, after one blank cell.
    EXPECT_EQ(row.substr(32, 17), "[K]:desc [K]:desc");
}

TEST(KeyHelp, ColonKeepsReverseOnlyWhenBothPartsHaveItAndWaitIsShown) {
    ToolkitFixture r;
    std::vector<KeyHelpEntry> entries{{165, "[A]", 229, "both"}, {165, "[B]", 225, "key only"}};
    std::string row0;
    int colon0 = 0, colon1 = 0, key0 = 0, desc0 = 0, wait = 0;
    r.on_wait = [&] {
        const Window* w = r.tk.window(r.tk.top_window());
        if (!w || wait) return;
        key0 = r.screen.attr_at(w->left, w->top);
        colon0 = r.screen.attr_at(w->left + 3, w->top);
        desc0 = r.screen.attr_at(w->left + 4, w->top);
        colon1 = r.screen.attr_at(w->left + 3, w->top + 1);
        row0 = r.screen.row_bytes(0);
        wait = r.screen.attr_at(1, 0);
    };
    key_help(r.tk, entries);
    EXPECT_EQ(key0, 165);
    EXPECT_EQ(colon0, 229);
    EXPECT_EQ(desc0, 229);
    EXPECT_EQ(colon1, 225);
    EXPECT_EQ(row0.substr(1, 4), "WAIT");
    EXPECT_EQ(wait, 199);
    EXPECT_EQ(r.clock.monotonic_us(), 2000 * kFrameUs);  // no key: it stays its full time
}

TEST(KeyHelp, TheClosingKeyIsConsumed) {
    ToolkitFixture r;
    r.kb.push(kKeyCr);
    std::vector<KeyHelpEntry> entries{{161, "[CR]", 225, "end"}};
    key_help(r.tk, entries);
    EXPECT_EQ(r.tk.key_poll(), -1);
    EXPECT_EQ(r.clock.monotonic_us(), 0);
}

TEST(ListMenu, MovesChoosesAndSearches) {
    const std::vector<std::string> items{"alpha", "beta", sj("ガンマ"), "delta", "epsilon"};
    {
        ToolkitFixture r;
        r.keys({kKeyDown, kKeyDown, kKeyUp, kKeyUp, kKeyUp, kKeyCr});
        EXPECT_EQ(list_menu(r.tk, 10, 5, 20, 3, "Menu", items), 0);
    }
    {
        ToolkitFixture r;  // scrolls: the fifth item is drawn on the last row, in the cursor colour
        r.keys({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown});
        std::string last_row;
        int attr = 0;
        r.on_wait = [&] {
            last_row = r.screen.row_bytes(7);
            attr = r.screen.attr_at(10, 7);
        };
        EXPECT_EQ(list_menu(r.tk, 10, 5, 20, 3, "Menu", items), -1);
        EXPECT_EQ(last_row.substr(10, 7), "epsilon");
        EXPECT_EQ(attr, 197);
    }
    {
        ToolkitFixture r;  // downward search, then repeat
        r.keys({kKeyKp1});
        r.type("ta");
        r.keys({kKeyCr, kKeyKp2, kKeyCr});
        EXPECT_EQ(list_menu(r.tk, 10, 5, 20, 3, "Menu", items), 3);
    }
    {
        ToolkitFixture r;  // upward search from the end
        r.keys({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyKp7});
        r.type("ン");
        r.keys({kKeyCr, kKeyCr});
        EXPECT_EQ(list_menu(r.tk, 10, 5, 20, 3, "Menu", items), 2);
    }
    struct Miss {
        int down, search_key, chosen;
    };
    for (Miss m : {Miss{2, kKeyKp1, 4}, Miss{2, kKeyKp7, 0}}) {
        ToolkitFixture r;  // a text found nowhere stops at the last or first item
        for (int i = 0; i < m.down; ++i) r.key(kKeyDown);
        r.key(m.search_key);
        r.type("zz");
        r.keys({kKeyCr, kKeyCr});
        EXPECT_EQ(list_menu(r.tk, 10, 5, 20, 3, "Menu", items), m.chosen);
    }
    {
        ToolkitFixture r;  // case matters; repeating with no search text does nothing
        r.keys({kKeyKp2, kKeyKp1});
        r.type("ALPHA");
        r.keys({kKeyCr, kKeyCr});
        EXPECT_EQ(list_menu(r.tk, 10, 5, 20, 3, "Menu", items), 4);
    }
}

TEST(CheckList, SpaceTogglesCrSetsAndEndsEscCancels) {
    const std::vector<std::string> items{"one", "two", "three"};
    ToolkitFixture r;
    std::vector<std::uint16_t> flags(3, 0);
    r.keys({kKeySpace, kKeyDown, kKeySpace, kKeySpace, kKeyDown, kKeyCr});
    EXPECT_EQ(check_list(r.tk, 10, 5, 20, 3, "Check", items, flags), 0);
    EXPECT_EQ(flags, (std::vector<std::uint16_t>{1, 0, 1}));
    ToolkitFixture q;
    q.keys({kKeyDown, kKeySpace, kKeyEsc});
    EXPECT_EQ(check_list(q.tk, 10, 5, 20, 3, "Check", items, flags), -1);
    EXPECT_EQ(flags, (std::vector<std::uint16_t>{1, 1, 1}));

    // Flagged 195, others 225, the cursor line with reverse added.
    ToolkitFixture c;
    std::vector<std::uint16_t> some{1, 0, 1};
    std::vector<int> attrs;
    c.on_wait = [&] {
        if (attrs.empty())
            for (int row = 5; row <= 7; ++row) attrs.push_back(c.screen.attr_at(10, row));
    };
    c.keys({kKeyEsc});
    check_list(c.tk, 10, 5, 20, 3, "Check", items, some);
    EXPECT_EQ(attrs, (std::vector<int>{199, 225, 195}));
}

TEST(KeyMenu, ALetterChoosesItsItem) {
    const std::vector<KeyMenuItem> items{{'A', 193, "first", 225, 10},
                                         {'B', 193, "second", 225, 20}};
    {
        ToolkitFixture r;  // key, ':' in the text colour, label, blanks; the cursor line xor 4
        std::string row5, row6;
        std::vector<int> attrs;
        r.on_wait = [&] {
            if (!attrs.empty()) return;
            row5 = r.screen.row_bytes(5).substr(10, 20);
            row6 = r.screen.row_bytes(6).substr(10, 20);
            for (int col : {10, 11, 12, 29}) attrs.push_back(r.screen.attr_at(col, 5));
            for (int col : {10, 11, 12, 29}) attrs.push_back(r.screen.attr_at(col, 6));
        };
        r.keys({kKeyEsc});
        key_menu(r.tk, 10, 5, 20, 2, "Keys", "", 161, items);
        EXPECT_EQ(row5, "A:first             ");
        EXPECT_EQ(row6, "B:second            ");
        EXPECT_EQ(attrs, (std::vector<int>{197, 229, 229, 229, 193, 225, 225, 225}));
    }
    ToolkitFixture r;
    r.keys({key_ascii('x'), key_ascii('b')});
    EXPECT_EQ(key_menu(r.tk, 10, 5, 20, 2, "Keys", "", 161, items), 20);
    ToolkitFixture q;
    q.keys({kKeyDown, kKeyCr});
    EXPECT_EQ(key_menu(q.tk, 10, 5, 20, 2, "Keys", "", 161, items), 20);
    ToolkitFixture e;
    e.keys({kKeyEsc});
    EXPECT_EQ(key_menu(e.tk, 10, 5, 20, 2, "Keys", "", 161, items), -1);
}

TEST(FunctionMenu, ActionsRunAndTheCloseFlagEndsIt) {
    int runs = 0;
    const std::vector<FunctionMenuItem> items{
        {'R', 193, "run", 225, [&] { ++runs; }, false},
        {'Q', 193, "run and quit", 225, [&] { runs += 10; }, true},
    };
    ToolkitFixture r;
    r.keys({key_ascii('r'), key_ascii('r'), key_ascii('q'), key_ascii('r')});
    EXPECT_EQ(function_menu(r.tk, 10, 5, 20, 2, "Functions", "", 161, items), 1);
    EXPECT_EQ(runs, 12);
    EXPECT_EQ(r.kb.pending(), 1u);
}

TEST(TextView, DisplayLines) {
    const std::string kanji = sj("日");
    // Tabs to the tab width; a long line continues; a kanji never starts in the last column.
    auto lines = text_view_lines("a\tb\r\n0123456789AB\nabcd" + kanji + "\n", 10, 4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a   b");
    EXPECT_EQ(lines[1], "0123456789");
    EXPECT_EQ(lines[2], "AB");
    EXPECT_EQ(lines[3], "abcd" + kanji);
    auto cut = text_view_lines("abcdefghi" + kanji, 10, 8);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[1], kanji);
    EXPECT_EQ(text_view_lines(std::string(3000, '\n'), 10, 8).size(), 1024u);
}

TEST(TextView, ScrollsWithinTheFile) {
    platform::FakeFileSystem disk;
    std::string text;
    for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\n";
    disk.put("/info.txt", text);
    ToolkitFixture r;
    r.keys(
        {kKeyUp, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown});
    std::string top_row;
    r.on_wait = [&] { top_row = r.screen.row_bytes(5).substr(10, 6); };
    TextView v{"/info.txt", 10, 5, 29, 7, "View", "", 161, 225, 8};
    EXPECT_EQ(view_text_file(r.tk, disk, v), 0);
    EXPECT_EQ(top_row, "line 7");  // 10 lines in 3 rows: the top stops at line 7
    v.path = "/missing.txt";
    EXPECT_EQ(view_text_file(r.tk, disk, v), -1);
    // A read that comes back short is refused, not shown as the whole file.
    disk.fault_add({platform::FakeFileSystem::Op::kShortRead, "/info.txt"});
    v.path = "/info.txt";
    r.keys({kKeyEsc});
    top_row.clear();
    EXPECT_EQ(view_text_file(r.tk, disk, v), -1);
    EXPECT_EQ(top_row, "");
}

TEST(FileChooser, DateIsYearsSince1900AndNamesMatchDosStyle) {
    std::int64_t t = local_time_seconds(2001, 2, 3, 4, 5);
    EXPECT_EQ(file_line("ZABU.LOG", 1234, t), "ZABU.LOG        1234 101/02/03 04:05");
    EXPECT_EQ(file_line("A_VERY_LONG_NAME.TXT", 0, t).substr(0, 14), "A_VERY_LONG_N ");

    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.TXT", "a.txt", true},  {"*.TXT", "a.txt.bak", false}, {"*.*", "noext", true},
        {"*", "noext", true},      {"*", "a.txt", false},         {"A?.LOG", "AB.LOG", true},
        {"A?.LOG", "A.LOG", true}, {"A?.LOG", "ABC.LOG", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_name_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileChooser, ListsAtMost256NormalFiles) {
    zabu::testing::TempDir dir;
    for (int i = 0; i < 300; ++i) dir.write(string_printf("F%03d.TXT", i), "x");
    dir.write("OTHER.DAT", "x");
    dir.write(".HIDDEN.TXT", "x");
    std::filesystem::create_directory(dir.path() / "SUB.TXT");
    auto files = files_matching(dir.path().string() + "/*.TXT");
    ASSERT_EQ(files.size(), 256u);
    EXPECT_EQ(files.front().name, "F000.TXT");
    EXPECT_EQ(files.back().name, "F255.TXT");
    EXPECT_EQ(files.front().size, 1u);
}

TEST(FileChooser, FlaggedLinesComeBackAsPathsInListOrder) {
    zabu::testing::TempDir dir;
    dir.write("B.TXT", "bb");
    dir.write("A.TXT", "a");
    dir.write("C.TXT", "ccc");
    zabu::testing::ScopedCwd cwd(dir.path());
    ToolkitFixture r;
    r.keys({kKeyDown, kKeyDown, kKeySpace, kKeyUp, kKeyUp, kKeyCr});
    std::vector<std::string> chosen;
    EXPECT_EQ(choose_files(r.tk, "X:\\*.TXT", chosen), 2);
    EXPECT_EQ(chosen, (std::vector<std::string>{"X:\\A.TXT", "X:\\C.TXT"}));

    zabu::testing::RecordingSink sink;
    ToolkitFixture q;
    q.keys({kKeyEsc});
    EXPECT_EQ(choose_files(q.tk, "*.TXT", chosen), 0);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(sink.noticed("該当するファイルは見つかりません"));
}

}  // namespace
}  // namespace zabu::ui
