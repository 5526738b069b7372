// Windows, printing, the owner map, labels and notices on the headless grid.
#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "platform/linux/system.h"
#include "platform/no_keyboard.h"
#include "ui/toolkit/child_runner.h"
#include "ui/toolkit/toolkit_fixture.h"

namespace zabu::ui {
namespace {

using testing::ToolkitFixture;

TEST(WinPrint, TabStopsFollowTheWindowTabWidth) {
    struct Case {
        int tab;
        int col;
    };
    for (Case c : {Case{4, 4}, Case{8, 8}}) {
        ToolkitFixture r;
        int s = r.tk.win_open(10, 5, 39, 8, false, c.tab, 225, 161, "", "");
        r.tk.win_show(s);
        r.tk.win_print(s, 0, "abc\td");
        EXPECT_EQ(r.ch(10 + c.col, 5), 'd') << "tab " << c.tab;
        EXPECT_EQ(r.ch(10 + c.col - 1, 5), ' ');
    }
    ToolkitFixture r;
    r.tk.print_at(0, 3, 0, "abc\td");
    EXPECT_EQ(r.ch(8, 3), 'd');
    // A newline goes to column 0 of the next row; nothing is written below row 24.
    r.tk.print_at(76, 23, 65, "wxyz\nab\ncd");
    EXPECT_EQ(r.screen.row_bytes(23).substr(76, 4), "wxyz");
    EXPECT_EQ(r.screen.row_bytes(24).substr(0, 3), "ab ");
    EXPECT_EQ(r.screen.attr_at(0, 24), 65);
    EXPECT_EQ(r.screen.row_bytes(0).substr(0, 2), "  ");
}

TEST(WinPrint, DoubleByteNeverSplitsAtTheRightEdge) {
    const std::string kanji = sj("日");
    {
        ToolkitFixture r;  // wrap on: goes whole to the next row
        int s = r.tk.win_open(10, 5, 14, 7, false, 8, 225, 161, "", "");
        r.tk.win_show(s);
        r.tk.win_print(s, 0, "abcd" + kanji + "x");
        EXPECT_EQ(r.ch(14, 5), ' ');
        EXPECT_EQ(r.screen.row_bytes(6).substr(10, 3), kanji + "x");
    }
    {
        ToolkitFixture r;  // wrap off: not printed, and the print stops
        int s = r.tk.win_open(10, 5, 14, 7, false, 8, 225, 161, "", "");
        r.tk.win_set_wrap(s, false);
        r.tk.win_show(s);
        r.tk.win_print(s, 0, "abcd" + kanji + "x");
        EXPECT_EQ(r.screen.row_bytes(5).substr(10, 5), "abcd ");
        EXPECT_EQ(r.screen.row_bytes(6).substr(10, 5), "     ");
    }
    {
        ToolkitFixture r;  // wrap off drops single bytes past the edge; a newline goes on
        int s = r.tk.win_open(10, 5, 14, 7, false, 8, 225, 161, "", "");
        r.tk.win_set_wrap(s, false);
        r.tk.win_show(s);
        r.tk.win_print(s, 0, "abcdefg\nxy");
        EXPECT_EQ(r.screen.row_bytes(5).substr(10, 5), "abcde");
        EXPECT_EQ(r.screen.row_bytes(6).substr(10, 5), "xy   ");
    }
    ToolkitFixture r;  // print_at never starts one in column 79
    r.tk.print_at(78, 2, 0, "a" + kanji);
    EXPECT_EQ(r.ch(79, 2), ' ');
    EXPECT_EQ(r.screen.row_bytes(3).substr(0, 2), kanji);
}

TEST(WinPrint, PastTheLastRowScrollsAndKeepsTheCursorOnIt) {
    ToolkitFixture r;
    int s = r.tk.win_open(0, 1, 9, 3, true, 8, 225, 161, "", "");
    r.tk.win_show(s);
    r.tk.win_print(s, 0, "one\ntwo\nthree\nfour");
    EXPECT_EQ(r.screen.row_bytes(1).substr(0, 10), "two       ");
    EXPECT_EQ(r.screen.row_bytes(2).substr(0, 10), "three     ");
    EXPECT_EQ(r.screen.row_bytes(3).substr(0, 10), "four      ");
    EXPECT_EQ(r.tk.window(s)->row, 2);
    EXPECT_EQ(r.screen.cursor_row(), 3);
    // A long line wraps into the scroll as well.
    r.tk.win_print(s, 0, "\n0123456789ABC");
    EXPECT_EQ(r.screen.row_bytes(2).substr(0, 10), "0123456789");
    EXPECT_EQ(r.screen.row_bytes(3).substr(0, 10), "ABC       ");
    // Scrolling down blanks the top row.
    r.tk.win_scroll_down(s);
    EXPECT_EQ(r.screen.row_bytes(1).substr(0, 10), "          ");
    EXPECT_EQ(r.screen.row_bytes(3).substr(0, 10), "0123456789");
}

TEST(WinPrint, PrintLineEndsForGoodAtTheEdge) {
    ToolkitFixture r;
    int s = r.tk.win_open(10, 5, 14, 7, false, 8, 225, 161, "", "");
    r.tk.win_show(s);
    // A newline before the edge goes on; one after it is dropped with the rest.
    r.tk.win_print_line(s, 0, "abcde\nfghijkl\nxy");
    EXPECT_EQ(r.screen.row_bytes(5).substr(10, 5), "abcde");
    EXPECT_EQ(r.screen.row_bytes(6).substr(10, 5), "fghij");
    EXPECT_EQ(r.screen.row_bytes(7).substr(10, 5), "     ");
    int c = r.tk.win_open(30, 5, 34, 7, false, 8, 225, 161, "", "");
    r.tk.win_show(c);
    r.tk.win_goto(c, 0, 1);
    r.tk.win_print_centred(c, 0, "ab");
    EXPECT_EQ(r.screen.row_bytes(6).substr(30, 5), " ab  ");
    EXPECT_EQ(r.tk.window(c)->row, 2);
}

TEST(Windows, FrameTitleAndBottomTextAreReverseInTheFrameColour) {
    ToolkitFixture r;
    int s = r.tk.win_open(10, 5, 19, 6, false, 8, 224, 160, "end", "Title");
    r.tk.win_show(s);
    EXPECT_EQ(r.screen.row_bytes(4).substr(9, 12), "   Title    ");
    EXPECT_EQ(r.screen.row_bytes(7).substr(9, 12), "    end     ");
    EXPECT_EQ(r.screen.attr_at(9, 5), 165);   // frame: visible bit forced, reverse
    EXPECT_EQ(r.screen.attr_at(13, 4), 165);  // title
    EXPECT_EQ(r.screen.attr_at(10, 5), 225);  // interior: visible bit forced
    // A title of 80 bytes or more is left out.
    int t = r.tk.win_open(0, 10, 79, 11, false, 8, 225, 161, "", std::string(80, 'T'));
    r.tk.win_show(t);
    EXPECT_EQ(r.screen.row_bytes(9), std::string(80, ' '));
}

TEST(Windows, CoveredWindowShowsChangesOnlyWhereVisible) {
    ToolkitFixture r;
    int a = r.tk.win_open(0, 1, 19, 3, false, 8, 225, 161, "", "");
    int b = r.tk.win_open(10, 2, 29, 2, false, 8, 193, 129, "", "");
    r.tk.win_show(a);
    r.tk.win_show(b);
    EXPECT_FALSE(r.tk.window(a)->active);
    EXPECT_TRUE(r.tk.window(b)->active);
    r.tk.win_goto(a, 0, 1);
    r.tk.win_print(a, 0, "AAAAAAAAAAAAAAAAAAAA");
    // Row 2 of the screen: columns 0-8 are a's, 9 on belong to b's frame.
    EXPECT_EQ(r.screen.row_bytes(2).substr(0, 9), "AAAAAAAAA");
    EXPECT_EQ(r.ch(9, 2), ' ');
    EXPECT_EQ(r.ch(12, 2), ' ');
    // Hiding b redraws a whole, its buffer held the covered part.
    r.tk.win_hide(b);
    EXPECT_EQ(r.screen.row_bytes(2).substr(0, 20), std::string(20, 'A'));
    EXPECT_TRUE(r.tk.window(a)->active);
}

TEST(Windows, HidingACoveredWindowRedrawsTheOthersAndLeavesUncoveredCells) {
    ToolkitFixture r;
    int a = r.tk.win_open(0, 1, 19, 3, false, 8, 225, 161, "", "");
    int b = r.tk.win_open(10, 2, 29, 4, false, 8, 193, 129, "", "");
    r.tk.win_show(a);
    r.tk.win_print(a, 0, "lower window");
    r.tk.win_show(b);
    r.tk.win_print(b, 0, "upper");
    r.tk.win_hide(a);
    EXPECT_EQ(r.tk.top_window(), b);
    EXPECT_EQ(r.screen.row_bytes(2).substr(10, 5), "upper");
    EXPECT_EQ(r.screen.row_bytes(1).substr(0, 9), "lower win");  // nobody covers it
    EXPECT_EQ(r.tk.owner(0, 1), -1);
    EXPECT_EQ(r.tk.owner(12, 3), b);
    // The hidden window draws nothing any more.
    r.tk.win_goto(a, 0, 0);
    r.tk.win_print(a, 0, "XXXX");
    EXPECT_EQ(r.screen.row_bytes(1).substr(0, 5), "lower");
}

// Hiding a window draws again only what it covered: text put straight on
// another window's frame row elsewhere stays.
TEST(Windows, HidingLeavesDirectTextOutsideTheHiddenWindow) {
    ToolkitFixture r;
    int list = r.tk.win_open(1, 1, 78, 22, false, 8, 225, 161, "", "title");
    int note = r.tk.win_open(30, 12, 40, 12, false, 8, 225, 161, "", "");
    r.tk.win_show(note);
    r.tk.win_show(list);
    r.tk.print_at(62, 0, 0, "COUNT");
    r.tk.win_hide(note);
    EXPECT_EQ(r.screen.row_bytes(0).substr(62, 5), "COUNT");
    r.tk.win_print(list, 0, "under");
    r.tk.print_at(0, 1, 0, "X");
    r.tk.win_show(note);
    r.tk.win_hide(note);
    EXPECT_EQ(r.screen.row_bytes(1).substr(0, 6), "Xunder");
    EXPECT_EQ(r.screen.row_bytes(12).substr(29, 13), std::string(13, ' '));
}

TEST(Windows, FailingCallsSetTheLastError) {
    ToolkitFixture r;
    EXPECT_EQ(r.tk.win_open(5, 5, 10, 4, false, 8, 225, 161, "", ""), -1);  // empty interior
    EXPECT_EQ(r.tk.last_error(), kWinErrPosition);
    for (int i = 0; i < kWindowSlots; ++i)
        EXPECT_EQ(r.tk.win_open(0, 0, 1, 1, false, 8, 225, 161, "", ""), i);
    EXPECT_EQ(r.tk.win_open(0, 0, 1, 1, false, 8, 225, 161, "", ""), -1);
    EXPECT_EQ(r.tk.last_error(), kWinErrNoSlot);
    r.tk.win_close(3);
    EXPECT_EQ(r.tk.win_open(0, 0, 1, 1, false, 8, 225, 161, "", ""), 3);  // lowest free
    r.tk.win_close(5);
    EXPECT_EQ(r.tk.win_close(5), -1);
    EXPECT_EQ(r.tk.last_error(), kWinErrNotOpen);
    EXPECT_EQ(r.tk.win_show(4), 0);
    EXPECT_EQ(r.tk.win_show(4), -1);
    EXPECT_EQ(r.tk.last_error(), kWinErrShown);
    EXPECT_EQ(r.tk.win_hide(6), -1);
    EXPECT_EQ(r.tk.last_error(), kWinErrNotShown);
    EXPECT_EQ(r.tk.win_goto(4, 80, 0), -1);
    EXPECT_EQ(r.tk.last_error(), kWinErrPosition);
    EXPECT_EQ(r.tk.win_goto(4, 79, 24), 0);
    // Closing a shown window takes it off the stack.
    r.tk.win_close(4);
    EXPECT_EQ(r.tk.top_window(), -1);
}

TEST(Windows, PutCharJoinsTheTwoBytesOfACharacter) {
    ToolkitFixture r;
    int s = r.tk.win_open(0, 1, 2, 1, false, 8, 225, 161, "", "");
    r.tk.win_show(s);
    const std::string kanji = sj("本");
    r.tk.win_put_char(s, 0, 'a');
    r.tk.win_put_char(s, 0, static_cast<unsigned char>(kanji[0]));
    EXPECT_EQ(r.ch(1, 1), ' ');  // held until the second byte arrives
    r.tk.win_put_char(s, 0, static_cast<unsigned char>(kanji[1]));
    EXPECT_EQ(r.screen.row_bytes(1).substr(0, 3), "a" + kanji);
}

TEST(Labels, EachSetDrawsItsTenLabelsInRow24) {
    // Row 24 of every set, as the operator sees it.
    const char* const kRows[7] = {
        "     待機   終了  サ-バ-  選択   検索      手紙   投稿  チﾔｯト  拡張  初期化    ",
        "    Sｾｰﾊﾞｰ  終了   一覧    MH   Info変     ｺﾈｸﾄ   優先  P-MAIL  安眠   復帰     ",
        "                                                                       中止     ",
        "     Yes     No    はい  いいえ  USER     文字列 click  チｬｯト         中止     ",
        "                                                                                ",
        "     終了   中止                           選択   優先   保留   検索   解除     ",
        "     終了   削除   印字  ｽﾍﾟｼｬﾙ  編集     Reply  Follow 補助出  情報   ﾌｧｲﾙ     ",
    };
    for (int set = 0; set < 7; ++set) {
        ToolkitFixture r;
        r.tk.fkey_labels(set);
        EXPECT_EQ(r.row(24), kRows[set]) << "set " << set;
        EXPECT_EQ(r.screen.row_bytes(24).size(), 80u);
    }
    ToolkitFixture r;
    r.tk.fkey_labels(kLabelsPager);
    EXPECT_EQ(r.screen.attr_at(4, 24), 229);  // labels reverse, blanks of a key too
    EXPECT_EQ(r.screen.attr_at(3, 24), 225);
    EXPECT_EQ(r.screen.attr_at(41, 24), 225);
    r.tk.fkey_labels(kLabelsBusy);
    EXPECT_EQ(r.screen.attr_at(4, 24), 229);
    r.tk.fill_row(0, 79, 24, 225);
    r.tk.fkey_labels(-1);  // redraws the current set
    EXPECT_EQ(r.screen.row_bytes(24).substr(70, 6), sj(" 中止 "));
    EXPECT_EQ(r.tk.fkey_set(), kLabelsBusy);
}

TEST(Notice, ShowsCentredAndEndsEarlyOnAKeyLeftUnread) {
    ToolkitFixture r;
    std::string seen;
    r.on_wait = [&] {
        if (seen.empty()) seen = r.screen.row_bytes(12);
    };
    r.tk.notice_show(65, 100, "hello");
    EXPECT_EQ(seen.substr(37, 5), "hello");  // 40 - (5+1)/2 = 37
    EXPECT_EQ(r.screen.attr_at(37, 12), 229);
    EXPECT_EQ(r.clock.monotonic_us(), 100 * platform::kFrameUs);
    EXPECT_EQ(r.tk.top_window(), -1);

    ToolkitFixture q;
    q.kb.push(platform::kKeyCr);
    q.tk.notice_show(65, 100, "hello");
    EXPECT_EQ(q.clock.monotonic_us(), 0);
    EXPECT_EQ(q.tk.key_poll(), platform::kKeyCr);
}

// A lingering notice does not hold the program: it is up for its time while
// waits go on, a key ends it (left unread), the same text again gives it its
// time again, and another text comes after it has had its time.
TEST(Notice, LingeringNoticeIsUpForItsTimeWithoutHoldingTheProgram) {
    ToolkitFixture r;
    const int main = r.tk.main_window_open("ZABU");  // what the notice covers
    auto shown = [&] { return r.screen.row_bytes(12).substr(37, 5); };
    r.tk.notice_linger(65, 40, "HOLD!");
    EXPECT_EQ(r.clock.monotonic_us(), 0);
    EXPECT_EQ(shown(), "HOLD!");
    r.hub.frame_wait(39);
    EXPECT_EQ(shown(), "HOLD!");
    r.hub.frame_wait(2);
    EXPECT_NE(shown(), "HOLD!");
    EXPECT_EQ(r.tk.top_window(), main);

    // The same text within its time: one window, its time from the last.
    r.tk.notice_linger(65, 40, "HOLD!");
    r.hub.frame_wait(30);
    r.tk.notice_linger(65, 40, "HOLD!");
    r.hub.frame_wait(30);
    EXPECT_EQ(shown(), "HOLD!");
    r.hub.frame_wait(11);
    EXPECT_EQ(r.tk.top_window(), main);

    // Another text waits for the first to have had its time.
    r.tk.notice_linger(65, 40, "first");
    std::int64_t t0 = r.clock.monotonic_us();
    r.tk.notice_linger(65, 40, "other");
    EXPECT_GE(r.clock.monotonic_us() - t0, 40 * platform::kFrameUs);
    EXPECT_EQ(shown(), "other");

    // A key ends it at the next wait and stays for its reader.
    r.kb.push(platform::kKeyCr);
    r.hub.frame_wait(1);
    EXPECT_EQ(r.tk.top_window(), main);
    EXPECT_EQ(r.tk.key_poll(), platform::kKeyCr);
}

// Even a long wait ends when a lingering notice's time is up.
TEST(Notice, LingeringNoticeEndsOnTimeInALongWait) {
    ToolkitFixture r;
    r.tk.notice_linger(65, 40, "HOLD!");
    std::int64_t t0 = r.clock.monotonic_us();
    r.hub.wait_until(t0 + 60'000'000);
    EXPECT_EQ(r.clock.monotonic_us() - t0, 40 * platform::kFrameUs);
    EXPECT_EQ(r.tk.top_window(), -1);
}

TEST(Notice, TextWiderThanTheScreenIsClipped) {
    ToolkitFixture r;
    std::string text;
    for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>('A' + i % 26));
    std::string seen;
    r.on_wait = [&] {
        if (seen.empty()) seen = r.screen.row_bytes(12);
    };
    r.tk.notice_show(65, 10, text);
    // The window spans columns -60..140; the screen shows its middle.
    EXPECT_EQ(seen.substr(0, 80), text.substr(60, 80));
    EXPECT_EQ(r.tk.top_window(), -1);
}

TEST(Notice, MessageWindowIsRefusedOutsideColumns1To78) {
    ToolkitFixture r;
    EXPECT_EQ(r.tk.message_window_open(3, 13, "wide text", "", "", 161, 229), -1);
    int s = r.tk.message_window_open(40, 13, "wait", "", "", 161, 229);
    ASSERT_GE(s, 0);
    EXPECT_EQ(r.screen.row_bytes(13).substr(38, 4), "wait");
    r.tk.message_window_close(s);
    r.tk.message_window_close(-1);
    EXPECT_EQ(r.tk.top_window(), -1);
}

TEST(Beep, SoundsForItsFramesAtThePitchTheStationSet) {
    ToolkitFixture r;
    r.buzzer.tone_set(1234);  // @BEEP-TONE, set at start-up
    r.tk.error_beep();
    EXPECT_EQ(r.buzzer.beeps, 1);
    EXPECT_EQ(r.buzzer.divider, 1234);
    EXPECT_EQ(r.clock.monotonic_us(), 10 * platform::kFrameUs);
    r.tk.error_beep(2);
    EXPECT_EQ(r.clock.monotonic_us(), 12 * platform::kFrameUs);
}

TEST(InputLine, ReadCharPrintsTheKeyAtThePrintPosition) {
    ToolkitFixture r;
    int s = r.tk.win_open(10, 1, 19, 1, true, 8, 225, 161, "", "");
    r.tk.win_show(s);
    r.tk.win_goto(s, 3, 0);
    int cursor_col = -1;
    r.on_wait = [&] {
        if (cursor_col < 0) cursor_col = r.screen.cursor_col();
    };
    r.key(platform::key_ascii('q'));
    EXPECT_EQ(r.tk.win_read_char(s, 193), 'q');
    EXPECT_EQ(cursor_col, 13);
    EXPECT_EQ(r.ch(13, 1), 'q');
    EXPECT_EQ(r.screen.attr_at(13, 1), 193);
}

TEST(InputLine, BackspaceRemovesAWholeDoubleByteCharacter) {
    ToolkitFixture r;
    int s = r.tk.win_open(0, 1, 19, 1, true, 8, 225, 161, "", "");
    r.tk.win_show(s);
    r.tk.win_goto(s, 2, 0);
    r.type("a日本");
    r.keys({platform::kKeyBs});
    r.type("x");
    r.keys({platform::kKeyCr});
    std::string got = r.tk.win_input_line(s, 0);
    EXPECT_EQ(got, sj("a日x"));
    EXPECT_EQ(r.screen.row_bytes(1).substr(2, 6), sj("a日x") + "  ");
    // BS on an empty line beeps.
    r.keys({platform::kKeyBs, platform::kKeyCr});
    EXPECT_EQ(r.tk.win_input_line(s, 0), "");
    EXPECT_EQ(r.buzzer.beeps, 1);
}

TEST(Keys, HeadlessKeyWaitAnswersEsc) {
    platform::HeadlessScreen screen;
    platform::FakeClock clock;
    platform::NoKeyboard kb;
    testing::CountingBuzzer buzzer;
    platform::InputHub hub(clock, kb);
    Toolkit tk(screen, hub, buzzer);
    EXPECT_EQ(tk.key_wait(), platform::kKeyEsc);
}

TEST(MainWindow, PrintsStartupTextInItsColours) {
    ToolkitFixture r;
    ASSERT_GE(r.tk.main_window_open("ZABU Version 9.17"), 0);
    r.tk.main_print(193, "\tBEEP\n");
    r.tk.main_print(0, "next");
    EXPECT_NE(r.screen.row_bytes(0).find("ZABU Version 9.17"), std::string::npos);
    EXPECT_EQ(r.screen.row_bytes(1).substr(8, 4), "BEEP");
    EXPECT_EQ(r.screen.attr_at(8, 1), 193);
    EXPECT_EQ(r.screen.row_bytes(2).substr(0, 4), "next");
    EXPECT_EQ(r.screen.attr_at(0, 2), 225);
    r.tk.main_window_close();
    EXPECT_EQ(r.tk.main_window(), -1);
}

TEST(MainWindow, BoxShowsEveryLineCentredForItsTime) {
    ToolkitFixture r;
    std::vector<std::string> seen;
    r.on_wait = [&] {
        if (seen.empty())
            for (int row = 10; row <= 14; ++row) seen.push_back(r.screen.row_bytes(row));
    };
    r.tk.box_show("About ZABU", {"", "first", "Version 9.17"}, 200);
    ASSERT_EQ(seen.size(), 5u);
    // Three rows from row 11 (12 - 3/2), the title in the frame above.
    EXPECT_NE(seen[0].find("About ZABU"), std::string::npos);
    EXPECT_NE(seen[2].find("    first"), std::string::npos);
    EXPECT_NE(seen[3].find("Version 9.17"), std::string::npos);
    EXPECT_EQ(r.clock.monotonic_us(), 200 * platform::kFrameUs);
    EXPECT_EQ(r.tk.top_window(), -1);
}

}  // namespace
}  // namespace zabu::ui

namespace zabu::ui {
namespace {

// The screen's hand-overs and the child's run, in the order they happen.
struct HandOverLog {
    std::vector<std::string> events;
};
class HandOverScreen : public platform::HeadlessScreen {
  public:
    explicit HandOverScreen(HandOverLog& log) : log_(log) {}
    void suspend() override { log_.events.push_back("suspend"); }
    void resume() override { log_.events.push_back("resume"); }

  private:
    HandOverLog& log_;
};
// A child that scribbles over the whole grid, as a program would over a
// terminal, and ends with a code.
class ScribblingChild : public platform::ProcessRunner {
  public:
    ScribblingChild(HandOverLog& log, platform::HeadlessScreen& screen)
        : log_(log), screen_(screen) {}
    int run(const std::vector<std::string>& argv) override { return child("run " + argv[0]); }
    int shell(const std::string& command) override { return child("sh " + command); }
    void restart(const std::vector<std::string>&) override { log_.events.push_back("restart"); }

  private:
    int child(const std::string& what) {
        log_.events.push_back(what);
        for (int r = 0; r < platform::kScreenRows; ++r)
            for (int c = 0; c < platform::kScreenCols; ++c) screen_.put(c, r, {'#', 0xE1});
        return 3;
    }
    HandOverLog& log_;
    platform::HeadlessScreen& screen_;
};

TEST(ChildRunner, TheChildGetsTheTerminalAndTheWindowsComeBackAfter) {
    HandOverLog log;
    HandOverScreen screen(log);
    platform::FakeClock clock;
    platform::FakeKeyboard kb;
    platform::SilentBuzzer buzzer;
    platform::InputHub hub(clock, kb);
    Toolkit tk(screen, hub, buzzer);
    int w = tk.win_open(10, 5, 39, 8, false, 8, 225, 161, "", "Child");
    tk.win_show(w);
    tk.win_print(w, 0, "before");
    tk.flush();
    ScribblingChild child(log, screen);
    ChildRunner runner(child, tk);

    EXPECT_EQ(runner.run({"pager", "MAIL/1.TXT"}), 3);
    EXPECT_EQ(runner.shell("ls -l"), 3);
    runner.restart({"/A"});  // returned: the exec failed
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"suspend", "run pager", "resume", "suspend", "sh ls -l",
                                        "resume", "suspend", "restart", "resume"}));
    // Drawn again over what the child left.
    EXPECT_NE(screen.row_bytes(4).find("Child"), std::string::npos) << screen.dump();
    EXPECT_NE(screen.row_bytes(5).find("before"), std::string::npos);
    EXPECT_EQ(screen.row_bytes(0)[0], '#');  // no window there: left as it was
}

// A child finds the log as it stands: lines held for a batch are written
// before it starts.
TEST(ChildRunner, HeldLogLinesAreWrittenBeforeTheChildStarts) {
    zabu::testing::HoldingSink sink;
    testing::ToolkitFixture r;
    struct HeldAtStart : platform::ProcessRunner {
        explicit HeldAtStart(zabu::testing::HoldingSink& s) : sink(s) {}
        int run(const std::vector<std::string>&) override { return note(); }
        int shell(const std::string&) override { return note(); }
        void restart(const std::vector<std::string>&) override { note(); }
        int note() {
            held_at_start.push_back(sink.held.size());
            return 0;
        }
        zabu::testing::HoldingSink& sink;
        std::vector<std::size_t> held_at_start;
    } child(sink);
    ChildRunner runner(child, r.tk);
    sink.log_held("COM", frame::kLogMaskScreen, "one");
    runner.run({"pager"});
    sink.log_held("COM", frame::kLogMaskScreen, "two");
    runner.shell("ls");
    sink.log_held("COM", frame::kLogMaskScreen, "three");
    runner.restart({});
    EXPECT_EQ(child.held_at_start, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"one", "two", "three"}));
}

}  // namespace
}  // namespace zabu::ui
