// The simple terminal on the fake clock and scripted lines: its time-out and
// what holds it open, what opening and closing do to each kind of line (the
// connect text, converse mode, RTS on an FBB direct line), uploads, the click
// on receive, typed lines and the break, and a script's PORT.
#include "standby/terminal.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/fake/fake_file_system.h"
#include "platform/keys.h"
#include "standby/standby_fixture.h"

namespace zabu::standby {
namespace {

using platform::key_ascii;
using testing::StandbyFixture;

struct TermRun {
    int result;
    std::int64_t seconds;
};

// Runs the terminal on the current port. `at` is called at each look at the
// input with the seconds since the start; a quit request ends a terminal
// that is still open after an hour.
TermRun terminal_run(StandbyFixture& h, bool chat, std::function<void(std::int64_t)> at = {}) {
    std::int64_t start = h.clock.unix_time();
    h.clock.set_input_check([&](std::span<const int> fds) {
        std::int64_t now = h.clock.unix_time() - start;
        if (at) at(now);
        if (now > 3600) h.st.quit.request(session::QuitCause::kSignal);
        return h.keys.pace(fds);
    });
    int r = simple_terminal(h.st, chat);
    h.clock.set_input_check({});
    return {r, h.clock.unix_time() - start};
}

// Chooses a menu item: GRPH is held until the menu has taken the keys,
// which come as typed, one at each wait for a key.
void menu_choose(StandbyFixture& h, std::initializer_list<int> keys) {
    h.keys.hold(platform::kScanGrph);
    for (int k : keys) h.keys.push_paced(k);
}
void menu_done(StandbyFixture& h) {
    if (h.keys.pending() == 0) h.keys.release(platform::kScanGrph);
}
void type(StandbyFixture& h, std::string_view text) {
    for (char c : text) h.keys.push_paced(key_ascii(static_cast<unsigned char>(c)));
}

TEST(SimpleTerminal, ClosesAfterItsTimeOutUnlessACaptureRuns) {
    {
        StandbyFixture h;
        h.st.config.terminal_timeout = 60;
        TermRun r = terminal_run(h, false);
        EXPECT_EQ(r.result, 1);
        EXPECT_GE(r.seconds, 61);
        EXPECT_LE(r.seconds, 62);
        EXPECT_TRUE(h.sink.noticed("時間切れ"));
    }
    {
        // A typed line at 40 s gives another 60 s.
        StandbyFixture h;
        h.st.config.terminal_timeout = 60;
        bool typed = false;
        TermRun r = terminal_run(h, false, [&](std::int64_t s) {
            if (s >= 40 && !typed) {
                type(h, "hi\r");
                typed = true;
            }
        });
        EXPECT_EQ(r.result, 1);
        EXPECT_GE(r.seconds, 101);
        EXPECT_LE(r.seconds, 102);
    }
    {
        // A capture holds it open; data still goes into the file.
        StandbyFixture h;
        h.st.config.terminal_timeout = 60;
        h.st.config.temp_dir = h.dir.path().string() + "/";
        menu_choose(h, {key_ascii('D'), platform::kKeyCr});
        bool fed = false;
        TermRun r = terminal_run(h, false, [&](std::int64_t s) {
            menu_done(h);
            if (s >= 500 && !fed) {
                h.tnc().feed("one\r\ntwo\r");
                fed = true;
            }
        });
        EXPECT_EQ(r.result, 0);  // ended by the quit request
        EXPECT_GT(r.seconds, 3600);
        EXPECT_EQ(h.dir.read("ZABU.DWN"), "one\r\ntwo\r\n");
    }
}

TEST(SimpleTerminal, OpeningAndClosingByKindOfLine) {
    // clang-format off
    struct Case {
        int tnc; bool chat;
        std::string sent;           // what opening sent on the line
        bool rts_open, rts_after;   // RTS while open and after it closed
    } cases[] = {
        {link::kTncSerial, false, "*** CONNECTED to QQ0AAA\r", true, true},
        {link::kTncSerial, true, "", true, true},
        {link::kTncSerialFbb, false, "", true, false},    // RTS makes and ends the link
        {link::kTncSerialFbb, true, "", true, true},      // the caller's link stays up
        {link::kTncTnc2, true, "\x03" "CONVERS\r", true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tnc) + (c.chat ? " chat" : ""));
        StandbyFixture h({c.tnc, -2, -2});
        h.st.config.terminal_timeout = 5;
        // A caller on the FBB line is connected: RTS is up.
        if (c.chat) h.st.ports.port_set_rts(0, true);
        h.tnc().take();
        bool rts_open = false;
        bool first = true;
        std::string sent;
        terminal_run(h, c.chat, [&](std::int64_t s) {
            if (!first || s < 1) return;  // the terminal has opened
            first = false;
            rts_open = h.tnc().rts;
            sent = h.tnc().take();
        });
        // After the terminal's TNC set.
        EXPECT_TRUE(sent.ends_with(c.sent)) << sent;
        if (c.sent.empty()) {
            EXPECT_EQ(sent.find("CONNECTED"), std::string::npos) << sent;
        }
        EXPECT_EQ(rts_open, c.rts_open);
        EXPECT_EQ(h.tnc().rts, c.rts_after);
    }
}

TEST(SimpleTerminal, UploadSendsEachLineEndAsOneCr) {
    StandbyFixture h({link::kTncSerial, -2, -2});
    h.dir.write("up.txt", "A\r\nB\nC");
    menu_choose(h, {key_ascii('U')});
    type(h, "up.txt\r");
    std::string sent;
    TermRun r = terminal_run(h, false, [&](std::int64_t s) {
        menu_done(h);
        if (s >= 10) h.st.quit.request(session::QuitCause::kSignal);
    });
    EXPECT_EQ(r.result, 0);
    std::string written = h.tnc().written;
    EXPECT_NE(written.find("A\rB\rC"), std::string::npos) << written;
    EXPECT_EQ(written.find('\n', written.find("A\r")), std::string::npos) << written;
    EXPECT_TRUE(h.sink.noticed("6 バイトのファイルをアップロードしました"));
    // The end of the file: a short beep.
    ASSERT_EQ(h.buzzer.tones().size(), 1u);
    EXPECT_EQ(h.buzzer.tones()[0].length_us, 6 * platform::kFrameUs);
}

TEST(SimpleTerminal, MissingFilesGiveANoticeAndTheTerminalGoesOn) {
    StandbyFixture h({link::kTncSerial, -2, -2});
    h.st.config.terminal_timeout = 30;
    h.st.config.temp_dir = (h.dir.path() / "nodir").string() + "/";
    menu_choose(h, {key_ascii('U')});
    type(h, "none.txt\r");
    bool second = false;
    TermRun r = terminal_run(h, false, [&](std::int64_t s) {
        menu_done(h);
        if (s >= 5 && !second) {
            menu_choose(h, {key_ascii('D'), platform::kKeyCr});
            second = true;
        }
    });
    EXPECT_TRUE(h.sink.noticed(" ファイル(none.txt)が見つかりません "));
    EXPECT_TRUE(h.sink.noticed("がオープンできません"));
    EXPECT_EQ(r.result, 1);  // still open until its time-out
}

// A capture or an upload whose file fails part way stops and says so: the
// capture file keeps no torn piece, the upload is never told as sent whole.
TEST(SimpleTerminal, FileFaultsStopTheTransferAndSayWhy) {
    using Op = platform::FakeFileSystem::Op;
    {
        platform::FakeFileSystem disk;
        StandbyFixture h(&disk, {link::kTncSerial, -2, -2});
        h.st.config.temp_dir = "/t/";
        disk.put("/t/ZABU.DWN", "old\r\n");
        menu_choose(h, {key_ascii('D'), platform::kKeyCr});
        int fed = 0;
        terminal_run(h, false, [&](std::int64_t s) {
            menu_done(h);
            if (s >= 2 && fed == 0) {
                h.tnc().feed("one\r");
                fed = 1;
            } else if (s >= 4 && fed == 1) {
                disk.capacity_set(disk.used() + 3);  // the disk fills up
                h.tnc().feed("two\r");
                fed = 2;
            } else if (s >= 6 && fed == 2) {
                h.tnc().feed("three\r");  // after the stop: not written
                fed = 3;
            }
            if (s >= 10) h.st.quit.request(session::QuitCause::kSignal);
        });
        EXPECT_EQ(disk.contents("/t/ZABU.DWN"), "old\r\none\r\n");
        EXPECT_TRUE(h.sink.noticed("ダウンロード(/t/ZABU.DWN)の書き込みに失敗したので中止します"));
        EXPECT_TRUE(h.sink.logged("ERR", "/t/ZABU.DWN cannot be written"));
    }
    {
        platform::FakeFileSystem disk;
        StandbyFixture h(&disk, {link::kTncSerial, -2, -2});
        disk.put("up.txt", std::string(200, 'A'));
        disk.fault_add({Op::kRead, "up.txt", EIO, 1});  // the second read fails
        menu_choose(h, {key_ascii('U')});
        type(h, "up.txt\r");
        terminal_run(h, false, [&](std::int64_t s) {
            menu_done(h);
            if (s >= 10) h.st.quit.request(session::QuitCause::kSignal);
        });
        EXPECT_TRUE(h.sink.noticed("アップロード(up.txt)の読み込みに失敗したので中止します"));
        EXPECT_TRUE(h.sink.logged("ERR", "up.txt cannot be read"));
        EXPECT_FALSE(h.sink.noticed("バイトのファイルをアップロードしました"));
        EXPECT_EQ(h.tnc().written.find(std::string(65, 'A')), std::string::npos);
    }
}

TEST(SimpleTerminal, ClickOnReceiveTypedLinesAndTheBreak) {
    StandbyFixture h;
    h.st.config.terminal_timeout = 100;
    menu_choose(h, {key_ascii('K')});
    int step = 0;
    terminal_run(h, false, [&](std::int64_t s) {
        menu_done(h);
        if (s >= 5 && step == 0) {
            h.tnc().feed("data\r");
            step = 1;
        } else if (s >= 10 && step == 1) {
            type(h, "MH\r");
            h.keys.push_paced(key_ascii(0x03));
            step = 2;
        } else if (s >= 15 && step == 2) {
            menu_choose(h, {key_ascii('K')});
            step = 3;
        } else if (s >= 20 && step == 3) {
            h.tnc().feed("more\r");
            step = 4;
        }
    });
    EXPECT_TRUE(h.sink.noticed("受信音はONです"));
    EXPECT_TRUE(h.sink.noticed("受信音はOFFです"));
    // The click sounded for the first data only.
    EXPECT_EQ(h.buzzer.tones().size(), 1u);
    EXPECT_FALSE(h.st.standby.terminal.click);
    std::string written = h.tnc().written;
    EXPECT_NE(written.find("MH\r\x03"), std::string::npos) << written;
}

// A GRPH press the loop did not sense as held (it came while the terminal
// was busy, or the look came late) still opens the menu, not the typed line.
TEST(SimpleTerminal, AGrphPressAmongTypedKeysOpensTheMenu) {
    StandbyFixture h;
    h.st.config.terminal_timeout = 100;
    type(h, "MH");
    h.keys.push_paced(platform::kKeyGrph);
    h.keys.push_paced(key_ascii('Q'));
    TermRun r = terminal_run(h, false);
    EXPECT_EQ(r.result, 0);
    EXPECT_LT(r.seconds, 100);
}

TEST(SimpleTerminal, AScriptsPortChoiceEndsWithTheScript) {
    StandbyFixture h({link::kTncTnc2, link::kTncTnc2, -2});
    h.dir.write("ZABU.CFG",
                "[forward-identification]\r\nQQ2BBS HOME\r\n"
                "[atl-other]\r\nPORT B\r\nTX \"MH\"\r\nEND SUCCESS\r\n");
    h.st.config.terminal_timeout = 20;
    menu_choose(h, {key_ascii('R')});
    type(h, "other\r");
    terminal_run(h, true, [&](std::int64_t) { menu_done(h); });
    EXPECT_NE(h.tnc(1).written.find("MH\r"), std::string::npos) << h.tnc(1).written;
    EXPECT_TRUE(h.sink.noticed("ATL終了"));
    // The caller the terminal chatted with is on port A still.
    EXPECT_EQ(h.st.ports.current_port(), 0);
}

// The list screen's terminal menu: a port's letter opens the terminal there
// for its time, a port not in use says so, X runs the outside program.
TEST(TerminalMenu, PortsAndTheOutsideProgram) {
    StandbyFixture h({link::kTncTnc2, link::kTncSerial, -2});
    h.st.config.terminal_timeout = 5;
    h.st.config.terminal_path = "myterm -x";
    h.st.ports.set_current_port(0);
    h.tnc(1).take();
    std::int64_t start = h.clock.unix_time();
    h.clock.set_input_check([&](std::span<const int> fds) {
        if (h.clock.unix_time() - start > 600) h.st.quit.request(session::QuitCause::kSignal);
        return h.keys.pace(fds);
    });
    auto choose = [&](char key) {
        h.keys.push_paced(key_ascii(key));
        terminal_menu(h.st);
    };
    // B: the terminal on the direct line, which got the connect text, and
    // the current port back on A afterwards.
    choose('B');
    EXPECT_NE(h.tnc(1).written.find("*** CONNECTED to QQ0AAA\r"), std::string::npos);
    EXPECT_TRUE(h.sink.noticed("時間切れ"));
    EXPECT_EQ(h.st.ports.current_port(), 0);
    choose('C');
    EXPECT_TRUE(h.sink.noticed("Port C is not in use"));
    EXPECT_TRUE(h.processes.commands.empty());
    choose('X');
    h.clock.set_input_check({});
    EXPECT_EQ(h.processes.commands, std::vector<std::string>{"myterm -x"});
}

}  // namespace
}  // namespace zabu::standby
