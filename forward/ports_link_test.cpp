// The partner line over real ports on scripted lines: lines, time-outs, the
// disconnect notice, the quit request and the default prompt wait.
#include "forward/ports_link.h"

#include <gtest/gtest.h>

#include "link/link_test_support.h"

namespace zabu::forward {
namespace {

class PortsLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto& r : rig.settings.ports) r.dcd = 0;
        rig.open({link::kTncSerial, -2, -2});
    }
    link::testing::PortsFixture rig;
    session::QuitRequest quit;
};

TEST_F(PortsLinkTest, LinesTimeOutsAndTheEndOfTheLink) {
    PortsLink link(*rig.ports, quit);
    rig.tnc().feed("OK 12\r\nhalf");
    std::string line;
    EXPECT_EQ(link.read_line(line, 5), ReadStatus::kLine);
    EXPECT_EQ(line, "OK 12");
    // a line that does not end in time is a time-out; the clock moved on
    std::int64_t before = rig.clock.monotonic_us();
    EXPECT_EQ(link.read_line(line, 3), ReadStatus::kTimeout);
    EXPECT_GE(rig.clock.monotonic_us() - before, 3'000'000);
    rig.tnc().feed(" a line\r");
    EXPECT_EQ(link.read_line(line, 5), ReadStatus::kLine);
    EXPECT_EQ(line, " a line");
    rig.tnc().feed("*** DISCONNECTED\r");
    EXPECT_EQ(link.read_line(line, 5), ReadStatus::kLost);

    link.send("F>\n");
    EXPECT_NE(rig.tnc().written.find("F>\r"), std::string::npos);
}

// What is sent over a port goes in that port's set.
TEST(PortsLinkCharset, IsTheCurrentPortsSet) {
    link::testing::PortsFixture rig;
    for (auto& r : rig.settings.ports) r.dcd = 0;
    rig.settings.ports[1].charset = Charset::kLatin1;
    rig.open({link::kTncSerial, link::kTncSerial, -2});
    session::QuitRequest quit;
    PortsLink link(*rig.ports, quit);
    EXPECT_EQ(link.charset(), Charset::kSjis);
    rig.ports->set_current_port(1);
    EXPECT_EQ(link.charset(), Charset::kLatin1);
}

// A long line that comes in pieces with pauses between them is still one
// line of at most the buffer: what fits is kept, the rest up to its line end
// (and a "/EX" in it) is dropped.
// The pause before a disconnect lets a hardware TNC send what it holds; a
// software TNC or KISS line sends it all before its link ends.
TEST(PortsLinkPause, OnlyAHardwareTncWaitsBeforeTheDisconnect) {
    link::testing::PortsFixture rig;
    rig.open({link::kTncTnc2, link::kTncTnc2, link::kTncTnc2});
    session::QuitRequest quit;
    PortsLink link(*rig.ports, quit);
    const int types[] = {link::kTncTnc2, link::kTncAgw, link::kTncKiss};
    const std::int64_t frames[] = {50, 0, 0};
    for (int port = 0; port < link::kPortCount; ++port) {
        SCOPED_TRACE(port);
        rig.ports->record(port).tnc = types[port];  // on the scripted line
        rig.ports->set_current_port(port);
        const std::int64_t before = rig.clock.monotonic_us();
        link.pause();
        EXPECT_EQ((rig.clock.monotonic_us() - before) / platform::kFrameUs, frames[port]);
    }
}

TEST_F(PortsLinkTest, LongLineInSlowPiecesStaysOneLine) {
    PortsLink link(*rig.ports, quit);
    const std::string start(700, 's'), rest = std::string(600, 'r') + "/EX";
    rig.tnc().feed(start);
    int waits = 0;
    rig.clock.set_input_check([&](std::span<const int>) {
        // Two slices go by before the rest comes.
        if (++waits == 400) rig.tnc().feed(rest + "\rsubject\r");
        return false;
    });
    std::string line;
    ASSERT_EQ(link.read_line(line, 60), ReadStatus::kLine);
    rig.clock.set_input_check(nullptr);
    EXPECT_EQ(line, (start + rest).substr(0, 1022));
    ASSERT_EQ(link.read_line(line, 5), ReadStatus::kLine);
    EXPECT_EQ(line, "subject");
}

TEST_F(PortsLinkTest, WaitDataTakesNothingAndQuitEndsWaits) {
    PortsLink link(*rig.ports, quit);
    EXPECT_EQ(link.wait_data(2), ReadStatus::kTimeout);
    rig.tnc().feed("[RLI-15.25-H$]\r");
    EXPECT_EQ(link.wait_data(2), ReadStatus::kLine);
    std::string line;
    ASSERT_EQ(link.read_line(line, 2), ReadStatus::kLine);
    EXPECT_EQ(line, "[RLI-15.25-H$]");
    quit.request(session::QuitCause::kSignal);
    EXPECT_EQ(link.wait_data(60), ReadStatus::kLost);
    EXPECT_EQ(link.read_line(line, 60), ReadStatus::kLost);
}

// A partner that sends its last line and goes at once: the line is read
// before the loss, however the wait and the hang-up fall.
TEST_F(PortsLinkTest, WhatCameBeforeTheFarEndWentIsReadFirst) {
    PortsLink link(*rig.ports, quit);
    rig.tnc().modem_lines = false;
    rig.tnc().feed("F> A5\r");
    rig.tnc().connected = false;
    EXPECT_EQ(link.wait_data(2), ReadStatus::kLine);
    std::string line;
    EXPECT_EQ(link.read_line(line, 2), ReadStatus::kLine);
    EXPECT_EQ(line, "F> A5");
    EXPECT_EQ(link.wait_data(2), ReadStatus::kLost);
    EXPECT_EQ(link.read_line(line, 2), ReadStatus::kLost);
}

TEST_F(PortsLinkTest, DefaultPromptWaitTakesLinesUpToOneEndingInPrompt) {
    PortsLink link(*rig.ports, quit);
    rig.tnc().feed("stored as 12\rQQ1ABC de QQ0AAA>\r");
    EXPECT_EQ(link.wait_prompt(), PromptResult::kPrompt);
    EXPECT_EQ(link.wait_prompt(), PromptResult::kLost);  // nothing for 180 s: dropped
    struct Home : PromptWait {
        PromptResult prompt_wait() override {
            ++calls;
            return PromptResult::kFailed;
        }
        int calls = 0;
    } own;
    PortsLink home(*rig.ports, quit, own);
    EXPECT_EQ(home.wait_prompt(), PromptResult::kFailed);
    EXPECT_EQ(own.calls, 1);
}

}  // namespace
}  // namespace zabu::forward
