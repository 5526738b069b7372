// The two forms of the communication window.
#include "ui/toolkit/comm_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/headless_screen.h"
#include "platform/keys.h"
#include "platform/linux/system.h"
#include "platform/linux/terminal_pty.h"

namespace zabu::ui {
namespace {

struct Screen {
    platform::HeadlessScreen screen;
    platform::FakeClock clock;
    platform::FakeKeyboard kb;
    platform::SilentBuzzer buzzer;
    platform::InputHub hub{clock, kb};
    Toolkit tk{screen, hub, buzzer};
    Screen() {
        clock.set_input_check([this](std::span<const int> fds) { return kb.pace(fds); });
    }
    bool shows(const std::string& utf8) const {
        return screen.dump().find(utf8) != std::string::npos;
    }
};

TEST(TerminalCommWindow, ShowsInTheLentWindowElseInTheMainWindow) {
    Screen s;
    s.tk.main_window_open("Main");
    TerminalCommWindow comm(s.tk);
    comm.show(225, "to the main window\n");
    EXPECT_TRUE(s.shows("to the main window"));
    int standby = s.tk.win_open(2, 3, 40, 10, false, 8, 225, 161, "", "Standby");
    s.tk.win_show(standby);
    {
        CommWindowLoan loan(comm, standby);
        comm.show(161, sj("*** CONNECTED to QQ2BBS 日本\n"));
        const Window* w = s.tk.window(standby);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->cells[0].ch, '*');  // row 0 of the lent window
        EXPECT_EQ(w->cells[0].attr, 161);
        EXPECT_TRUE(s.shows("*** CONNECTED to QQ2BBS 日本"));
    }
    EXPECT_EQ(comm.slot(), -1);  // given back
    s.tk.win_close(standby);
    comm.show(0, "back home\n");
    EXPECT_TRUE(s.shows("back home"));
}

TEST(TerminalCommWindow, DebugWindowWaitsForAKeyThenCloses) {
    Screen s;
    s.tk.main_window_open("Main");
    TerminalCommWindow comm(s.tk);
    bool shown_while_waiting = false;
    s.clock.set_input_check([&](std::span<const int> fds) {
        shown_while_waiting =
            shown_while_waiting ||
            (s.shows("Debug Window") && s.shows("[LINE]") && s.shows("Ready then hit any key"));
        return s.kb.pace(fds);
    });
    s.kb.push_paced(platform::kKeyCr);
    comm.debug_window("[LINE]\n");
    EXPECT_TRUE(shown_while_waiting);
    EXPECT_EQ(s.kb.pending(), 0u);
    EXPECT_FALSE(s.shows("Debug Window"));  // the main window is whole again
}

// On a terminal CTRL and SHIFT are sensed from the key they come with. That
// press and the repeats of the key kept down for a second leave the window
// open; the key typed after the combination was let go closes it, and the
// combination is no longer held then, so the reading that goes on does not
// open the window again (also when the closing key came with it).
TEST(TerminalCommWindow, DebugWindowOnATerminalOutlastsTheHeldCombination) {
    struct Hung {};
    const std::string combo = "\x1b[1;6A";  // CTRL+SHIFT+Up
    for (const std::string& closing : {std::string("x"), combo}) {
        SCOPED_TRACE(closing == combo ? "closed with the combination" : "closed with x");
        platform::FakeClock clock;
        platform::testing::PtyTerminal pty;
        ASSERT_TRUE(pty.open(clock));
        platform::HeadlessScreen screen;
        platform::SilentBuzzer buzzer;
        platform::InputHub hub{clock, *pty.term};
        Toolkit tk{screen, hub, buzzer};
        tk.main_window_open("Main");
        TerminalCommWindow comm(tk);
        ASSERT_TRUE(pty.type(combo));
        // As the line reader senses it before it opens the window.
        ASSERT_TRUE(tk.key_held(platform::kScanCtrl) && tk.key_held(platform::kScanShift));
        const std::int64_t t0 = clock.monotonic_us();
        std::int64_t repeat_at = t0 + 50'000, typed_at = -1;
        bool open_when_typed = false;
        clock.set_input_check([&](std::span<const int>) {
            std::int64_t now = clock.monotonic_us();
            if (now > t0 + 10'000'000) throw Hung{};
            if (now < t0 + 1'000'000) {
                if (now >= repeat_at) {
                    pty.type(combo);
                    repeat_at += 50'000;
                }
            } else if (typed_at < 0 && now >= t0 + 1'500'000) {
                open_when_typed = screen.dump().find("Debug Window") != std::string::npos;
                pty.type(closing);
                typed_at = now;
                return true;
            }
            return false;
        });
        try {
            comm.debug_window("[LINE]\n");
        } catch (const Hung&) {
            ADD_FAILURE() << "the window never closed";
        }
        clock.set_input_check(nullptr);
        EXPECT_GE(typed_at, 0) << "closed before the key, after "
                               << (clock.monotonic_us() - t0) / 1000 << " ms";
        EXPECT_TRUE(open_when_typed);
        EXPECT_EQ(screen.dump().find("Debug Window"), std::string::npos);
        EXPECT_FALSE(pty.term->key_waiting());
        EXPECT_FALSE(tk.key_held(platform::kScanCtrl) && tk.key_held(platform::kScanShift));
    }
}

struct Headless {
    platform::FakeClock clock;
    platform::FakeKeyboard kb;
    platform::InputHub hub{clock, kb};
};

TEST(HeadlessCommWindow, WholeLinesGoToTheErrorStreamAndTheLog) {
    testing::RecordingSink sink;
    Headless h;
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    {
        HeadlessCommWindow comm(h.hub, err);
        comm.show(161, "C QQ2");
        comm.show(161, "BBS\n*** CONNECTED to QQ2BBS\r\n");
        comm.show(225, sj("ホームBBS"));
        EXPECT_EQ(sink.logs.size(), 2u);  // the open line waits for its end
        comm.debug_window("[x]\n");
    }  // ends the open line
    std::rewind(err);
    char buf[256] = {};
    std::string out(buf, std::fread(buf, 1, sizeof buf - 1, err));
    std::fclose(err);
    EXPECT_EQ(out, "C QQ2BBS\n*** CONNECTED to QQ2BBS\nホームBBS[x]\n");
    ASSERT_EQ(sink.logs.size(), 3u);
    EXPECT_EQ(sink.logs[0].category, "COM");
    EXPECT_EQ(sink.logs[1].text, "*** CONNECTED to QQ2BBS");
    EXPECT_EQ(sink.logs[2].text, sj("ホームBBS[x]"));
}

// An error stream that records each write it makes, buffered as the
// program's own.
class RecordedStream {
  public:
    RecordedStream() {
        cookie_io_functions_t io{};
        io.write = [](void* self, const char* buf, std::size_t n) -> ssize_t {
            static_cast<RecordedStream*>(self)->writes.emplace_back(buf, n);
            return static_cast<ssize_t>(n);
        };
        file = fopencookie(this, "w", io);
        std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    }
    ~RecordedStream() { std::fclose(file); }
    std::string all() const {
        std::string out;
        for (const auto& w : writes) out += w;
        return out;
    }
    std::FILE* file;
    std::vector<std::string> writes;
};

// Lines as the line reader shows them: the text, then its line end.
void lines_show(HeadlessCommWindow& comm, int from, int to) {
    for (int i = from; i <= to; ++i) {
        comm.show(225, "line " + std::to_string(i));
        comm.show(225, "\n");
    }
}

TEST(HeadlessCommWindow, ALineStreamGoesOutOnceAFrameAndBeforeEveryWaitInOrder) {
    testing::HoldingSink sink;
    Headless h;
    RecordedStream err;
    HeadlessCommWindow comm(h.hub, err.file);
    std::string expected;
    std::vector<std::string> logged;
    auto show = [&](int from, int to) {
        lines_show(comm, from, to);
        for (int i = from; i <= to; ++i) {
            expected += "line " + std::to_string(i) + "\n";
            logged.push_back("line " + std::to_string(i));
        }
    };
    // Within a frame everything is held; another writer of the stream keeps
    // its place among the lines.
    show(1, 2);
    std::fputs("a notice\n", err.file);
    expected += "a notice\n";
    show(3, 500);
    EXPECT_TRUE(err.writes.empty());
    EXPECT_TRUE(sink.logs.empty());
    // A frame later the flood goes out, in one write, within a few lines.
    h.clock.advance_us(platform::kFrameUs);
    show(501, 520);
    ASSERT_EQ(err.writes.size(), 1u);
    EXPECT_EQ(err.writes[0].substr(0, 23), "line 1\nline 2\na notice\n");
    EXPECT_GE(sink.logs.size(), 501u);
    EXPECT_EQ(sink.texts(),
              std::vector<std::string>(logged.begin(), logged.begin() + sink.logs.size()));
    // Before the program waits, whatever came since goes out.
    show(521, 522);
    comm.show(225, "cmd:");
    h.hub.wait_until(h.clock.monotonic_us() + 1000);
    ASSERT_EQ(err.writes.size(), 2u);
    EXPECT_EQ(err.all(), expected);
    EXPECT_EQ(sink.texts(), logged);
    EXPECT_TRUE(sink.held.empty());
    // The end of the run ends the open line.
    comm.flush();
    ASSERT_EQ(err.writes.size(), 3u);
    EXPECT_EQ(err.writes[2], "cmd:\n");
    logged.push_back("cmd:");
    EXPECT_EQ(sink.texts(), logged);
}

}  // namespace
}  // namespace zabu::ui
