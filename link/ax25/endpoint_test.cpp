/*
 * Drives Endpoint with encoded frames and checks the frames and events it gives back. Helpers
 * build frames from a peer and decode the replies, so most tests lean on the codec in frame.cpp;
 * two use literal bytes instead, to pin the wire format itself. Times are small made-up numbers
 * passed in by hand, so nothing waits on a clock.
 */
#include "link/ax25/endpoint.h"

#include <gtest/gtest.h>

#include "link/ax25/test_bytes.h"

namespace zabu::link::ax25 {
namespace {

using testing::hex;
using testing::unhex;

// The parse result is dropped, so the text must be valid: one to six letters or digits, then an
// optional SSID up to 15.
Address addr(const char* text) {
    Address a;
    address_parse(text, a);
    return a;
}

// Sends to the fixture's own call; N(S), N(R), PID and modulus keep the defaults of Frame.
std::string from_peer(const char* src, FrameType type, bool command, bool pf,
                      std::vector<Address> via = {}, std::string info = {}) {
    Frame f;
    f.dest = addr("JA1ABC");
    f.src = addr(src);
    f.via = std::move(via);
    f.type = type;
    f.command = command;
    f.pf = pf;
    f.info = std::move(info);
    return frame_encode(f);
}

// Reads modulo 8, which also suits the U frames of a modulo 128 link, as their control field is
// one byte in both.
Frame decoded(const std::string& bytes) {
    Frame f;
    EXPECT_TRUE(frame_decode(bytes, false, f));
    return f;
}

int count(const RawOutput& o, LinkEvent::Kind k) {
    int n = 0;
    for (const auto& e : o.events) n += e.kind == k;
    return n;
}

struct EndpointTest : ::testing::Test {
    Endpoint ep{LinkParams{}};
    // Endpoint only appends here, so a test that counts the results of one step has to clear it
    // first.
    RawOutput out;
    EndpointTest() { ep.mycall_set(addr("JA1ABC")); }
};

TEST_F(EndpointTest, FramesOfNoLinkAreAnsweredWithDm) {
    // clang-format off
    struct { FrameType type; bool command; bool pf; bool dm; } cases[] = {
        {FrameType::kI, true, true, true}, {FrameType::kI, true, false, true},
        {FrameType::kRR, true, true, true}, {FrameType::kREJ, true, false, true},
        {FrameType::kDISC, true, true, true},
        {FrameType::kRR, false, true, false},   // a response: nothing asked
        {FrameType::kUA, false, true, false},
        {FrameType::kUI, true, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        out = {};
        ep.receive(from_peer("JA1XYZ", c.type, c.command, c.pf), 0, out);
        // ASSERT rather than EXPECT, since frames[0] is read below and an empty vector must end
        // the test first.
        ASSERT_EQ(out.frames.size(), c.dm ? 1u : 0u) << frame_type_name(c.type);
        if (!c.dm) continue;
        Frame dm = decoded(out.frames[0]);
        EXPECT_EQ(dm.type, FrameType::kDM);
        EXPECT_FALSE(dm.command);
        EXPECT_EQ(dm.pf, c.pf);
        EXPECT_EQ(dm.dest.text(), "JA1XYZ");
    }
    EXPECT_EQ(ep.link(), nullptr);
}

TEST_F(EndpointTest, IncomingCallIsTakenBackAlongItsPathAndASecondCallerIsBusy) {
    Address d1 = addr("JR1AAA"), d2 = addr("JR2BBB");
    // Both digipeaters are marked as having repeated the frame; otherwise it would only be heard
    // and not answered.
    d1.flag = d2.flag = true;
    ep.receive(from_peer("JA1XYZ-3", FrameType::kSABM, true, true, {d1, d2}), 0, out);
    ASSERT_EQ(out.frames.size(), 1u);
    Frame ua = decoded(out.frames[0]);
    EXPECT_EQ(ua.type, FrameType::kUA);
    ASSERT_EQ(ua.via.size(), 2u);
    EXPECT_EQ(ua.via[0].text(), "JR2BBB");  // reversed, H bits clear
    EXPECT_FALSE(ua.via[0].flag || ua.via[1].flag);
    EXPECT_EQ(count(out, LinkEvent::Kind::kIncoming), 1);
    ASSERT_NE(ep.link(), nullptr);

    out = {};
    ep.receive(from_peer("JA2ZZZ", FrameType::kSABM, true, true), 1, out);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(decoded(out.frames[0]).type, FrameType::kDM);
    EXPECT_EQ(decoded(out.frames[0]).dest.text(), "JA2ZZZ");
    // A caller turned away because of a standing link gets its DM but raises no event; out was
    // cleared above, so this covers the second call alone.
    EXPECT_EQ(count(out, LinkEvent::Kind::kRefused), 0);
    EXPECT_EQ(ep.link()->remote().text(), "JA1XYZ-3");

    EXPECT_FALSE(ep.connect(addr("JA3QQQ"), {}, 2, out));
}

TEST_F(EndpointTest, CallsAreRefusedWhileNotTaken) {
    ep.accept_set(false);
    ep.receive(from_peer("JA1XYZ", FrameType::kSABME, true, true), 0, out);
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(decoded(out.frames[0]).type, FrameType::kDM);
    // The event is expected here because no link stands, unlike for the busy case above.
    EXPECT_EQ(count(out, LinkEvent::Kind::kRefused), 1);
    EXPECT_EQ(ep.link(), nullptr);
}

TEST_F(EndpointTest, FrameStillOnItsWayThroughADigipeaterIsOnlyHeard) {
    Address d1 = addr("JR1AAA");
    ep.receive(from_peer("JA1XYZ", FrameType::kSABM, true, true, {d1}), 0, out);
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(count(out, LinkEvent::Kind::kHeard), 1);
    // The same call again, now with the H bit set: path_done holds and the one expected frame is
    // the answer.
    d1.flag = true;
    ep.receive(from_peer("JA1XYZ", FrameType::kSABM, true, true, {d1}), 0, out);
    EXPECT_EQ(out.frames.size(), 1u);
}

TEST_F(EndpointTest, OthersFramesAreHeardWithTheirPathAndInfo) {
    Frame f;
    f.dest = addr("BEACON");
    f.src = addr("JA5AAA-1");
    Address d = addr("JR1AAA");
    d.flag = true;
    f.via = {d};
    f.info = "hello";
    ep.receive(frame_encode(f), 0, out);
    ASSERT_EQ(out.events.size(), 1u);
    // A reference into out.events, good only until something more is appended to it.
    const auto& e = out.events[0];
    EXPECT_EQ(e.kind, LinkEvent::Kind::kHeard);
    EXPECT_EQ(e.call, "JA5AAA-1");
    EXPECT_EQ(e.frame.dest.text(), "BEACON");
    EXPECT_EQ(e.frame.info, "hello");
    EXPECT_TRUE(e.frame.via[0].flag);
    EXPECT_TRUE(out.frames.empty());
}

TEST_F(EndpointTest, UnprotoGoesOutAsAUiCommand) {
    ep.unproto(addr("ZABU"), {addr("JR1AAA")}, "msg", 0, out);
    ASSERT_EQ(out.frames.size(), 1u);
    // Each callsign character is shifted left by one, so Z (5A) becomes B4 and the two padding
    // spaces become 40. The SSID byte is E0 with the C bit, 60 without it and 61 on the last
    // address. F0 is the default PID of Frame, which unproto leaves alone.
    EXPECT_EQ(hex(out.frames[0]), hex(unhex("B4 82 84 AA 40 40 E0"   // ZABU, C set
                                            " 94 82 62 82 84 86 60"  // JA1ABC
                                            " 94 A4 62 82 82 82 61"  // JR1AAA, last
                                            " 03 F0 6D 73 67")));
}

TEST_F(EndpointTest, LinkFramesGoToTheLinkInItsModulus) {
    ASSERT_TRUE(ep.connect(addr("JA1XYZ"), {}, 0, out));
    EXPECT_EQ(decoded(out.frames.back()).type, FrameType::kSABME);
    // UA has a one-byte control field in either modulus, so the modulo 8 helper can build it for
    // this link.
    ep.receive(from_peer("JA1XYZ", FrameType::kUA, false, true), 1, out);
    EXPECT_EQ(count(out, LinkEvent::Kind::kConnected), 1);
    // Modulo 128: I frame N(S)=0 N(R)=0 in two bytes, then PID and info.
    std::string i = unhex("94 82 62 82 84 86 E0 94 82 62 B0 B2 B4 61 00 00 F0 41 42");
    // Read modulo 8, the second 00 would be the PID and F0 would land in the info, so getting
    // exactly AB shows that the link's modulus was used.
    ep.receive(i, 2, out);
    ASSERT_FALSE(out.events.empty());
    EXPECT_EQ(out.events.back().kind, LinkEvent::Kind::kData);
    EXPECT_EQ(out.events.back().data, "AB");
    ep.receive(from_peer("JA1XYZ", FrameType::kDISC, true, true), 3, out);
    EXPECT_EQ(count(out, LinkEvent::Kind::kDisconnected), 1);
    // The link is gone within the same receive call, because take frees it as soon as it is
    // disconnected.
    EXPECT_EQ(ep.link(), nullptr);
}

}  // namespace
}  // namespace zabu::link::ax25
