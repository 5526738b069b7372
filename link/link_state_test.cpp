#include <gtest/gtest.h>

#include <algorithm>

#include "frame/testing/test_support.h"
#include "link/link_test_support.h"
#include "platform/fake/recording_process_runner.h"

namespace zabu::link {
namespace {

using testing::PortsFixture;
using zabu::testing::RecordingSink;
using zabu::testing::TempDir;
using zabu::testing::ThrowingFatalHook;

constexpr char kForwardIds[] =
    "[forward-identification]\r\n;call-ssid fwd-ID\r\n"
    "JA1BBS HOME\r\nJR2XYZ-1 NAGOYA\r\nJA3ONE\r\nJA4ABC LONGNAME9 extra\r\n";

struct LinkTest : ::testing::Test {
    TempDir dir;
    RecordingSink sink;
    PortsFixture rig;
    void open(std::array<int, kPortCount> types = {kTncTnc2, -2, -2}, int dcd = 0) {
        dir.write("ZABU.CFG", kForwardIds);
        rig.cfg.path = dir.file("ZABU.CFG");
        for (auto& r : rig.settings.ports) r.dcd = static_cast<std::uint16_t>(dcd);
        rig.open(types);
        rig.tnc().replies["C"] = "Link state is: DISCONNECTED\r";
    }
};

TEST_F(LinkTest, ConnectNoticeSetsStationAndForwardId) {
    open();
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to JA1BBS\r\n"), 1);
    EXPECT_EQ(rig.session.linked_station, "JA1BBS");
    EXPECT_EQ(rig.session.forward_id, "HOME");
    EXPECT_EQ(link_connected(*rig.ports, "[12:00] *** CONNECTED to JR2XYZ-1 via JA1DIG"), 1);
    EXPECT_EQ(rig.session.linked_station, "JR2XYZ");
    EXPECT_EQ(rig.session.forward_id, "NAGOYA");
    // The SSID counts when looking up the forward ID.
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to JA1BBS-2"), 1);
    EXPECT_EQ(rig.session.forward_id, "JA1BBS");
    // A forward ID has at most 7 characters; a line naming no ID never matches.
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to JA4ABC"), 1);
    EXPECT_EQ(rig.session.forward_id, "LONGNAM");
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to JA3ONE"), 1);
    EXPECT_EQ(rig.session.forward_id, "JA3ONE");
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to 12345"), -1);
    EXPECT_EQ(rig.session.linked_station, "12345");
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED TO JA1BBS"), 0);
    EXPECT_EQ(sink.notices.size(), 0u);
    // No word after TO: the station stays as it was.
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to\r JA1BBS"), -1);
    EXPECT_EQ(rig.session.linked_station, "12345");
    EXPECT_TRUE(sink.noticed("TNCからのコネクト通知文字列が不正で、正確な判断ができません"));
}

TEST_F(LinkTest, ConnectDecidedByCarrierWhenDcdIsOne) {
    open({kTncTnc2, -2, -2}, 1);
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to 12345"), 1);
    rig.tnc().modem &= ~platform::kModemCd;
    EXPECT_EQ(link_connected(*rig.ports, "*** CONNECTED to JA1BBS"), -1);
    EXPECT_EQ(link_check(*rig.ports, "hello"), -1);
    EXPECT_EQ(link_query(*rig.ports), -1);
    EXPECT_TRUE(rig.tnc().commands.empty());
}

TEST_F(LinkTest, MissingForwardIdentificationIsFatal63) {
    open();
    dir.write("ZABU.CFG", "[other]\r\n");
    ThrowingFatalHook hook;
    try {
        link_connected(*rig.ports, "*** CONNECTED to JA1BBS");
        FAIL();
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 63);
    }
}

// Disconnect recognition per TNC type. "query" marks a line that leads to
// a link-state query (answered "disconnected" here).
TEST_F(LinkTest, DisconnectRecognitionPerType) {
    struct Case {
        int type;
        const char* line;
        int result;
        bool query;
    };
    const Case cases[] = {
        {kTncSerial, "*** DISCONNECTED", -1, false},
        {kTncSerial, "hello", 1, false},
        {kTncBridge, "x *** DISCONNECTED y", -1, false},
        {kTncTnc2, "x *** DISCONNECTED y", -1, true},
        {kTncKpc2, "*** DISCONNECTED", -1, true},
        {kTncKpc4, "hello", 1, false},
        {kTncTnc2_114, "x *** DISCONNECTED y", 1, false},
        {kTncTnc2_114, "[JA1BBS] *** DISCONNECTED", -1, true},
        {kTncKiss, "*** DISCONNECTED", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(tnc_type_name(c.type)) + ": " + c.line);
        PortsFixture local;
        local.cfg.path = dir.file("ZABU.CFG");
        local.settings.ports[0].dcd = 0;
        local.open({c.type, -2, -2});
        local.tnc().replies["C"] = "Link state is: DISCONNECTED\r";
        EXPECT_EQ(link_check(*local.ports, c.line), c.result);
        EXPECT_EQ(!local.tnc().commands.empty(), c.query);
    }
}

TEST_F(LinkTest, SerialFbbLinkFollowsDsr) {
    open({kTncSerialFbb, -2, -2});
    EXPECT_EQ(link_check(*rig.ports, "*** DISCONNECTED"), 1);
    rig.tnc().modem &= ~platform::kModemDsr;
    EXPECT_EQ(link_check(*rig.ports, "hello"), -1);
}

TEST_F(LinkTest, QueryReadsUntilItsAnswer) {
    open();
    rig.tnc().replies["C"] = "C\rnoise\r  Link state is: CONNECTED to JA1BBS\rcmd:";
    EXPECT_EQ(link_query(*rig.ports), 1);
    EXPECT_EQ(rig.tnc().commands, (std::vector<std::string>{"C", "CONVERS"}));
    // The patterns are case-sensitive.
    rig.tnc().commands.clear();
    rig.tnc().replies["C"] = "link state is: connected to x\rLink state is: DISCONNECTED\r";
    EXPECT_EQ(link_query(*rig.ports), -1);
    // A direct line has no command mode to ask.
    PortsFixture serial;
    serial.open({kTncSerial, -2, -2});
    EXPECT_EQ(link_query(*serial.ports), -1);
    EXPECT_TRUE(serial.tnc().commands.empty());
}

TEST_F(LinkTest, SilentTncQueryGivesUpAsDown) {
    open();
    rig.tnc().replies.clear();
    auto start = rig.clock.monotonic_us();
    EXPECT_EQ(link_query(*rig.ports), -1);
    EXPECT_GE(rig.clock.monotonic_us() - start, 60'000'000);
}

// A TNC that stops in the middle of its answer: the waits still end on time,
// and half an answer is no answer. (The rest of the line comes only after two
// minutes, so a wait that misses its deadline shows as a late end.)
TEST_F(LinkTest, AnswerCutOffInMidLineStillEndsTheWaits) {
    open();
    auto& tnc = rig.tnc();
    bool rest_sent = false;
    rig.clock.set_input_check([&](std::span<const int>) {
        if (!rest_sent && rig.clock.monotonic_us() >= 120'000'000) {
            tnc.feed("\r");
            rest_sent = true;
        }
        return false;
    });
    tnc.replies["C"] = "Link state is: CONNECTED to JA1";
    auto start = rig.clock.monotonic_us();
    EXPECT_EQ(link_query(*rig.ports), -1);
    EXPECT_GE(rig.clock.monotonic_us() - start, 60'000'000);
    EXPECT_LT(rig.clock.monotonic_us() - start, 62'000'000);

    tnc.replies.clear();
    tnc.replies["D"] = "*** DISCONN";
    rest_sent = false;
    rig.clock.set_input_check([&](std::span<const int>) {
        if (!rest_sent && rig.clock.monotonic_us() - start >= 120'000'000) {
            tnc.feed("\r");
            rest_sent = true;
        }
        return false;
    });
    start = rig.clock.monotonic_us();
    link_disconnect(*rig.ports);
    EXPECT_GE(rig.clock.monotonic_us() - start, 60'000'000);
    EXPECT_LT(rig.clock.monotonic_us() - start, 62'000'000);
}

TEST_F(LinkTest, F10EndsASilentQueryWithADisconnect) {
    open();
    // The TNC hangs on the first query; after the D it answers again.
    rig.tnc().replies.clear();
    rig.tnc().replies["D"] = "*** DISCONNECTED\r";
    rig.tnc().on_command = [](const std::string& c, testing::ScriptedTnc& t) {
        if (c == "D") t.replies["C"] = "Link state is: DISCONNECTED\r";
    };
    rig.keyboard.hold(kScanF10);
    auto release_at = rig.clock.monotonic_us() + 3'000'000;
    rig.clock.set_input_check([&](std::span<const int>) {
        if (rig.clock.monotonic_us() >= release_at) rig.keyboard.release(kScanF10);
        return false;
    });
    EXPECT_EQ(link_query(*rig.ports), -1);
    EXPECT_LT(rig.clock.monotonic_us(), 10'000'000);
    // One disconnect; its own notice is not answered by another query loop.
    EXPECT_EQ(std::count(rig.tnc().commands.begin(), rig.tnc().commands.end(), "D"), 1);
}

TEST_F(LinkTest, DisconnectPerType) {
    open({kTncSerial, kTncSerialFbb, kTncTnc2});
    link_disconnect(*rig.ports);
    EXPECT_EQ(rig.tnc(0).take(), "\r*** DISCONNECTED\r");
    rig.ports->set_current_port(1);
    rig.ports->port_set_rts(1, true);
    link_disconnect(*rig.ports);
    EXPECT_FALSE(rig.tnc(1).rts);
    EXPECT_EQ(rig.tnc(1).take(), "");

    rig.ports->set_current_port(2);
    rig.tnc(2).replies["D"] = "*** DISCONNECTED\r";
    rig.tnc(2).replies["C"] = "Link state is: DISCONNECTED\r";
    auto start = rig.clock.monotonic_us();
    link_disconnect(*rig.ports);
    EXPECT_EQ(rig.tnc(2).commands, (std::vector<std::string>{"D", "C"}));
    EXPECT_LT(rig.clock.monotonic_us() - start, 5'000'000);
    // No disconnect notice: give up after a minute.
    rig.tnc(2).replies.clear();
    start = rig.clock.monotonic_us();
    link_disconnect(*rig.ports);
    EXPECT_GE(rig.clock.monotonic_us() - start, 60'000'000);
    EXPECT_LT(rig.clock.monotonic_us() - start, 62'000'000);
}

TEST_F(LinkTest, ByePerSetting) {
    open();
    rig.tnc().replies["B"] = "*** DISCONNECTED\r";
    rig.tnc().take();
    link_bye(*rig.ports);
    EXPECT_EQ(rig.tnc().commands, (std::vector<std::string>{"B", "C"}));
    // "B" goes to the station as it is; the TNC is left in command mode.
    EXPECT_EQ(rig.tnc().take(),
              "B\r\x03"
              "C\r\x03");
    // With @BBS-BYE-CMD on the TNC ends the link, never "B", and nothing follows.
    rig.cfg.bbs_bye_cmd = 1;
    rig.tnc().commands.clear();
    rig.tnc().replies["D"] = "*** DISCONNECTED\r";
    link_bye(*rig.ports);
    EXPECT_EQ(rig.tnc().commands, (std::vector<std::string>{"D", "C"}));
    EXPECT_EQ(rig.tnc().take(),
              "\x03"
              "D\r\x03"
              "C\r");
    // A BBS that never answers the bye: after a minute the TNC disconnects.
    rig.cfg.bbs_bye_cmd = 0;
    rig.tnc().commands.clear();
    rig.tnc().replies.erase("B");
    link_bye(*rig.ports);
    EXPECT_EQ(rig.tnc().commands, (std::vector<std::string>{"B", "D", "C"}));
}

TEST_F(LinkTest, EscapeAndConverseOnlyForCommandMode) {
    open({kTncTnc2, kTncSerial, -2});
    rig.settings.ports[0].wait_cmd = 0;
    tnc_escape(*rig.ports, 0);
    tnc_converse(*rig.ports, 0);
    EXPECT_EQ(rig.tnc(0).take(),
              "\x03\x03"
              "CONVERS\r");
    tnc_escape(*rig.ports, 1);
    tnc_converse(*rig.ports, 1);
    EXPECT_EQ(rig.tnc(1).take(), "");
}

// The guard time before the command character is for a hardware TNC; the
// TNC2 played over a software TNC or KISS takes it at once.
TEST_F(LinkTest, EscapeGuardTimeOnlyBeforeAHardwareTnc) {
    open({kTncTnc2, kTncTnc2, kTncTnc2});
    const int types[] = {kTncTnc2, kTncAgw, kTncKiss};
    const std::int64_t frames[] = {10, 0, 0};
    for (int port = 0; port < kPortCount; ++port) {
        SCOPED_TRACE(port);
        rig.ports->record(port).tnc = types[port];  // on the scripted line
        rig.ports->record(port).wait_cmd = 0;
        const std::int64_t before = rig.clock.monotonic_us();
        tnc_escape(*rig.ports, port);
        EXPECT_EQ(rig.tnc(port).take(), "\x03");
        EXPECT_EQ((rig.clock.monotonic_us() - before) / platform::kFrameUs, frames[port]);
    }
}

// A TNC that never reports the end of the link: the disconnect waits its
// minute, or only the quit grace once a quit request comes during the wait.
TEST_F(LinkTest, AQuitDuringTheDisconnectWaitEndsItWithinTheGrace) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit);
        open();
        const std::int64_t start = rig.clock.monotonic_us();
        const std::int64_t quit_at = start + 5'000'000;
        rig.clock.set_input_check([&](std::span<const int>) {
            if (quit && !rig.hub.quit_raised() && rig.clock.monotonic_us() >= quit_at)
                rig.hub.quit_raise();
            return false;
        });
        link_disconnect(*rig.ports);
        rig.clock.set_input_check({});
        const std::int64_t took = rig.clock.monotonic_us() - start;
        if (quit) {
            EXPECT_LE(took, quit_at - start + platform::kQuitGraceUs + 200'000);
        } else {
            EXPECT_GE(took, 60'000'000);
        }
    }
}

TEST_F(LinkTest, DrainEmptiesTheRing) {
    open();
    rig.tnc().feed("junk\rmore");
    tnc_drain(*rig.ports, 0);
    EXPECT_EQ(rig.ports->driver(0)->count(), 0u);
    EXPECT_EQ(rig.ports->port_read_char(0), -1);
}

TEST(FieldWord, StopsAtSixOrAForeignCharacter) {
    const std::string allowed = "!\"#$&'()=-^`\\|_?*:;/";
    EXPECT_EQ(field_word("JA1ABC-1", allowed), "JA1ABC");
    EXPECT_EQ(field_word("JA1AB-1", allowed), "JA1AB-");
    EXPECT_EQ(field_word("JA1.XYZ", allowed), "JA1");
    EXPECT_EQ(field_word("JA1ABC", ""), "JA1ABC");
}

}  // namespace
}  // namespace zabu::link
