/*
 * Checks the reading of port sections, the TNC type table, the line log and the port operations,
 * with scripted lines in place of devices. A port test changes the fixture's settings before it
 * calls open, since that is when they take effect. It then feeds bytes or alters modem bits on a
 * scripted line, calls an operation, and compares what the line took, what the view and log
 * received, and how far the fixture's clock moved. Those clock readings are simulated time, so a
 * minute's give-up can be tested exactly. A RecordingSink or fatal hook has to exist before the
 * call whose output it is to catch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "link/link_test_support.h"
#include "platform/linux/system.h"

namespace zabu::link {
namespace {

// Made on the first call and shared by the line log tests. Being static, it outlives each test
// that holds the returned reference.
platform::FileSystem& test_files() {
    static platform::LinuxFileSystem files;
    return files;
}

using testing::PortsFixture;
using zabu::testing::RecordingSink;
using zabu::testing::TempDir;
using zabu::testing::ThrowingFatalHook;

// Port A gives every key a value that can be told from the others, in mixed case (@tnc=kpc4). Port
// C gives the values that need correction or another spelling, and the last section has a name
// that only begins like a port's.
TEST(PortSections, ReadsEveryKey) {
    TempDir dir;
    dir.write("ZABU.CFG",
              "[port-a]\r\n"
              "; comment @SPEED=1200\r\n"
              "@SPEED=4800\r\n@LEN=7\r\n@STOP=1\r\n@PARITY=even\r\n@WAIT=3\r\n"
              "@BUFSIZE=1024\r\n@PACLEN=96\r\n@WAIT-CMD=4\r\n@DTRCTRL=ON\r\n@SOFTFLOW=yes\r\n"
              "@AIWAB98-01=OFF\r\n@RESMAILFOR=NO\r\n@TX-CRLF=ON\r\n@DCD=AUTO\r\n"
              "@TXCOLOR=2\r\n@RXCOLOR=3\r\n@tnc=kpc4\r\n@MODE=FM\r\n@FREQ=430.90\r\n"
              "@DEVICE=tcp:localhost:8001\r\n"
              "[port-c]\r\n@TNC=SERIALFBB\r\n@LEN=12\r\n@PARITY=Odd\r\n"
              "[port-b-not]\r\n@SPEED=1\r\n");
    RecordingSink sink;
    PortSettings s = port_sections_read(dir.file("ZABU.CFG"));
    const PortRecord& a = s.ports[0];
    EXPECT_TRUE(a.in_use);
    EXPECT_EQ(a.line.speed, 4800u);
    EXPECT_EQ(a.line.data_bits, 7);
    EXPECT_EQ(a.line.stop, 1);
    EXPECT_EQ(a.line.parity, 2);
    EXPECT_EQ(a.line.char_wait, 3u);
    EXPECT_EQ(a.buf_size, 1024);
    EXPECT_EQ(a.paclen, 96);
    EXPECT_EQ(a.wait_cmd, 4);
    EXPECT_EQ(a.dtr_ctrl, 1);
    EXPECT_EQ(a.soft_flow, 1);
    EXPECT_EQ(a.aiwa_board, 0);
    EXPECT_EQ(a.res_mailfor, 0);
    EXPECT_EQ(a.tx_crlf, 1);
    EXPECT_EQ(a.dcd, 2);
    // A colour number n is stored as n * 32 + 1, so @TXCOLOR=2 gives 65 and @RXCOLOR=3 gives 97.
    EXPECT_EQ(a.tx_color, 2 * 32 + 1);
    EXPECT_EQ(a.rx_color, 3 * 32 + 1);
    EXPECT_EQ(a.tnc, kTncKpc4);
    EXPECT_EQ(a.mode, "FM");
    EXPECT_EQ(a.freq, "430.90");
    EXPECT_EQ(a.device, "tcp:localhost:8001");
    // [port-b-not] must not count as [port-b]: section names match whole, not by their beginning.
    EXPECT_FALSE(s.ports[1].in_use);
    EXPECT_EQ(s.ports[2].tnc, kTncSerialFbb);
    // @LEN=12 is no usable data length and becomes 8, while port A's 7 is kept.
    EXPECT_EQ(s.ports[2].line.data_bits, 8);
    EXPECT_EQ(s.ports[2].line.parity, 1);
    // Ports A and C both name a TNC; the later one becomes the current port.
    EXPECT_EQ(s.current_port, 2);
    EXPECT_EQ(sink.startup_text, "");
}

TEST(PortSections, RejectsUnknownKeysAndTypes) {
    TempDir dir;
    dir.write("ZABU.CFG", "[port-b]\r\n@SPEEDY=1\r\n@TNC=TNC3\r\n\r\n[port-a]\r\n@FOO\r\n");
    RecordingSink sink;
    PortSettings s = port_sections_read(dir.file("ZABU.CFG"));
    EXPECT_EQ(s.ports[1].tnc, kTncUnknown);
    EXPECT_FALSE(tnc_has_command_mode(kTncUnknown));
    EXPECT_FALSE(tnc_is_direct_line(kTncUnknown));
    // The reports come in port order, not file order: port A's @FOO stands last in the file but is
    // reported first. Within port B the file's order holds.
    EXPECT_EQ(sink.startup_text, sj("\t[port]sectionに不正な指定があります(@FOO)\n") +
                                     sj("\t[port]sectionに不正な指定があります(@SPEEDY)\n") +
                                     sj("\t@TNCの指定が違います\n"));
    // The @TNC line was accepted (with its report): it names the current port.
    EXPECT_EQ(s.current_port, 1);
}

TEST(PortSections, BadParityIsFatal25) {
    TempDir dir;
    dir.write("ZABU.CFG", "[port-a]\r\n@PARITY=Mark\r\n");
    // Turns the fatal exit into an exception, so the test can read the exit code. FAIL() below is
    // reached only if the bad parity was accepted.
    ThrowingFatalHook hook;
    try {
        port_sections_read(dir.file("ZABU.CFG"));
        FAIL();
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 25);
    }
}

TEST(TncTypes, TableAndClasses) {
    EXPECT_EQ(tnc_type_lookup("tnc2.114"), kTncTnc2_114);
    EXPECT_EQ(tnc_type_lookup("Bridge"), kTncBridge);
    EXPECT_EQ(tnc_type_lookup("KISS"), kTncKiss);
    EXPECT_EQ(tnc_type_lookup("agw"), kTncAgw);
    EXPECT_EQ(tnc_type_lookup(""), kTncUnknown);
    // The two classes are not opposites: code 4 is in both and code 6 in neither. Code 6 also has
    // an empty name, checked after the loop, so a caller can't take "not a command TNC" to mean
    // "direct line".
    for (int code = 0; code <= 9; ++code) {
        bool cmd =
            code == 1 || code == 2 || code == 3 || code == 4 || code == 5 || code == 7 || code == 9;
        bool direct = code == 0 || code == 4 || code == 8;
        EXPECT_EQ(tnc_has_command_mode(code), cmd) << code;
        EXPECT_EQ(tnc_is_direct_line(code), direct) << code;
    }
    EXPECT_STREQ(tnc_type_name(6), "");
}

// The -2 leaves port B out of use: it gets its own startup message, no line is made for it, and
// sends and reads on it return -1.
TEST(Ports, OpenAllReportsAndSetsLines) {
    RecordingSink sink;
    PortsFixture rig;
    rig.settings.ports[0].line.speed = 1200;
    rig.settings.ports[0].buf_size = 0;
    rig.open({kTncTnc2, -2, kTncSerialFbb});
    EXPECT_EQ(sink.startup_text, sj("\t最大回線数は3回線です。(TRILINE/98)\n") + sj("\t") + "A" +
                                     sj(" ポートを初期化しました\n") + sj("\t") + "B" +
                                     sj(" ポートは使用しません\n") + sj("\t") + "C" +
                                     sj(" ポートを初期化しました\n"));
    // Speed comes from port_set_line and hardware flow from port_set_control, which runs later.
    // Both are seen here because the channel keeps one parameter record and hands it over whole
    // each time; a fresh record in the second call would lose the speed.
    EXPECT_EQ(rig.tnc(0).params.speed, 1200u);
    EXPECT_TRUE(rig.tnc(0).params.hard_flow);
    // A buffer size of 0 still gives a usable ring, of 128 bytes.
    EXPECT_EQ(rig.ports->driver(0)->size(), 128u);
    EXPECT_TRUE(rig.tnc(0).rts);
    EXPECT_FALSE(rig.tnc(2).rts);  // a SERIALFBB line waits for the link
    EXPECT_EQ(rig.line[1], nullptr);
    EXPECT_EQ(rig.ports->port_send_text(1, "x\n"), -1);
    EXPECT_EQ(rig.ports->port_read_char(1), -1);
    // 7 is no port at all, so the answer is 1. A valid port that is closed would answer
    // kStatusAlways instead.
    EXPECT_EQ(rig.ports->port_status(7), 1u);
}

TEST(Ports, SendTextConvertsNewlinesAndLogsUnchanged) {
    TempDir dir;
    RecordingSink sink;
    PortsFixture rig;
    rig.settings.ports[0].tx_crlf = 1;
    rig.open({kTncSerial, kTncTnc2, -2});
    ASSERT_TRUE(rig.ports->line_log().start(test_files(), dir.file("LINE.LOG")));
    EXPECT_EQ(rig.ports->port_send_text(0, "AB\nC"), 0);
    EXPECT_EQ(rig.tnc(0).take(), "AB\r\nC");
    rig.ports->port_send_text(1, "D\n");
    EXPECT_EQ(rig.tnc(1).take(), "D\r");
    rig.ports->line_log().stop();
    // Both ports write to one log, which gets the text as the caller gave it and ends lines with
    // CR LF itself. So "D\n" is logged as "D\r\n" although port B sent only "D\r".
    EXPECT_EQ(dir.read("LINE.LOG"), "AB\r\nCD\r\n");
    EXPECT_TRUE(sink.noticed("RS232C入出力記録を中止します"));
}

// Every wait of the program tells each open line first, whoever waits:
// what a line holds back to fill a frame goes before the program sleeps.
TEST(Ports, EveryWaitTellsTheOpenLinesFirst) {
    PortsFixture rig;
    rig.open({kTncTnc2, -2, kTncTnc2});
    struct Case {
        const char* what;
        std::function<void()> wait;
    } cases[] = {
        {"port wait", [&] { rig.ports->wait_input(rig.clock.monotonic_us() + 1000); }},
        {"key wait", [&] { rig.hub.wait_until(rig.clock.monotonic_us() + 1000); }},
        {"frame wait", [&] { rig.hub.frame_wait(1); }},
    };
    for (const Case& c : cases) {
        // The hub calls each open channel's sender_waits before it sleeps, through the callback
        // that watch() registered. Only a rise in the count is asked for; how often one wait tells
        // a line is left open.
        int before0 = rig.tnc(0).waits, before2 = rig.tnc(2).waits;
        c.wait();
        EXPECT_GT(rig.tnc(0).waits, before0) << c.what;
        EXPECT_GT(rig.tnc(2).waits, before2) << c.what;
    }
}

// The current port is the link session's: the ports start it at the
// settings' port, and a port chosen on either side is where text goes.
TEST(Ports, CurrentPortIsTheLinkSessions) {
    PortsFixture rig;
    // Deliberately unlike the settings' port, so the 1 seen after open can only have come from the
    // settings.
    rig.session.port = 0;
    rig.settings.current_port = 1;
    rig.open({kTncTnc2, kTncTnc2, -2});
    EXPECT_EQ(rig.session.port, 1);
    rig.ports->port_send_text("one\n");
    EXPECT_EQ(rig.tnc(1).take(), "one\r");
    rig.session.port = 0;
    EXPECT_EQ(rig.ports->current_port(), 0);
    rig.ports->port_send_text("zero\n");
    EXPECT_EQ(rig.tnc(0).take(), "zero\r");
    EXPECT_EQ(rig.tnc(1).take(), "");
    rig.ports->set_current_port(1);
    EXPECT_EQ(rig.session.port, 1);
}

// Ports made before the configuration is read use none until they are
// configured; then the settings' ports open through the opener given and
// the settings' port is the current one.
TEST(Ports, ConfiguredLaterOpenWhatTheSettingsSay) {
    PortsFixture rig;
    Ports ports(rig.hub, rig.cfg, PortSettings{}, rig.session, rig.view);
    EXPECT_FALSE(ports.in_use(0));
    EXPECT_EQ(ports.port_send_text(0, "x\n"), -1);
    rig.settings.ports[1].in_use = true;
    rig.settings.ports[1].tnc = kTncTnc2;
    rig.settings.current_port = 1;
    // No valid port number, so the 1 expected below shows that the new opener was really called.
    int opened = -1;
    ports.ports_configure(rig.settings,
                          [&](int port, const std::string&, bool, platform::LineError*) {
                              opened = port;
                              auto l = std::make_unique<testing::ScriptedTnc>();
                              // Ports takes ownership of the line; the fixture keeps only a plain
                              // pointer, good for as long as the port stays open.
                              rig.line[port] = l.get();
                              return std::unique_ptr<platform::SerialLine>(std::move(l));
                          });
    EXPECT_EQ(rig.session.port, 1);
    ports.ports_open_all();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(ports.is_open(1));
    EXPECT_FALSE(ports.is_open(0));
    rig.tnc(1).take();
    EXPECT_EQ(ports.port_send_text("one\n"), 0);
    EXPECT_EQ(rig.tnc(1).take(), "one\r");
}

// Sent text is shown as given, in the port's transmit colour, only with echo
// on; the ports open with it off.
TEST(Ports, SendTextEcho) {
    PortsFixture rig;
    rig.settings.ports[0].tx_color = 97;
    rig.open();
    EXPECT_FALSE(rig.ports->echo());
    rig.ports->set_echo(true);
    rig.ports->port_send_text(0, "hi\n");
    rig.ports->set_echo(false);
    rig.ports->port_send_text(0, "quiet\n");
    using Shown = std::vector<std::pair<int, std::string>>;
    // The view gets the text before newlines are converted: "hi\n" here, but "hi\r" on the line.
    EXPECT_EQ(rig.view.shown, (Shown{{97, "hi\n"}}));
    EXPECT_EQ(&rig.ports->view(), &rig.view);
    EXPECT_EQ(rig.tnc().take(), "hi\rquiet\r");
}

// A password goes out as it is; the echo and the line log see stars.
TEST(Ports, SecretTextIsSentWholeAndShownAsStars) {
    TempDir dir;
    RecordingSink sink;
    PortsFixture rig;
    rig.settings.ports[0].tx_color = 97;
    rig.open();
    rig.ports->set_echo(true);
    ASSERT_TRUE(rig.ports->line_log().start(test_files(), dir.file("LINE.LOG")));
    EXPECT_EQ(rig.ports->port_send_secret(0, "s3cr$t\n"), 0);
    EXPECT_EQ(rig.tnc().take(), "s3cr$t\r");
    rig.ports->line_log().stop();
    using Shown = std::vector<std::pair<int, std::string>>;
    // Each line that isn't empty becomes eight stars whatever its length, so six characters sent
    // show as eight. The newline stays, which keeps the log's lines whole.
    EXPECT_EQ(rig.view.shown, (Shown{{97, "********\n"}}));
    EXPECT_EQ(dir.read("LINE.LOG"), "********\r\n");
    EXPECT_EQ(rig.ports->port_send_secret(1, "x\n"), -1);
}

TEST(Ports, LineLogMenu) {
    TempDir dir;
    RecordingSink sink;
    LineLog log;
    std::string asked;
    std::optional<std::string> answer = dir.file("A.LOG");
    // Captures answer by reference, so assigning to it later changes what the next prompt returns.
    // An empty optional stands for a cancelled prompt.
    auto ask = [&](const std::string& prompt) {
        asked = prompt;
        return answer;
    };
    line_log_menu(log, test_files(), 's', ask);
    EXPECT_EQ(asked, sj("記録ファイル名"));
    EXPECT_TRUE(log.is_open());
    EXPECT_TRUE(
        sink.noticed(string_printf("RS232C入出力記録(%s)を開始しました", answer->c_str()).c_str()));
    log.write("one\n");
    // A second start closes the first file.
    answer = dir.file("B.LOG");
    line_log_menu(log, test_files(), 'S', ask);
    log.write("two\n");
    line_log_menu(log, test_files(), 'E', ask);
    EXPECT_FALSE(log.is_open());
    EXPECT_TRUE(sink.noticed("RS232C入出力記録を中止します"));
    EXPECT_EQ(dir.read("A.LOG"), "one\r\n");
    EXPECT_EQ(dir.read("B.LOG"), "two\r\n");
    // Cancelled: nothing opens.
    answer.reset();
    line_log_menu(log, test_files(), 'S', ask);
    EXPECT_FALSE(log.is_open());
}

TEST(Ports, LineLogThatCannotOpen) {
    RecordingSink sink;
    LineLog log;
    // The directory doesn't exist, so the file can't be created. This must give a notice and a
    // false result, with the log left closed, and not end the program.
    EXPECT_FALSE(log.start(test_files(), "/nonexistent-dir/x.log"));
    EXPECT_FALSE(log.is_open());
    EXPECT_TRUE(sink.noticed("がオープンできません"));
}

TEST(Ports, HoldSparesSerialFbbAndStopClearsXoff) {
    PortsFixture rig;
    rig.settings.ports[0].soft_flow = 1;
    rig.open({kTncTnc2, kTncSerialFbb, kTncSerial});
    // A SERIALFBB port opens with RTS low. It is raised by hand here so that a hold wrongly
    // applied to it would show.
    rig.ports->port_set_rts(1, true);
    rig.ports->ports_hold(true);
    EXPECT_FALSE(rig.tnc(0).rts);
    EXPECT_TRUE(rig.tnc(1).rts);
    EXPECT_FALSE(rig.tnc(2).rts);
    // ports_hold builds the control flags anew, so it has to add soft flow again; otherwise a hold
    // would switch XON/XOFF off.
    EXPECT_TRUE(rig.ports->driver(0)->soft_flow());
    rig.ports->ports_hold(false);
    EXPECT_TRUE(rig.tnc(0).rts);

    // 0x13 is XOFF. It takes effect only once the driver has received it, which the read below
    // brings about by pumping the line.
    rig.tnc(0).feed("\x13");
    rig.ports->port_read_char(0);
    EXPECT_EQ(rig.ports->port_put(0, 'a'), -1);
    rig.ports->stop_key();
    EXPECT_EQ(rig.ports->port_put(0, 'a'), 'a');
}

// A send held by XOFF waits (a minute at most) until STOP releases it.
TEST(Ports, SendHeldByXoffWaitsForStop) {
    PortsFixture rig;
    rig.settings.ports[0].soft_flow = 1;
    rig.open();
    rig.tnc(0).feed("\x13");
    rig.ports->port_read_char(0);
    EXPECT_EQ(rig.ports->port_send_char(0, 'y'), -1);
    EXPECT_GE(rig.clock.monotonic_us(), 60'000'000);
    // The port is stuck by now, and put_wait looks at STOP before its first try on a stuck line.
    // That clears the XOFF, so 'z' goes at once; 'y' was given up and is not sent later.
    rig.keyboard.hold(kScanStop);
    EXPECT_EQ(rig.ports->port_send_char(0, 'z'), 'z');
    EXPECT_EQ(rig.tnc(0).take(), "z");
}

// A line that never takes a byte holds one text for about a minute, not a
// minute per byte; then it is stuck: later texts fail at once, with one
// notice and one ERR line, until the line takes bytes again.
TEST(Ports, StalledLineIsStuckUntilItTakesBytesAgain) {
    RecordingSink sink;
    PortsFixture rig;
    rig.settings.ports[0].tx_crlf = 1;
    rig.open();
    rig.tnc().modem &= ~platform::kModemCts;  // hardware flow: nothing may go
    // port_send_text returns 0 for a port in use even when the line took nothing. The failure
    // shows in the time spent, in take() and in port_send_char.
    auto took = [&](const char* text) {
        auto start = rig.clock.monotonic_us();
        EXPECT_EQ(rig.ports->port_send_text(0, text), 0);
        return rig.clock.monotonic_us() - start;
    };
    for (int episode = 0; episode < 2; ++episode) {
        SCOPED_TRACE(episode);
        // With CR LF endings this is 21 bytes, yet it costs one give-up time: put_wait leaves the
        // rest of the text at the first byte that times out.
        auto first = took("ECHO OFF\nCONOK OFF\n");
        EXPECT_GE(first, 60'000'000);
        EXPECT_LT(first, 62'000'000);
        // Exactly 0, as a stuck line gets one try and put_wait leaves before its frame wait. Each
        // new text resets the stall time but not the stuck flag.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(took("MONITOR OFF\n"), 0);
        EXPECT_EQ(rig.ports->port_send_char(0, 'x'), -1);
        EXPECT_EQ(rig.tnc().take(), "");
        EXPECT_EQ(sink.notices.size(), 1u);
        EXPECT_TRUE(sink.noticed("回線(CH:A)が送信を受け付けません"));
        ASSERT_EQ(sink.logs.size(), 1u);
        EXPECT_EQ(sink.logs[0].category, "ERR");
        // Once bytes go again, they all go, and the next stall waits again.
        rig.tnc().modem |= platform::kModemCts;
        rig.ports->port_send_text(0, "OK\n");
        EXPECT_EQ(rig.tnc().take(), "OK\r\n");
        rig.tnc().modem &= ~platform::kModemCts;
        // Cleared so that the counts of one hold for the second round too, which shows that taking
        // bytes ended the stuck state and a new stall is reported again.
        sink.notices.clear();
        sink.logs.clear();
    }
}

// The character wait follows every sent byte; STOP ends it.
TEST(Ports, CharacterWaitAndStop) {
    PortsFixture rig;
    rig.settings.ports[0].line.char_wait = 3;
    rig.open();
    auto start = rig.clock.monotonic_us();
    rig.ports->port_send_text(0, "ab");
    // The wait is counted in units of 10 ms: 3 gives 30,000 microseconds after each of the two
    // bytes, the last one included.
    EXPECT_EQ(rig.clock.monotonic_us() - start, 2 * 30'000);
    rig.ports->record(0).line.char_wait = 6000;  // a minute per byte
    // STOP ends the pause, not the send: 'c' goes out first, then pause_us sees the key after its
    // first slice of five frames.
    rig.keyboard.hold(kScanStop);
    start = rig.clock.monotonic_us();
    EXPECT_EQ(rig.ports->port_send_char(0, 'c'), 'c');
    EXPECT_LT(rig.clock.monotonic_us() - start, 1'000'000);
    EXPECT_EQ(rig.tnc().take(), "abc");
}

// A small ring behind a fast line: throttled again and again, nothing lost.
TEST(Ports, SmallRingLosesNothing) {
    PortsFixture rig;
    rig.open();
    std::string data(10000, '\0');
    // The pattern repeats every 253 bytes, which doesn't divide evenly into the ring's
    // power-of-two size, so a lost or repeated ring's worth would shift it and fail the
    // comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
    rig.tnc().feed(data);
    std::string got;
    std::size_t max_count = 0;
    // Bytes come back as 0 to 255 and an empty line as -1, so the zero bytes in the data don't end
    // the loop.
    for (int b; (b = rig.ports->port_read_char(0)) >= 0;) {
        got += static_cast<char>(b);
        max_count = std::max(max_count, rig.ports->driver(0)->count());
    }
    EXPECT_EQ(got, data);
    EXPECT_LE(max_count, 128u);
    // Shows that the ring really filled and reading was paused many times; without this, the test
    // could pass with no throttling at all.
    EXPECT_GT(rig.tnc().rts_changes, 10);
}

TEST(Ports, RtsDrivesOnlyVirtualSerialFbbLinks) {
    PortsFixture rig;
    rig.open({kTncSerialFbb, kTncTnc2, -2});
    // Set after opening on purpose: ports_open_all leaves RTS low on a SERIALFBB port, and on a
    // virtual line that alone would already count one hang-up.
    for (auto* l : {rig.line[0], rig.line[1]}) l->modem_lines = false;
    rig.ports->port_set_rts(0, true);
    EXPECT_EQ(rig.tnc(0).reconnects, 1);
    rig.ports->port_set_rts(0, false);
    EXPECT_EQ(rig.tnc(0).hang_ups, 1);
    rig.ports->port_set_rts(1, false);
    rig.ports->port_set_rts(1, true);
    EXPECT_EQ(rig.tnc(1).hang_ups + rig.tnc(1).reconnects, 0);
}

// Only a quit request cuts a line's end short (a KISS link's linger).
TEST(Ports, ClosingOnAQuitHurriesEveryLine) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "normal end");
        PortsFixture rig;
        rig.open({kTncTnc2, kTncSerial, -2});
        int hurried = 0;
        // The callbacks count into a local that is gone before the fixture is. That holds because
        // ports_close_all releases both lines within the pass.
        rig.line[0]->on_close_hurry = [&] { ++hurried; };
        rig.line[1]->on_close_hurry = [&] { ++hurried; };
        if (quit) rig.ports->hub().quit_raise();
        rig.ports->ports_close_all();
        EXPECT_EQ(hurried, quit ? 2 : 0);
    }
}

TEST(Ports, FatalCloseSendsEqualsAndCloses) {
    PortsFixture rig;
    rig.open({kTncTnc2, kTncSerial, -2});
    auto* a = rig.line[0];
    auto* b = rig.line[1];
    // The commands are collected here because fatal_close destroys the lines, after which take()
    // can't be asked. The callback gets "=" without the CR that ended it.
    std::string sent_a, sent_b;
    a->on_command = [&](const std::string& c, testing::ScriptedTnc&) { sent_a += c; };
    b->on_command = [&](const std::string& c, testing::ScriptedTnc&) { sent_b += c; };
    rig.ports->fatal_close();
    EXPECT_EQ(sent_a, "=");
    EXPECT_EQ(sent_b, "=");
    EXPECT_FALSE(rig.ports->is_open(0));
    EXPECT_FALSE(rig.ports->is_open(1));
}

}  // namespace
}  // namespace zabu::link
