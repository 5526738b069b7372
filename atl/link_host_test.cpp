// Scripts through LinkHost over the link layer's scripted lines, on a fake
// clock: what reaches the TNCs, the modem lines and the reads.
#include "atl/link_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "atl/interpreter.h"
#include "atl/testing/host_side.h"
#include "frame/testing/test_support.h"
#include "link/link_test_support.h"
#include "platform/fake/recording_process_runner.h"

namespace zabu::atl {
namespace {

using Lines = std::vector<std::string>;

class LinkHostRun : public ::testing::Test {
  protected:
    void open(std::array<int, link::kPortCount> types) {
        for (auto& r : rig.settings.ports) r.dcd = 0;
        for (auto& r : rig.settings.ports) r.dtr_ctrl = 1;
        rig.open(types);
    }
    int run(const Lines& lines) {
        Script s;
        ScriptError e;
        for (const auto& l : lines)
            if (!script_line_add(s, l, e)) return script_error_report(host(), e);
        return script_run(host(), s, false, limits);
    }
    LinkHost& host() {
        if (!host_) {
            host_ = std::make_unique<LinkHost>(*rig.ports, processes, buzzer, side.side());
        }
        return *host_;
    }
    // Error code shown, 0 none.
    int error_shown() const {
        if (sink.notices.size() < 2) return 0;
        for (int code = 1; code <= kErrLineGone; ++code)
            if (sink.notices[1].text == error_message(code)) return code;
        return -1;
    }

    zabu::testing::RecordingSink sink;
    link::testing::PortsFixture rig;
    platform::RecordingProcessRunner processes;
    testing::RecordingSide side;
    struct RecordingBuzzer : platform::Buzzer {
        void tone_set(int d) override { events.push_back("tone " + std::to_string(d)); }
        void on() override { events.push_back("on"); }
        void off() override { events.push_back("off"); }
        Lines events;
    } buzzer;
    RunLimits limits;
    std::unique_ptr<LinkHost> host_;
};

TEST_F(LinkHostRun, PortAdmitsOnlyTheChosenTnc) {
    open({link::kTncTnc2, link::kTncTnc2, -2});
    ASSERT_EQ(run({"PORT b", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(rig.ports->current_port(), 1);
    EXPECT_TRUE(rig.tnc(1).rts);
    EXPECT_FALSE(rig.tnc(0).rts);
    EXPECT_EQ(rig.tnc(0).take(),
              "\x03"
              "CONOK OFF\rMONITOR OFF\r");
    EXPECT_EQ(rig.tnc(1).take(), "");
}

TEST_F(LinkHostRun, BeepsAndTheErrorBuzzerUseTheBeepTone) {
    rig.cfg.beep_tone = 1234;
    open({link::kTncTnc2, -2, -2});
    EXPECT_EQ(run({"BEEP", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(buzzer.events, (Lines{"tone 1234", "on", "off"}));
    buzzer.events.clear();
    EXPECT_EQ(run({"MODE CONV"}), kScriptError);
    EXPECT_EQ(buzzer.events, (Lines{"tone 1234", "on", "off"}));
}

TEST_F(LinkHostRun, LinectrlSetsTheLineBits) {
    struct Want {
        const char* line;
        bool dtr, rts, soft, hard;
    };
    const Want kCases[] = {
        {"LINECTRL 11", true, true, false, true},
        {"LINECTRL 0", false, false, false, false},
        {"LINECTRL 4", false, false, true, false},
        {"LINECTRL 2 x", false, true, false, false},
    };
    open({link::kTncSerial, -2, -2});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run({c.line, "END SUCCESS"}), kScriptSuccess);
        const auto& l = rig.tnc(0);
        EXPECT_EQ(l.dtr, c.dtr);
        EXPECT_EQ(l.rts, c.rts);
        EXPECT_EQ(l.params.soft_flow, c.soft);
        EXPECT_EQ(l.params.hard_flow, c.hard);
    }
}

// The redraw after a SYSTEM command is the station's process runner's.
TEST_F(LinkHostRun, SystemRunsTheShellThroughTheGivenRunner) {
    open({link::kTncTnc2, -2, -2});
    EXPECT_EQ(run({"SYSTEM \"echo a b\"", "SYSTEM ls  -l", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(processes.commands, (Lines{"sh: echo a b", "sh: ls -l"}));
}

// Each host call that lives above the link layer reaches its interface.
TEST_F(LinkHostRun, StationSideCallsReachTheirInterfaces) {
    open({link::kTncTnc2, -2, -2});
    side.bbs_types["FBB"] = 4;
    host().comm_print(161, "to the window");
    EXPECT_EQ(side.printed, "to the window");
    EXPECT_EQ(host().text_expand("$x"), "$x");
    EXPECT_EQ(side.expanded, Lines{"$x"});
    host().wait_show("ATL", "WAIT", "10");
    host().wait_close();
    EXPECT_EQ(side.waits, (Lines{"ATL/WAIT:10", "close"}));
    EXPECT_EQ(host().bbs_type_find("FBB"), 4);
    EXPECT_EQ(host().bbs_type_find("XYZ"), -1);
}

// A script's BBSTYPE is the link session's BBS type, seen by every host on
// the same ports; a script without one leaves the type as it was.
TEST_F(LinkHostRun, BbsTypeIsTheLinkSessions) {
    open({link::kTncTnc2, -2, -2});
    side.bbs_types["FBB"] = 4;
    EXPECT_EQ(run({"BBSTYPE FBB", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(rig.session.bbs_type, 4);
    LinkHost other(*rig.ports, processes, buzzer, side.side());
    EXPECT_EQ(other.bbs_type(), 4);
    EXPECT_EQ(run({"END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(rig.session.bbs_type, 4);
    EXPECT_EQ(run({"BBSTYPE NOSUCH", "END SUCCESS"}), kScriptSuccess);
    EXPECT_EQ(rig.session.bbs_type, link::kBbsTypeUnknown);
}

TEST_F(LinkHostRun, DirectLineToAW0rliBbs) {
    // The far end is there when DSR is: the script announces the link itself.
    const Lines script = {
        "PORT A",  "IFN DSR CLOSED", "TX \"*** CONNECTED to JA1BBS\"", "END SUCCESS JA1BBS HOME",
        ":CLOSED", "END FAIL"};
    open({link::kTncSerial, -2, -2});
    EXPECT_EQ(run(script), kScriptSuccess);
    EXPECT_EQ(rig.tnc(0).take(), "*** CONNECTED to JA1BBS\r");
    EXPECT_EQ(rig.session.linked_station, "JA1BBS");
    EXPECT_EQ(rig.session.forward_id, "HOME");

    rig.tnc(0).modem &= ~platform::kModemDsr;
    EXPECT_EQ(run(script), kScriptFail);
    EXPECT_EQ(rig.tnc(0).take(), "");
}

TEST_F(LinkHostRun, RxtAloneTimesOutAfterTwoSecondsOfSilence) {
    open({link::kTncTnc2, -2, -2});
    rig.tnc(0).replies["LOGIN"] = "Callsign :";  // a prompt without CR
    std::int64_t t0 = rig.clock.monotonic_us();
    EXPECT_EQ(run({"TX \"LOGIN\"", "RXT", "IF \"Callsign :\" P", "END FAIL", ":P", "END SUCCESS"}),
              kScriptSuccess);
    std::int64_t took = rig.clock.monotonic_us() - t0;
    EXPECT_GT(took, 2'000'000);
    EXPECT_LT(took, 2'500'000);
}

TEST_F(LinkHostRun, RxOnASerialFbbLineWithoutDsrReadsTheDisconnectText) {
    open({link::kTncSerialFbb, -2, -2});
    rig.tnc(0).modem &= ~platform::kModemDsr;
    EXPECT_EQ(run({"RX", "IF \"*** DISCONNECTED\" GONE", "END SUCCESS", ":GONE", "END FAIL"}),
              kScriptFail);
    EXPECT_LT(rig.clock.monotonic_us(), 60'000'000);
}

TEST_F(LinkHostRun, GrphReleasesAnRxThatWaits) {
    open({link::kTncTnc2, -2, -2});
    rig.keyboard.hold(link::kScanGrph);
    EXPECT_EQ(run({"RX", "END SUCCESS"}), kScriptSuccess);
    EXPECT_TRUE(sink.noticed("強制解除"));
    EXPECT_LT(rig.clock.monotonic_us(), 60'000'000);
}

// A ten-minute RXT is no hiding place: f10 ends it (one disconnect, and the
// script goes on once the key is up), and so does the end of the run.
TEST_F(LinkHostRun, F10AndTheRunLimitEndALongRxt) {
    open({link::kTncTnc2, -2, -2});
    rig.tnc(0).replies["D"] = "*** DISCONNECTED\r";
    rig.tnc(0).replies["C"] = "Link state is: DISCONNECTED\r";
    rig.clock.set_input_check([this](std::span<const int>) {
        std::int64_t t = rig.clock.monotonic_us();
        if (t >= 5'000'000 && t < 6'000'000)
            rig.keyboard.hold(link::kScanF10);
        else
            rig.keyboard.release(link::kScanF10);
        return false;
    });
    EXPECT_EQ(run({"RXT 10m", "END SUCCESS"}), kScriptSuccess);
    EXPECT_LT(rig.clock.monotonic_us(), 7'000'000);
    EXPECT_EQ(std::count(rig.tnc(0).commands.begin(), rig.tnc(0).commands.end(), "D"), 1);

    limits.run_limit_s = 60;
    std::int64_t t0 = rig.clock.monotonic_us();
    EXPECT_EQ(run({"RXT 10m", "END SUCCESS"}), kScriptError);
    EXPECT_EQ(error_shown(), kErrRunTooLong);
    EXPECT_LT(rig.clock.monotonic_us() - t0, 61'000'000);
}

// A quit request five seconds into each wait ends the script at once as f10
// does, with the link ended once and no script error.
class LinkHostQuit : public LinkHostRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(LinkHostQuit, EndsTheWaitAndTheScript) {
    limits.run_limit_s = 3600;  // a wait that missed the request still ends
    open({link::kTncTnc2, -2, -2});
    rig.tnc(0).replies["D"] = "*** DISCONNECTED\r";
    rig.clock.set_input_check([this](std::span<const int>) {
        if (rig.clock.monotonic_us() >= 5'000'000) rig.hub.quit_raise();
        return false;
    });
    EXPECT_EQ(run({"PORT A", GetParam(), "TX \"after\"", "END SUCCESS"}), kScriptError);
    EXPECT_LT(rig.clock.monotonic_us(), 5'000'000 + platform::kQuitGraceUs + 1'000'000);
    const auto& sent = rig.tnc(0).commands;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "D"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "after"), 0);
    EXPECT_EQ(error_shown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, LinkHostQuit, ::testing::Values("RX", "RXT 10m", "WAIT 40m"),
                         [](const auto& w) {
                             std::string n = w.param;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST_F(LinkHostRun, ReadsOnAPortNotInUseEndAtOnce) {
    // Nothing can ever arrive: error 18, not a loop that never waits.
    open({link::kTncTnc2, -2, -2});
    for (const char* read : {"RX", "RXT", "RXT 5"}) {
        SCOPED_TRACE(read);
        sink.notices.clear();
        EXPECT_EQ(run({"PORT B", ":L", read, "GOTO L"}), kScriptError);
        EXPECT_EQ(error_shown(), kErrLineGone);
        EXPECT_LT(rig.clock.monotonic_us(), 60'000'000);
    }
}

}  // namespace
}  // namespace zabu::atl
