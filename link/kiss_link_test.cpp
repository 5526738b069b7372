/*
 * Runs a KissLink against a scripted TNC and a fake clock, so no socket or real waiting is needed.
 * A test puts KISS-encoded peer frames in wire.to_us and calls poll(). It then looks at the
 * collected events and at wire.written, which frames_of() decodes and empties. The Wire belongs to
 * the fixture and not to the stream, so its bytes survive the link dropping one stream and opening
 * another. The closing tests destroy the link and measure on the fake clock how long the
 * destructor waited.
 */
#include "link/kiss_link.h"

#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "link/ax25/frame.h"
#include "link/ax25/test_bytes.h"
#include "platform/fake/fake_clock.h"

namespace zabu::link {
namespace {

using ax25::testing::hex;
using ax25::testing::unhex;

// The TNC's end of the stream: what we wrote, what it sends, whether it
// stands.
struct Wire {
    // Raw KISS bytes, settings frames included; they pile up until a test or frames_of() clears
    // them.
    std::string written;
    std::string to_us;
    bool closed = false;
};

class ScriptedStream : public platform::ByteStream {
  public:
    explicit ScriptedStream(Wire& w) : w_(w) {}
    int wait_fd() const override { return w_.closed ? -1 : 99; }
    // Hands over at most n bytes and removes them from the wire, so a long input arrives over
    // several reads. Zero means only that nothing is waiting; a lost TNC shows through closed().
    std::size_t read_some(std::uint8_t* buf, std::size_t n) override {
        std::size_t k = std::min(n, w_.to_us.size());
        std::copy_n(w_.to_us.begin(), k, buf);
        w_.to_us.erase(0, k);
        return k;
    }
    bool write(const std::uint8_t* p, std::size_t n) override {
        // A closed wire takes nothing, so written holds only bytes sent while the TNC was there.
        if (w_.closed) return false;
        w_.written.append(reinterpret_cast<const char*>(p), n);
        return true;
    }
    void flush() override {}
    bool connected() override { return !w_.closed; }
    bool closed() override { return w_.closed; }
    std::string error() const override { return "closed by the TNC"; }

  private:
    // Not owned: the link destroys its stream on a loss or at its end, and the tests read the wire
    // afterwards.
    Wire& w_;
};

// Frames the TNC got from us, decoded (modulo 8 unless told).
std::vector<ax25::Frame> frames_of(std::string& written, bool extended = false) {
    // The decoder is new on each call, so written must hold whole frames; half a frame would not
    // carry over to the next call.
    ax25::KissDecoder d;
    std::vector<ax25::KissFrame> k;
    d.feed(written, k);
    written.clear();
    std::vector<ax25::Frame> out;
    for (const auto& f : k) {
        // TXDELAY, PERSIST and SLOTTIME frames carry a parameter byte and no AX.25 frame, so
        // decoding them would fail the test.
        if (f.command != 0) continue;
        ax25::Frame fr;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(ax25::frame_decode(f.data, extended, fr));
        out.push_back(fr);
    }
    return out;
}

// A frame from the far end, JA1XYZ, to us on KISS port 2, the port make() sets. Pass command as
// true for a request such as DISC and false for an answer such as UA or RR.
std::string peer_frame(ax25::FrameType type, bool command, bool pf, int ns = 0, int nr = 0,
                       std::string info = {}) {
    ax25::Frame f;
    ax25::address_parse("JA1ABC", f.dest);
    ax25::address_parse("JA1XYZ", f.src);
    f.type = type;
    f.command = command;
    f.pf = pf;
    f.ns = ns;
    f.nr = nr;
    f.info = std::move(info);
    return ax25::kiss_encode(2, ax25::KissCommand::kData, ax25::frame_encode(f));
}

struct KissLinkTest : ::testing::Test {
    platform::FakeClock clock;
    zabu::testing::RecordingSink sink;
    Wire wire;
    int opens = 0;
    bool refuse = false;
    KissSettings settings;
    // Declared after clock, wire, opens and refuse, so it is destroyed before them: its destructor
    // still waits on the clock, writes to the wire and may call the opener.
    std::unique_ptr<KissLink> link;
    std::vector<LinkEvent> events;

    void make() {
        // The channel values differ from the KissSettings defaults, so a default sent by mistake
        // shows up in the bytes.
        settings.kiss_port = 2;
        settings.txdelay = 25;
        settings.persist = 200;
        settings.slottime = 5;
        // Makes the link open with SABM and count modulo 8, which frames_of() assumes unless told
        // otherwise.
        settings.link.v22 = false;
        link = std::make_unique<KissLink>(
            [this](std::string* error) -> std::unique_ptr<platform::ByteStream> {
                ++opens;
                if (refuse) {
                    *error = "refused";
                    return nullptr;
                }
                // A successful open makes the wire stand again; a refused one leaves it closed.
                wire.closed = false;
                return std::make_unique<ScriptedStream>(wire);
            },
            "127.0.0.1:8001", settings, "ja1abc", clock, 'A');
    }
    void poll() { link->poll(events); }
    // A link to JA1XYZ standing, the frames of its making taken off the wire.
    void connected() {
        make();
        poll();
        link->connect("JA1XYZ", {});
        wire.to_us = peer_frame(ax25::FrameType::kUA, false, true);
        poll();
        // A fatal failure here leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(has(LinkEvent::Kind::kConnected));
        wire.written.clear();
    }
    bool has(LinkEvent::Kind k) const {
        for (const auto& e : events)
            if (e.kind == k) return true;
        return false;
    }
};

TEST_F(KissLinkTest, ChannelSettingsThenTheLinkGoOutOnItsKissPort) {
    make();
    poll();
    // The byte after C0 is the port in the high four bits and the command in the low four: port 2
    // and command 1 give 21. The values follow in hex: 25 is 19, 200 is C8, 5 is 05.
    EXPECT_EQ(hex(wire.written), hex(unhex("C0 21 19 C0  C0 22 C8 C0  C0 23 05 C0")));
    wire.written.clear();
    link->connect("ja1xyz", {"JR1AAA"});
    ASSERT_EQ(wire.written.substr(0, 2), unhex("C0 20"));  // port 2, data
    auto sent = frames_of(wire.written);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, ax25::FrameType::kSABM);
    EXPECT_EQ(sent[0].dest.text(), "JA1XYZ");
    ASSERT_EQ(sent[0].via.size(), 1u);
    // The SABM is out but no UA has come, so there is no link to send on yet.
    EXPECT_FALSE(link->send_ready());

    // The answer comes back through the digipeater, H bit set.
    ax25::Frame ua;
    ax25::address_parse("JA1ABC", ua.dest);
    ax25::address_parse("JA1XYZ", ua.src);
    ax25::Address d;
    ax25::address_parse("JR1AAA", d);
    d.flag = true;
    ua.via = {d};
    ua.type = ax25::FrameType::kUA;
    ua.command = false;
    ua.pf = true;
    wire.to_us = ax25::kiss_encode(2, ax25::KissCommand::kData, ax25::frame_encode(ua));
    poll();
    EXPECT_TRUE(has(LinkEvent::Kind::kConnected));
    EXPECT_TRUE(link->send_ready());
    link->send("hello");
    sent = frames_of(wire.written);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, ax25::FrameType::kI);
    EXPECT_EQ(sent[0].info, "hello");
    EXPECT_TRUE(link->sending());

    // A frame on another KISS port is not ours.
    wire.to_us = peer_frame(ax25::FrameType::kRR, false, false, 0, 1);
    // Byte 1 is the port and command byte; 30 means port 3, data. The acknowledgement is otherwise
    // the valid one used below, so only the port can make the link ignore it.
    wire.to_us[1] = '\x30';
    poll();
    EXPECT_TRUE(link->sending());
    // N(R) 1 says the peer expects frame 1 next, which acknowledges our frame 0, the only one out.
    wire.to_us = peer_frame(ax25::FrameType::kRR, false, false, 0, 1);
    poll();
    EXPECT_FALSE(link->sending());
}

TEST_F(KissLinkTest, SendReadyHoldsTheUploadToTheWindow) {
    ASSERT_NO_FATAL_FAILURE(connected());
    int taken = 0;
    // The cap turns a send_ready() that never says no into a failed count instead of an endless
    // loop.
    while (link->send_ready() && taken < 100) {
        link->send(std::string(10, 'x'));
        ++taken;
    }
    // k frames out, k more waiting: the rest waits for acknowledgements.
    EXPECT_EQ(taken, 2 * settings.link.window8);
    EXPECT_EQ(static_cast<int>(frames_of(wire.written).size()), settings.link.window8);
    // N(R) 3 acknowledges frames 0 to 2, so three places open in the window and three waiting
    // frames move up.
    wire.to_us = peer_frame(ax25::FrameType::kRR, false, false, 0, 3);
    poll();
    EXPECT_EQ(frames_of(wire.written).size(), 3u);
    EXPECT_TRUE(link->send_ready());
}

TEST_F(KissLinkTest, UiFramesGoOutAndHeardFramesComeInWithTheirPath) {
    make();
    poll();
    wire.written.clear();
    link->unproto("ZABU", {"RELAY"}, "hi all");
    auto sent = frames_of(wire.written);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, ax25::FrameType::kUI);
    EXPECT_EQ(sent[0].dest.text(), "ZABU");
    EXPECT_EQ(sent[0].info, "hi all");

    ax25::Frame ui;
    ax25::address_parse("MAIL", ui.dest);
    ax25::address_parse("JA2BBS-1", ui.src);
    ax25::Address d1, d2;
    ax25::address_parse("JR1AAA", d1);
    ax25::address_parse("JR2BBB", d2);
    // Only the first digipeater has passed the frame on; the second is still to come.
    d1.flag = true;
    ui.via = {d1, d2};
    ui.info = "Mail for: JA1ABC";
    wire.to_us = ax25::kiss_encode(2, ax25::KissCommand::kData, ax25::frame_encode(ui));
    poll();
    ASSERT_EQ(events.size(), 2u);  // the TNC is back, then the frame
    const LinkEvent& e = events[1];
    EXPECT_EQ(e.kind, LinkEvent::Kind::kHeard);
    EXPECT_EQ(e.call, "JA2BBS-1");
    EXPECT_EQ(e.to, "MAIL");
    EXPECT_EQ(e.via, (std::vector<std::string>{"JR1AAA", "JR2BBB"}));
    // One of two digipeaters has repeated and the value is 0, so this is a position in via and not
    // a count.
    EXPECT_EQ(e.repeated, 0);
    EXPECT_TRUE(e.ui);
    EXPECT_EQ(e.data, "Mail for: JA1ABC");
}

TEST_F(KissLinkTest, TncGoingAwayEndsTheLinkAndItIsTriedAgainWithBackOff) {
    ASSERT_NO_FATAL_FAILURE(connected());
    events.clear();
    wire.closed = true;
    refuse = true;
    poll();
    EXPECT_TRUE(has(LinkEvent::Kind::kTncLost));
    EXPECT_FALSE(link->send_ready());
    EXPECT_TRUE(sink.logged("ERR", "not reachable"));
    // Counted after the poll that noticed the loss, so a try made within that poll does not
    // matter.
    int before = opens;
    poll();
    EXPECT_EQ(opens, before);  // not before the back-off
    clock.advance_us(kKissRetryFirstUs);
    poll();
    EXPECT_EQ(opens, before + 1);
    refuse = false;
    // The wait may have grown after the refused try; twice the first wait must still be enough.
    clock.advance_us(2 * kKissRetryFirstUs);
    events.clear();
    poll();
    EXPECT_TRUE(has(LinkEvent::Kind::kTncBack));
    // Refused tries write nothing, so the first bytes on the wire come from the new connection.
    EXPECT_EQ(hex(wire.written.substr(0, 4)), "C0 21 19 C0");  // settings again
    EXPECT_TRUE(link->tnc_up());
}

// The program ends just after the far end's DISC: our UA was lost and the
// far end asks again; the line answers before it closes.
TEST_F(KissLinkTest, ClosingLineStillAnswersAPeerEndingTheLink) {
    ASSERT_NO_FATAL_FAILURE(connected());
    wire.to_us = peer_frame(ax25::FrameType::kDISC, true, true);
    poll();
    ASSERT_TRUE(has(LinkEvent::Kind::kDisconnected));
    wire.written.clear();
    // Nobody polls after this, so only the destructor can read this DISC and answer it.
    wire.to_us = peer_frame(ax25::FrameType::kDISC, true, true);
    std::int64_t before = clock.monotonic_us();
    link.reset();
    auto sent = frames_of(wire.written);
    ASSERT_EQ(sent.size(), 1u);
    // The first DISC already ended the link, and a station without a link answers DISC with DM,
    // its final bit copying the poll bit.
    EXPECT_EQ(sent[0].type, ax25::FrameType::kDM);
    EXPECT_TRUE(sent[0].pf);
    // It waited on the clock, boundedly.
    EXPECT_GE(clock.monotonic_us() - before, kKissLingerUs);
    // The extra second allows the close to overrun its limit a little.
    EXPECT_LE(clock.monotonic_us() - before, kKissLingerMaxUs + 1'000'000);
}

TEST_F(KissLinkTest, ClosingLineEndsALinkStillStanding) {
    ASSERT_NO_FATAL_FAILURE(connected());
    link.reset();
    auto sent = frames_of(wire.written);
    // Guards sent[0]. The number of frames is left open, since an unanswered DISC may be sent
    // again.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].type, ax25::FrameType::kDISC);
}

// A far end that never answers our DISC holds a normal close for its whole
// linger; once the program is quitting the close takes a moment only.
TEST_F(KissLinkTest, ClosingOnAQuitDoesNotLingerForASilentPeer) {
    for (bool hurry : {false, true}) {
        SCOPED_TRACE(hurry ? "quitting" : "normal end");
        ASSERT_NO_FATAL_FAILURE(connected());
        // Must come before the reset, as it lowers the limit the destructor waits by, from 20
        // seconds to 1.
        if (hurry) link->close_hurry();
        std::int64_t before = clock.monotonic_us();
        link.reset();
        std::int64_t took = clock.monotonic_us() - before;
        if (hurry) {
            EXPECT_LE(took, kKissQuitLingerUs + 200'000);
        } else {
            EXPECT_GE(took, kKissLingerMaxUs);
        }
        // Otherwise the kConnected event of the first round would satisfy the check in connected()
        // in the second.
        events.clear();
    }
}

}  // namespace
}  // namespace zabu::link
