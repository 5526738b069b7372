// The held keys of the link layer with the real terminal backend over a
// pseudo-terminal: one press typed by the operator, the time on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "frame/testing/test_support.h"
#include "link/link_test_support.h"
#include "platform/linux/terminal_pty.h"

namespace zabu::link {
namespace {

using testing::ScriptedTnc;

constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kGrph = "\x1b[24~";
constexpr const char* kStop = "\x1c";

// A wait that would never end on the fake clock stops the test instead.
struct Hung {};

class HeldKeysOnATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.open(clock));
        hub = std::make_unique<platform::InputHub>(clock, *pty.term);
        clock.set_input_check([this](std::span<const int>) {
            if (clock.monotonic_us() > give_up_us) throw Hung{};
            return false;
        });
        settings.ports[0].in_use = true;
        settings.ports[0].tnc = kTncTnc2;
        settings.ports[0].dcd = 0;
        ports =
            std::make_unique<Ports>(*hub, cfg, settings, session, view,
                                    [this](int, const std::string&, bool, platform::LineError*) {
                                        auto l = std::make_unique<ScriptedTnc>();
                                        tnc = l.get();
                                        return std::unique_ptr<platform::SerialLine>(std::move(l));
                                    });
        ports->ports_open_all();
        tnc->take();
        tnc->replies["D"] = "*** DISCONNECTED\r";
        tnc->replies["C"] = "Link state is: DISCONNECTED\r";
    }
    void TearDown() override {
        clock.set_input_check(nullptr);
        ports.reset();
    }
    void press(const char* key) { ASSERT_TRUE(pty.type(key)); }
    int read() {
        give_up_us = clock.monotonic_us() + 3600'000'000LL;
        return line_read(*ports, 0, buf, 256, true);
    }

    zabu::testing::RecordingSink sink;
    platform::FakeClock clock;
    platform::testing::PtyTerminal pty;
    std::unique_ptr<platform::InputHub> hub;
    config::Config cfg;
    PortSettings settings;
    LinkSession session;
    testing::RecordingView view;
    std::unique_ptr<Ports> ports;
    ScriptedTnc* tnc = nullptr;
    std::string buf;
    std::int64_t give_up_us = 3600'000'000LL;
};

TEST_F(HeldKeysOnATerminal, OneF10PressEndsALineReadWithOneDisconnect) {
    press(kF10);
    std::int64_t t0 = clock.monotonic_us();
    int n = -100;
    try {
        n = read();
    } catch (const Hung&) {
        ADD_FAILURE() << "the read never ended";
    }
    EXPECT_EQ(n, kLineAborted);
    EXPECT_LT(clock.monotonic_us() - t0, 1'000'000);
    EXPECT_EQ(std::count(tnc->commands.begin(), tnc->commands.end(), "D"), 1);
    EXPECT_FALSE(pty.term->key_waiting());
    // The press is spent: the next read waits for its line.
    tnc->feed("next\r");
    EXPECT_EQ(read(), 4);
    EXPECT_EQ(buf, "next");
}

TEST_F(HeldKeysOnATerminal, OneGrphPressEndsOneReadOnly) {
    tnc->feed("abc\rdef\r");
    press(kGrph);
    EXPECT_EQ(read(), 3);
    EXPECT_EQ(buf, "abc");
    EXPECT_EQ(sink.notices.size(), 1u);
    EXPECT_EQ(read(), 3);
    EXPECT_EQ(buf, "def");
    EXPECT_EQ(sink.notices.size(), 1u);
}

// With a minute's character wait after each byte, STOP ends the wait of the
// byte it came during and no other.
TEST_F(HeldKeysOnATerminal, OneStopPressStopsOneSendOnly) {
    ports->record(0).line.char_wait = 6000;
    press(kStop);
    std::int64_t t0 = clock.monotonic_us();
    ports->port_send_text(0, "ab");
    std::int64_t took = clock.monotonic_us() - t0;
    EXPECT_GE(took, 60'000'000);
    EXPECT_LT(took, 61'000'000);
    EXPECT_EQ(tnc->take(), "ab");
    EXPECT_FALSE(pty.term->key_waiting());
}

// A STOP typed while nothing is being sent is the program's key; a send that
// starts later does not take it.
TEST_F(HeldKeysOnATerminal, StopOutsideASendReachesTheProgram) {
    press(kStop);
    EXPECT_TRUE(pty.term->key_waiting());
    hub->frame_wait(55);
    ports->record(0).line.char_wait = 100;  // a second per byte
    std::int64_t t0 = clock.monotonic_us();
    ports->port_send_text(0, "x");
    EXPECT_GE(clock.monotonic_us() - t0, 1'000'000);
    EXPECT_EQ(pty.term->key_read(), platform::kKeyStop);
}

}  // namespace
}  // namespace zabu::link
