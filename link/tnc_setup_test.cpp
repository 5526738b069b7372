/*
 * Runs the set-up phases, the CD decision, command files, the manual command and the terminal
 * launch against scripted TNCs, and checks the bytes that reach each line. The rig's settings and
 * configuration are filled in first, then the ports are opened with one TNC type each. Taking a
 * line's text also empties it, so successive checks in a test see just what was sent in between.
 * Time comes from the rig's clock, which lets the waits be compared to the exact frame, and a
 * recording sink holds the notices and log entries.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/long_lines.h"
#include "frame/testing/test_support.h"
#include "link/link_test_support.h"
#include "platform/fake/recording_process_runner.h"

namespace zabu::link {
namespace {

using testing::PortsFixture;
using zabu::testing::RecordingSink;
using zabu::testing::TempDir;

// The ports send the "\n" of a command text as CR; this lets the expected texts keep the form they
// have in the sets.
std::string crs(std::string s) {
    for (auto& c : s)
        if (c == '\n') c = '\r';
    return s;
}

// Ports A B C with TNC2, KPC4, SERIAL; A is current.
struct SetupTest : ::testing::Test {
    // Declared ahead of the rig, so it is there before the ports open and outlives them.
    RecordingSink sink;
    PortsFixture rig;
    // The settings go in before the ports open. The 200 differs from start-up's fixed 128, so the
    // standby set shows that it took the port's own PACLEN, and the wait of 3 on B alone makes its
    // escape longer than A's.
    void SetUp() override {
        rig.settings.ports[0].paclen = 200;
        rig.settings.ports[0].dtr_ctrl = 1;
        rig.settings.ports[1].dtr_ctrl = 1;
        rig.settings.ports[1].wait_cmd = 3;
        rig.open({kTncTnc2, kTncKpc4, kTncSerial});
    }
    std::string sent(int p) { return rig.tnc(p).take(); }
};

// One row for each phase, giving the whole text per port, so an added, lost or reordered command
// fails the row.
TEST_F(SetupTest, SetsPerPhaseAndType) {
    struct Case {
        SetupPhase phase;
        const char* a;     // TNC2, the current port
        const char* b;     // KPC4
        int rts_a, rts_b;  // RTS after the set; -1: left as it was
        bool drain;
        int frames_after;
    };
    // The escape byte stands in a literal of its own: before ECHO, CONOK or D the next letter
    // would be read as a further hex digit of "\x03".
    const Case cases[] = {
        {SetupPhase::kStartup,
         "\x03"
         "ECHO OFF\nPACTIME AFTER 3\nCONOK OFF\nAUTOLF OFF\nCPACTIME ON\nCR OFF\n"
         "PACLEN 128\nSENDPAC 0\nMONITOR ON\n",
         "\x03"
         "ECHO OFF\nPACTIME AFTER 3\nCONOK OFF\nAUTOLF OFF\nCPACTIME OFF\nCR ON\n"
         "PACLEN 96\nSENDPAC 13\nMONITOR ON\n",
         0, 0, true, 55},
        {SetupPhase::kStandbyEnter,
         "\x03"
         "ECHO OFF\nAUTOLF OFF\nPACTIME AFTER 3\nCPACTIME ON\nCR OFF\nSENDPAC 0\n"
         "PACLEN 200\nCONOK ON\nMONITOR ON\n",
         "\x03"
         "ECHO OFF\nAUTOLF OFF\nPACTIME AFTER 3\nCPACTIME OFF\nCR ON\nSENDPAC 13\n"
         "CONOK ON\nMONITOR ON/ON\n",
         1, 1, true, 55},
        {SetupPhase::kStandbyLeave,
         "\x03"
         "CONOK OFF\nMONITOR ON\n",
         "\x03"
         "CONOK OFF\nMONITOR ON\n",
         0, 0, true, 0},
        {SetupPhase::kPortSelect, "",
         "\x03"
         "CONOK OFF\nMONITOR OFF\n",
         1, 0, false, 0},
        {SetupPhase::kSessionEnd,
         "\x03"
         "CONOK ON\nMONITOR ON\n",
         "\x03"
         "CONOK ON\nMONITOR ON\n",
         1, 1, false, 0},
        {SetupPhase::kTerminal,
         "\x03"
         "ECHO OFF\nCONOK ON\nAUTOLF OFF\nCPACTIME OFF\nCR ON\nPACLEN 96\nSENDPAC 13\n"
         "MONITOR OFF\n",
         "\x03"
         "CONOK OFF\nMONITOR OFF\n",
         1, 0, true, 30},
        {SetupPhase::kShutdown,
         "\x03"
         "D\nCONOK OFF\nM OFF\n",
         "\x03"
         "D\nCONOK OFF\nM OFF\n",
         -1, -1, false, 0},
        {SetupPhase::kEditorBefore,
         "\x03"
         "MONITOR OFF\n",
         "\x03"
         "MONITOR OFF\n",
         -1, -1, false, 0},
        {SetupPhase::kEditorAfter,
         "\x03"
         "MONITOR ON\n",
         "\x03"
         "MONITOR ON\n",
         -1, -1, false, 0},
        {SetupPhase::kHeardList,
         "\x03"
         "MH\n",
         "\x03"
         "MH\n",
         -1, -1, false, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        // RTS set the other way first, so the step shows; C (@DTRCTRL off) is never touched.
        rig.ports->port_set_rts(0, c.rts_a != 1);
        // An expected -1 also starts with RTS on, so a phase that should leave the line alone
        // would be caught switching it off.
        rig.ports->port_set_rts(1, c.rts_b != 1);
        rig.ports->port_set_rts(2, true);
        // Read after the presets, as the reference for the rows with -1.
        const bool rts_before[2] = {rig.tnc(0).rts, rig.tnc(1).rts};
        auto start = rig.clock.monotonic_us();
        tnc_setup(*rig.ports, c.phase);
        // Frame wait 10 before each escape and @WAIT-CMD (3 on B) after it,
        // one per drain, then the set's own.
        int sets = (*c.a ? 1 : 0) + (*c.b ? 1 : 0);
        // Start-up sends two sets: 2 * 10 + 3 = 23 frames for the escapes, 2 for the drains and 55
        // at the end, 80 in all. Port selection sends one, to B: 10 + 3 = 13, with nothing after
        // it.
        int escapes = sets * 10 + (*c.b ? 3 : 0);
        EXPECT_EQ(rig.clock.monotonic_us() - start,
                  platform::kFrameUs * (escapes + (c.drain ? sets : 0) + c.frames_after));
        EXPECT_EQ(sent(0), crs(c.a));
        EXPECT_EQ(sent(1), crs(c.b));
        EXPECT_EQ(sent(2), "");  // a direct line gets no TNC commands
        // A negative expectation compares with the state before the call, the others with a fixed
        // level.
        EXPECT_EQ(rig.tnc(0).rts, c.rts_a < 0 ? rts_before[0] : c.rts_a == 1);
        EXPECT_EQ(rig.tnc(1).rts, c.rts_b < 0 ? rts_before[1] : c.rts_b == 1);
        EXPECT_TRUE(rig.tnc(2).rts);
    }
}

// Three phases run in a row on the same ports, so each RTS level is also a change from the one the
// phase before left.
TEST_F(SetupTest, RtsStepsAndEcho) {
    rig.ports->set_echo(true);
    tnc_setup(*rig.ports, SetupPhase::kStartup);
    EXPECT_FALSE(rig.tnc(0).rts);
    EXPECT_FALSE(rig.tnc(1).rts);
    EXPECT_TRUE(rig.tnc(2).rts);  // @DTRCTRL off: not touched
    EXPECT_TRUE(rig.ports->echo());
    // Off before standby is entered, so the true found afterwards can come only from the phase
    // itself and not from a restored state.
    rig.ports->set_echo(false);
    tnc_setup(*rig.ports, SetupPhase::kStandbyEnter);
    EXPECT_TRUE(rig.tnc(0).rts);
    EXPECT_TRUE(rig.tnc(1).rts);
    EXPECT_TRUE(rig.ports->echo());
    // With B current, the one raised line moves from A to B.
    rig.ports->set_current_port(1);
    tnc_setup(*rig.ports, SetupPhase::kPortSelect);
    EXPECT_FALSE(rig.tnc(0).rts);
    EXPECT_TRUE(rig.tnc(1).rts);
}

// The configuration is read when a set is sent, so the keys can be changed between calls on open
// ports.
TEST_F(SetupTest, MonitorKeys) {
    rig.cfg.async_msg_always = 0;
    rig.cfg.pmb_conok = 0;
    rig.cfg.bm2 = 0;
    tnc_setup(*rig.ports, SetupPhase::kStandbyEnter);
    // MONITOR stays ON though async_msg_always is 0: in standby it follows bm.
    EXPECT_NE(sent(0).find("CONOK OFF\rMONITOR ON\r"), std::string::npos);
    EXPECT_NE(sent(1).find("MONITOR ON/OFF\r"), std::string::npos);
    rig.cfg.bm = 0;
    tnc_setup(*rig.ports, SetupPhase::kStandbyEnter);
    EXPECT_NE(sent(0).find("MONITOR OFF\r"), std::string::npos);
    // With bm off the KPC4 gets the plain form, without the second value.
    EXPECT_NE(sent(1).find("MONITOR OFF\r"), std::string::npos);
    tnc_setup(*rig.ports, SetupPhase::kEditorAfter);
    // After the editor it is async_msg_always that counts. The exact comparison works because the
    // standby text was taken above.
    EXPECT_EQ(sent(0), "\x03MONITOR OFF\r");
}

TEST(DcdAutodetect, CarrierDecides) {
    PortsFixture rig;
    for (auto& r : rig.settings.ports) r.dcd = 2;
    rig.open({kTncTnc2, kTncKpc2, kTncBridge});
    // B alone loses its carrier, so A and B must come out with different answers from the same
    // commands.
    rig.tnc(1).modem &= ~platform::kModemCd;
    dcd_autodetect(*rig.ports);
    EXPECT_EQ(rig.tnc(0).take(),
              "\x03"
              "D\r\x03"
              "D\r\x03"
              "D\r\x03"
              "D\r");
    EXPECT_EQ(rig.ports->record(0).dcd, 0);
    EXPECT_EQ(rig.ports->record(1).dcd, 1);
    EXPECT_EQ(rig.ports->record(2).dcd, 2);  // a direct line keeps AUTO
    EXPECT_EQ(rig.tnc(2).take(), "");

    // Every type outside the direct-line class is asked, not only those with
    // a command mode.
    PortsFixture other;
    for (auto& r : other.settings.ports) r.dcd = 2;
    // An unknown type in the middle, with its carrier down, and a direct line last.
    other.open({kTncKpc4, kTncUnknown, kTncSerialFbb});
    other.tnc(1).modem &= ~platform::kModemCd;
    dcd_autodetect(*other.ports);
    EXPECT_EQ(other.ports->record(0).dcd, 0);
    EXPECT_EQ(other.ports->record(1).dcd, 1);
    EXPECT_EQ(other.ports->record(2).dcd, 2);
    EXPECT_EQ(other.tnc(1).take(),
              "\x03"
              "D\r\x03"
              "D\r\x03"
              "D\r\x03"
              "D\r");
    EXPECT_EQ(other.tnc(2).take(), "");
}

// Puts a callsign for "$C" and keeps the lines it was given.
struct CallExpander : MacroExpander {
    // Records the line before replacing anything, so a test can compare what came from the file
    // with what went to the TNC. Only the first "$C" in a line is replaced.
    std::string text_expand(std::string_view text) override {
        lines.emplace_back(text);
        std::string r(text);
        auto at = r.find("$C");
        if (at != std::string::npos) r.replace(at, 2, "JA1ZZZ");
        return r;
    }
    std::vector<std::string> lines;
};

// Covers a lower-case letter and a digit as port names, control characters, and the difference
// between commands before and after a port line.
TEST(TncFile, SelectsPortsAndExpands) {
    TempDir dir;
    RecordingSink sink;
    PortsFixture rig;
    rig.open({kTncTnc2, kTncTnc2, -2});
    // B reports not ready; its commands are expected all the same, next to the notice.
    rig.tnc(1).modem &= ~platform::kModemDsr;
    dir.write("TNC.TXT", "MYCALL $C\r\n@PORT=b\r\nK^c^Z^1\r\n@PORT=0\r\nX\r\n");
    CallExpander expand;
    tnc_file_run(*rig.ports, dir.file("TNC.TXT"), expand);
    // No escape before MYCALL, since no port line came ahead of it; the one before X belongs to
    // "@PORT=0".
    EXPECT_EQ(rig.tnc(0).take(), "MYCALL JA1ZZZ\r\x03X\r");
    // The first 0x03 is the escape of the port line, the second comes from "^c"; "^Z" gives 0x1A
    // and "^1" passes unchanged.
    EXPECT_EQ(rig.tnc(1).take(), "\x03K\x03\x1A^1\r");
    EXPECT_TRUE(sink.noticed("TNCの準備ができていません"));
    // The port lines are missing from the list: they are handled before the expander is asked.
    EXPECT_EQ(expand.lines, (std::vector<std::string>{"MYCALL $C", "K^c^Z^1", "X"}));
    tnc_file_run(*rig.ports, "", expand);
    tnc_file_run(*rig.ports, dir.file("NONE.TXT"), expand);
    EXPECT_EQ(rig.tnc(0).take(), "");
    // Neither the empty name nor the absent file added a line to the three from before.
    EXPECT_EQ(expand.lines.size(), 3u);
}

// A long start-file line goes to the TNC as one command, cut; its rest is
// never sent as a command of its own.
TEST(TncFile, LongLineIsOneCommand) {
    // The line "next" shows that reading goes on at the following line and not in the rest of the
    // long one.
    for (const auto& c : zabu::testing::long_line_cases(1024, 1022, "BTEXT ")) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingSink sink;
        PortsFixture rig;
        rig.open();
        dir.write("TNC.TXT", c.line + "\r\nnext\r\n");
        CallExpander expand;
        tnc_file_run(*rig.ports, dir.file("TNC.TXT"), expand);
        EXPECT_EQ(expand.lines, (std::vector<std::string>{c.kept, "next"}));
        // A cut brings exactly one notice; a line that fits brings none.
        EXPECT_EQ(sink.notices.size(), c.cut ? 1u : 0u);
        EXPECT_EQ(sink.logged("ERR", "TNC.TXT: a line longer than 1022 bytes"), c.cut);
    }
}

TEST(TncFile, DeviceOrHugeFileIsRefusedNotRead) {
    TempDir dir;
    // Starts with a valid command, so if any of the file were run it would show up on port A.
    dir.write("BIG.TXT", "MH\r\n");
    // 64 MiB against a limit of 1 MiB; being sparse, the file costs next to no disk space.
    std::filesystem::resize_file(dir.path() / "BIG.TXT", 64u << 20);  // sparse
    for (std::string path : {std::string("/dev/urandom"), dir.file("BIG.TXT")}) {
        SCOPED_TRACE(path);
        RecordingSink sink;
        PortsFixture rig;
        rig.open();
        CallExpander expand;
        tnc_file_run(*rig.ports, path, expand);
        EXPECT_EQ(rig.tnc(0).take(), "");
        // Asserted, not just expected, because the next line takes the first element.
        ASSERT_EQ(sink.notices.size(), 1u);
        EXPECT_NE(sink.notices[0].text.find(path), std::string::npos) << sink.notices[0].text;
        ASSERT_EQ(sink.logs.size(), 1u);
        EXPECT_EQ(sink.logs[0].category, "ERR");
        EXPECT_NE(sink.logs[0].text.find(path), std::string::npos);
    }
}

TEST(ManualCommand, EscapesThenSends) {
    PortsFixture rig;
    rig.open();
    tnc_manual_command(*rig.ports, "MHEARD");
    EXPECT_EQ(rig.tnc(0).take(), "\x03MHEARD\r");
    // 100 bytes are cut to 79; the escape and the CR are not counted in that limit.
    tnc_manual_command(*rig.ports, std::string(100, 'k'));
    EXPECT_EQ(rig.tnc(0).take(), "\x03" + std::string(79, 'k') + "\r");
}

TEST(TerminalLaunch, ClosesRunsAndReopens) {
    RecordingSink sink;
    PortsFixture rig;
    // Two spaces and a tab, to show both uses of the path: the command is split at any run of
    // blanks, while the notice quotes the setting as written.
    rig.cfg.terminal_path = "term  -x\tfoo";
    rig.open({kTncTnc2, kTncSerial, -2});
    auto* first = rig.line[0];
    EXPECT_EQ(first->take(), "");
    // The station's runner draws the screen again before it returns: the
    // ports stay closed until then.
    struct PortWatchingRunner : platform::RecordingProcessRunner {
        explicit PortWatchingRunner(Ports& p) : ports(p) {}
        int run(const std::vector<std::string>& argv) override {
            // Notes the state of port A at the moment the program would be running.
            open_during.push_back(ports.is_open(0));
            return RecordingProcessRunner::run(argv);
        }
        Ports& ports;
        std::vector<bool> open_during;
    } runner(*rig.ports);
    // The first launch fails to start; the codes for the later ones are added in the loop.
    runner.exit_codes.push_back(-1);
    std::string sent_before;
    // Gathered while the commands arrive, because the ports are closed and opened again before the
    // check.
    first->on_command = [&](const std::string& c, testing::ScriptedTnc&) { sent_before += c; };
    terminal_launch(*rig.ports, runner);
    EXPECT_EQ(sent_before, "ECHO OFF");
    EXPECT_EQ(runner.commands, (std::vector<std::string>{"term -x foo"}));
    EXPECT_EQ(runner.open_during, (std::vector<bool>{false}));
    EXPECT_TRUE(rig.ports->is_open(0));
    EXPECT_TRUE(rig.ports->echo());
    EXPECT_TRUE(sink.noticed("ターミナルソフト(term  -x\tfoo)を起動できません"));
    EXPECT_NE(sink.startup_text.find("(TRILINE/98)"), std::string::npos);

    // A missing program exits 127: also "cannot be started"; any other code is
    // the program's own.
    for (auto [code, notices] : {std::pair{127, 1u}, {3, 0u}, {0, 0u}}) {
        // Emptied for each code, since the failed launch above and the rounds before leave their
        // own notices.
        sink.notices.clear();
        runner.exit_codes.push_back(code);
        terminal_launch(*rig.ports, runner);
        EXPECT_EQ(sink.notices.size(), notices) << code;
    }
}

}  // namespace
}  // namespace zabu::link
