/*
 * Drives the Connection state machine without a radio or a real clock, checking the frames it
 * wants to send and the events it reports. Harness holds one link and lets the test play the peer:
 * each call gets an empty Output, take files what came out, and fresh hands back the frames since
 * the last look as short words. Time is a plain number that run_to moves from deadline to
 * deadline, so timeouts are exact and instant. Channel instead joins two real Connections over a
 * simulated lossy path and steps from one event to the next. In both, the test itself must call
 * accept for an incoming SABM or SABME, because a disconnected Connection ignores received frames.
 */
#include "link/ax25/connection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "link/ax25/xid.h"

namespace zabu::link::ax25 {
namespace {

// Times are in microseconds, as in LinkParams, so kMs is 1000 and kSec is 1000000.
constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kSec = 1000 * kMs;

// A frame as one short word: "I s1 r0", "RR r3 F", "RR r0 P" (a poll), "SABME P".
std::string describe(const Frame& f) {
    std::string s = frame_type_name(f.type);
    char buf[32];
    if (f.type == FrameType::kI) {
        std::snprintf(buf, sizeof buf, " s%d r%d", f.ns, f.nr);
        s += buf;
    } else if (f.type == FrameType::kRR || f.type == FrameType::kRNR || f.type == FrameType::kREJ ||
               f.type == FrameType::kSREJ) {
        std::snprintf(buf, sizeof buf, " r%d", f.nr);
        s += buf;
    }
    // The same bit reads as P on a command and F on a response, so a word also shows which of the
    // two a frame was. With the bit clear nothing is added, and "RR r2" does not tell command from
    // response.
    if (f.pf) s += f.command ? " P" : " F";
    return s;
}

Address addr(const char* text) {
    Address a;
    address_parse(text, a);
    return a;
}

struct Harness {
    LinkParams params;
    Connection conn;
    std::int64_t now = 0;
    std::vector<std::string> sent;  // described frames, all so far
    std::vector<Frame> frames;
    std::vector<LinkEvent> events;
    std::string data;  // kData, joined

    explicit Harness(LinkParams p, std::vector<Address> path = {})
        : params(p), conn(p, addr("JA1ABC"), addr("JA1XYZ-2"), std::move(path)) {}

    // Frames and events go to separate logs, so the order between a frame and an event is not
    // kept, only the order within each log.
    void take(Output& o) {
        for (auto& f : o.frames) {
            sent.push_back(describe(f));
            frames.push_back(f);
        }
        for (auto& e : o.events) {
            if (e.kind == LinkEvent::Kind::kData) data += e.data;
            events.push_back(e);
        }
    }
    // What went out since the last call.
    std::vector<std::string> fresh() {
        // Only the described words are cut at the last look. The frames log keeps growing, so
        // frames.back() is the latest frame ever sent, whether or not fresh has been called.
        std::vector<std::string> r(sent.begin() + static_cast<long>(seen), sent.end());
        seen = sent.size();
        return r;
    }
    std::size_t seen = 0;

    void connect() {
        Output o;
        conn.connect(now, o);
        take(o);
    }
    void send(std::string_view d) {
        Output o;
        conn.send(d, now, o);
        take(o);
    }
    void disconnect() {
        Output o;
        conn.disconnect(now, o);
        take(o);
    }
    // The peer's frame to us.
    void peer(FrameType type, bool command, bool pf, int ns = 0, int nr = 0,
              std::string info = {}) {
        Frame f;
        f.dest = addr("JA1ABC");
        f.src = addr("JA1XYZ-2");
        f.type = type;
        f.command = command;
        f.pf = pf;
        f.ns = ns;
        f.nr = nr;
        f.info = std::move(info);
        // Follows the modulo the link has at this moment, so a frame sent after a v2.2 setup is
        // marked extended without the test saying so.
        f.extended = conn.extended();
        Output o;
        conn.receive(f, now, o);
        take(o);
    }
    // Moves the time on to t, running every timer on the way.
    void run_to(std::int64_t t) {
        // The deadline is asked for again after every tick, because a tick may start a timer that
        // also runs out before t. Each tick gets the time of its own deadline, so the next wait
        // counts from there and not from t. A timer due exactly at t still runs.
        for (;;) {
            auto d = conn.deadline();
            if (!d || *d > t) break;
            now = std::max(now, *d);
            Output o;
            conn.tick(now, o);
            take(o);
        }
        now = t;
    }
    void after(std::int64_t dt) { run_to(now + dt); }
    int count(LinkEvent::Kind k) const {
        int n = 0;
        for (const auto& e : events) n += e.kind == k;
        return n;
    }
    // An established v2.0 link (SABM/UA).
    void up8() {
        // Needs params with v22 off, or connect would send SABME and the UA would bring up modulo
        // 128. The UA arrives with no time passed, so the round trip measured is 0: with
        // v20_params srt_ goes from 500 ms to 7 * 500 / 8 = 437.5 ms and T1 becomes 875 ms. The
        // last call drops the SABM from what a test sees next.
        connect();
        peer(FrameType::kUA, false, true);
        fresh();
    }
};

// Small values keep the expected frame lists short: three frames fill the window, and n2 = 4 gives
// four polls before the link is given up. Tests that turn v22 on again with this n2 get a single
// SABME, since max(1, 4 / 3) is 1.
LinkParams v20_params() {
    LinkParams p;
    p.v22 = false;
    p.frack_us = 1 * kSec;
    p.t1_min_us = 100 * kMs;
    p.n2 = 4;
    p.window8 = 3;
    p.t2_us = 200 * kMs;
    return p;
}

using V = std::vector<std::string>;

TEST(Ax25Connection, V22ConnectNegotiatesByXidBeforeAnyData) {
    LinkParams p = v20_params();
    p.v22 = true;
    p.window128 = 20;
    Harness h(p);
    h.connect();
    EXPECT_EQ(h.fresh(), V({"SABME P"}));
    h.send("hello");
    EXPECT_TRUE(h.fresh().empty());
    h.peer(FrameType::kUA, false, true);
    EXPECT_EQ(h.count(LinkEvent::Kind::kConnected), 1);
    EXPECT_TRUE(h.conn.extended());
    EXPECT_EQ(h.fresh(), V({"XID P"}));  // data waits for the answer
    XidParams offer;
    ASSERT_TRUE(xid_decode(h.frames.back().info, offer));
    EXPECT_TRUE(offer.offers_mod128);
    // The offer carries our own window of 20. The peer's 4 below replaces it as the smaller of the
    // two.
    EXPECT_EQ(offer.window, 20);

    // The peer takes modulo 128 and lets only 4 frames be outstanding.
    h.peer(FrameType::kXID, false, true, 0, 0, xid_answer(128, 256, 4, 3000, 10));
    EXPECT_EQ(h.fresh(), V({"I s0 r0"}));
    EXPECT_TRUE(h.frames.back().extended);
    EXPECT_EQ(h.conn.window(), 4);
    // "hello" is still unacknowledged and takes one of the four places, so three of these six go
    // out and three stay queued.
    for (int i = 0; i < 6; ++i) h.send("x");
    EXPECT_EQ(h.fresh(), V({"I s1 r0", "I s2 r0", "I s3 r0"}));
}

TEST(Ax25Connection, XidUnansweredStillLetsDataGoAfterItsRetries) {
    LinkParams p = v20_params();
    p.v22 = true;
    Harness h(p);
    h.connect();
    h.send("a");
    h.peer(FrameType::kUA, false, true);
    EXPECT_EQ(h.fresh(), V({"SABME P", "XID P"}));
    // T1 is 875 ms here, and each XID waits that long. The first goes with the UA, the repeats at
    // 875 and 1750 ms, and at 2625 ms the third try has run out, so xid_at_ is cleared and push
    // lets the data go.
    h.after(3 * h.conn.t1_value());
    EXPECT_EQ(h.fresh(), V({"XID P", "XID P", "I s0 r0"}));
}

TEST(Ax25Connection, ConnectRetriesFallBackToSabmThenRetryOut) {
    LinkParams p = v20_params();
    p.v22 = true;
    p.n2 = 6;  // two SABMEs, then SABM
    Harness h(p);
    h.connect();
    std::vector<std::int64_t> at{h.now};
    // More turns than needed: the sixth timeout closes the link, and from then on there is no
    // deadline, so value_or leaves the time where it is. With n2 = 6 the SABME limit is 6 / 3 = 2,
    // which leaves four SABMs.
    for (int i = 0; i < 10; ++i) {
        h.run_to(h.conn.deadline().value_or(h.now));
        at.push_back(h.now);
    }
    EXPECT_EQ(h.fresh(), V({"SABME P", "SABME P", "SABM P", "SABM P", "SABM P", "SABM P"}));
    EXPECT_EQ(h.count(LinkEvent::Kind::kRetryOut), 1);
    EXPECT_EQ(h.conn.state(), Connection::State::kDisconnected);
    // T1 starts at FRACK and backs off by half a second a retry.
    EXPECT_EQ(at[1] - at[0], 1 * kSec);
    EXPECT_EQ(at[2] - at[1], 1500 * kMs);
    EXPECT_EQ(at[3] - at[2], 2 * kSec);
    EXPECT_EQ(at[4] - at[3], 2500 * kMs);
}

TEST(Ax25Connection, FirstT1CountsEveryHopOfThePathTwice) {
    LinkParams p = v20_params();
    Harness h(p, {addr("JR1AAA"), addr("JR2BBB")});
    h.connect();
    // Two digipeaters make 1 s * (2 * 2 + 1) = 5 s, and the time is still 0, so the deadline
    // equals T1 itself.
    EXPECT_EQ(h.conn.deadline(), 5 * kSec);  // FRACK * (2m + 1)
    ASSERT_EQ(h.frames.back().via.size(), 2u);
    EXPECT_EQ(h.frames.back().via[1].text(), "JR2BBB");
    EXPECT_FALSE(h.frames.back().via[0].flag);
}

TEST(Ax25Connection, RefusalsOfTheConnect) {
    struct Case {
        const char* name;
        bool v22;
        FrameType answer;
        V frames;
        LinkEvent::Kind event;
    };
    // clang-format off
    const Case cases[] = {
        {"DM to SABM: busy", false, FrameType::kDM, {"SABM P"}, LinkEvent::Kind::kBusy},
        {"DM to SABME: try v2.0", true, FrameType::kDM, {"SABME P", "SABM P"}, LinkEvent::Kind::kHeard},
        {"FRMR to SABME: try v2.0", true, FrameType::kFRMR, {"SABME P", "SABM P"}, LinkEvent::Kind::kHeard},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkParams p = v20_params();
        p.v22 = c.v22;
        Harness h(p);
        h.connect();
        h.peer(c.answer, false, true);
        EXPECT_EQ(h.fresh(), c.frames);
        // kHeard in the table only means that no refusal is expected. Of the three answers only a
        // DM to SABM ends the attempt, and it counts as busy because the link was never announced.
        // After a DM or FRMR to SABME the link is still being set up, and the next UA brings it up
        // with modulo 8.
        if (c.event == LinkEvent::Kind::kBusy) {
            EXPECT_EQ(h.count(LinkEvent::Kind::kBusy), 1);
            EXPECT_EQ(h.conn.state(), Connection::State::kDisconnected);
        } else {
            EXPECT_EQ(h.conn.state(), Connection::State::kAwaitingConnection);
            h.peer(FrameType::kUA, false, true);
            EXPECT_FALSE(h.conn.extended());
            EXPECT_EQ(h.count(LinkEvent::Kind::kConnected), 1);
        }
    }
}

TEST(Ax25Connection, WindowFullHoldsFramesUntilAcknowledged) {
    Harness h(v20_params());
    h.up8();
    for (int i = 0; i < 7; ++i) h.send(std::string(1, static_cast<char>('a' + i)));
    EXPECT_EQ(h.fresh(), V({"I s0 r0", "I s1 r0", "I s2 r0"}));
    EXPECT_EQ(h.conn.outstanding(), 3);
    EXPECT_EQ(h.conn.queued(), 4u);
    // N(R) = 1 acknowledges frame 0 alone, which frees one place in the window of three. The later
    // N(R) = 4 acknowledges frames 1 to 3 at once and frees all three.
    h.peer(FrameType::kRR, false, false, 0, 1);
    EXPECT_EQ(h.fresh(), V({"I s3 r0"}));
    h.peer(FrameType::kRR, false, false, 0, 4);
    EXPECT_EQ(h.fresh(), V({"I s4 r0", "I s5 r0", "I s6 r0"}));
    // An N(R) outside what was sent is no acknowledgement: the link resets.
    h.peer(FrameType::kRR, false, false, 0, 1);
    // At this point va_ is 4 and top_ is 7. N(R) = 1 lies (1 - 4 + 8) % 8 = 5 past va_, but only 3
    // frames are outstanding, so it cannot be a late acknowledgement of any of them.
    EXPECT_EQ(h.fresh(), V({"SABM P"}));
}

TEST(Ax25Connection, RejRecoversAFrameLostOnTheWayOut) {
    Harness h(v20_params());
    h.up8();
    h.send("0");
    h.send("1");
    h.send("2");
    h.fresh();
    // 1 was lost: the peer got 0 and 2 and asks for 1 again.
    h.peer(FrameType::kREJ, false, false, 0, 1);
    EXPECT_EQ(h.fresh(), V({"I s1 r0", "I s2 r0"}));
    EXPECT_EQ(h.frames[h.frames.size() - 2].info, "1");
    h.peer(FrameType::kRR, false, false, 0, 3);
    EXPECT_EQ(h.conn.outstanding(), 0);
    // With everything acknowledged T1 must have stopped, so the one timer that may still run is
    // the idle check T3, started by this last RR.
    EXPECT_FALSE(h.conn.deadline() && *h.conn.deadline() < h.now + h.params.t3_us);
}

TEST(Ax25Connection, ReceiverRejectsOnceAndDeliversInOrderExactlyOnce) {
    Harness h(v20_params());
    h.up8();
    h.peer(FrameType::kI, true, false, 0, 0, "A");
    h.peer(FrameType::kI, true, false, 2, 0, "C");  // B lost
    h.peer(FrameType::kI, true, false, 3, 0, "D");
    EXPECT_EQ(h.fresh(), V({"REJ r1"}));  // once, not for D too
    h.peer(FrameType::kI, true, false, 1, 0, "B");
    h.peer(FrameType::kI, true, false, 2, 0, "C");
    // B in its turn clears the reject state, and C and D follow in order. The poll on D makes the
    // RR go at once and also cancels the T2 wait that B and C had started, so one RR covers all
    // three.
    h.peer(FrameType::kI, true, true, 3, 0, "D");  // polled: answered at once
    EXPECT_EQ(h.fresh(), V({"RR r4 F"}));
    h.peer(FrameType::kI, true, false, 3, 0, "D");  // a repeat is not data again
    EXPECT_EQ(h.data, "ABCD");
    // An I frame is always a command: one marked as a response is no data.
    h.peer(FrameType::kI, false, false, 4, 0, "E");
    EXPECT_EQ(h.data, "ABCD");
}

TEST(Ax25Connection, AcknowledgementWaitsT2OrRidesOnOwnData) {
    Harness h(v20_params());
    h.up8();
    h.peer(FrameType::kI, true, false, 0, 0, "A");
    EXPECT_TRUE(h.fresh().empty());
    h.after(150 * kMs);
    h.peer(FrameType::kI, true, false, 1, 0, "B");
    // A set T2 to 200 ms, but B at 150 ms moved it to 350 ms. The clock now stands at 300, so
    // nothing is due until the next step passes 350.
    h.after(150 * kMs);
    EXPECT_TRUE(h.fresh().empty());  // T2 starts again with each frame
    h.after(100 * kMs);
    EXPECT_EQ(h.fresh(), V({"RR r2"}));
    h.peer(FrameType::kI, true, false, 2, 0, "C");
    h.send("reply");
    EXPECT_EQ(h.fresh(), V({"I s0 r3"}));
    h.after(1 * kMs + h.params.t2_us);
    EXPECT_TRUE(h.fresh().empty());
}

TEST(Ax25Connection, T1ExpiryPollsThenResendsWhatThePeerMissed) {
    Harness h(v20_params());
    h.up8();
    h.send("0");
    h.send("1");
    EXPECT_EQ(h.fresh(), V({"I s0 r0", "I s1 r0"}));
    h.after(h.conn.t1_value());
    EXPECT_EQ(h.fresh(), V({"RR r0 P"}));
    EXPECT_EQ(h.conn.state(), Connection::State::kTimerRecovery);
    h.send("2");
    EXPECT_TRUE(h.fresh().empty());  // nothing new while recovering
    // Only a response with F ends the recovery. Its N(R) = 1 says that frame 0 arrived, so vs_
    // goes back to 1: frame 1 is sent again, and then the queued "2" goes out for the first time
    // as frame 2.
    h.peer(FrameType::kRR, false, true, 0, 1);
    EXPECT_EQ(h.fresh(), V({"I s1 r0", "I s2 r0"}));
    EXPECT_EQ(h.conn.state(), Connection::State::kConnected);
}

TEST(Ax25Connection, PeerSilentThroughN2PollsEndsTheLink) {
    Harness h(v20_params());
    h.up8();
    h.send("0");
    h.fresh();
    // Far more than is needed. The waits are 0.875, 1.375, 1.875, 2.375 and 2.875 s, so the link
    // closes after 9.375 s, and the rest of the ten minutes shows that nothing more is sent.
    h.after(10 * 60 * kSec);
    EXPECT_EQ(h.fresh(), V({"RR r0 P", "RR r0 P", "RR r0 P", "RR r0 P", "DM"}));
    EXPECT_EQ(h.count(LinkEvent::Kind::kRetryOut), 1);
    EXPECT_EQ(h.conn.state(), Connection::State::kDisconnected);
    EXPECT_FALSE(h.conn.deadline().has_value());
}

TEST(Ax25Connection, RnrStopsDataUntilThePeerIsReady) {
    Harness h(v20_params());
    h.up8();
    h.send("0");
    h.fresh();
    h.peer(FrameType::kRNR, false, false, 0, 1);
    h.send("1");
    EXPECT_TRUE(h.fresh().empty());
    // The RNR acknowledged frame 0 but left T1 running, since a busy peer has to be asked again.
    // Without that timer a lost "ready" would leave the queue waiting for good.
    h.after(h.conn.t1_value());
    EXPECT_EQ(h.fresh(), V({"RR r0 P"}));  // asks whether it is still busy
    h.peer(FrameType::kRNR, false, true, 0, 1);
    EXPECT_TRUE(h.fresh().empty());
    // This RR acknowledges nothing new. It only clears peer_busy_, and that is enough for push to
    // release the queued frame.
    h.peer(FrameType::kRR, false, false, 0, 1);
    EXPECT_EQ(h.fresh(), V({"I s1 r0"}));
}

TEST(Ax25Connection, PollsAreAnsweredWithFinal) {
    Harness h(v20_params());
    h.up8();
    h.peer(FrameType::kRR, true, true, 0, 0);
    EXPECT_EQ(h.fresh(), V({"RR r0 F"}));
    h.peer(FrameType::kTEST, true, true, 0, 0, "ping");
    EXPECT_EQ(h.fresh(), V({"TEST F"}));
    EXPECT_EQ(h.frames.back().info, "ping");
}

TEST(Ax25Connection, IdleLinkIsCheckedAfterT3) {
    Harness h(v20_params());
    h.up8();
    h.after(h.params.t3_us - 1);
    // T3 started when the link came up, so one microsecond before its end the link must still be
    // silent.
    EXPECT_TRUE(h.fresh().empty());
    h.after(1);
    EXPECT_EQ(h.fresh(), V({"RR r0 P"}));
    h.peer(FrameType::kRR, false, true, 0, 0);
    EXPECT_EQ(h.conn.state(), Connection::State::kConnected);
}

TEST(Ax25Connection, DisconnectWaitsForTheDataToBeAcknowledged) {
    Harness h(v20_params());
    h.up8();
    h.send("last words");
    h.disconnect();
    EXPECT_EQ(h.fresh(), V({"I s0 r0"}));
    // The acknowledgement empties the window, and connected_take then finds the waiting release
    // and sends DISC in the same call, with no timer involved.
    h.peer(FrameType::kRR, false, false, 0, 1);
    EXPECT_EQ(h.fresh(), V({"DISC P"}));
    h.peer(FrameType::kUA, false, true);
    EXPECT_EQ(h.count(LinkEvent::Kind::kDisconnected), 1);
    EXPECT_EQ(h.conn.state(), Connection::State::kDisconnected);
}

TEST(Ax25Connection, PeerEndsTheLink) {
    for (FrameType t : {FrameType::kDISC, FrameType::kDM}) {
        Harness h(v20_params());
        h.up8();
        // DISC is a command and gets a UA. DM is a response and gets no answer, but both close the
        // link.
        h.peer(t, t == FrameType::kDISC, true);
        EXPECT_EQ(h.fresh(), t == FrameType::kDISC ? V({"UA F"}) : V{});
        EXPECT_EQ(h.count(LinkEvent::Kind::kDisconnected), 1);
        EXPECT_EQ(h.conn.state(), Connection::State::kDisconnected);
    }
}

TEST(Ax25Connection, LinkResetKeepsTheUnacknowledgedData) {
    struct Case {
        const char* name;
        FrameType cause;
        const char* reconnect;
    };
    // clang-format off
    const Case cases[] = {
        {"unexpected UA", FrameType::kUA, "SABM P"},
        {"FRMR from an older station", FrameType::kFRMR, "SABM P"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(v20_params());
        h.up8();
        h.send("0");
        h.send("1");
        h.peer(FrameType::kRR, false, false, 0, 1);
        h.fresh();
        h.peer(c.cause, false, false);
        EXPECT_EQ(h.fresh(), V({c.reconnect}));
        h.peer(FrameType::kUA, false, true);
        // Frame 0 was acknowledged and is not repeated. The text "1" had number 1 before the reset
        // and goes out as number 0 now, because it went back to the queue and the numbers start
        // again.
        EXPECT_EQ(h.fresh(), V({"I s0 r0"}));
        EXPECT_EQ(h.frames.back().info, "1");
        EXPECT_EQ(h.count(LinkEvent::Kind::kConnected), 1);  // the same link to the user
    }
}

TEST(Ax25Connection, PeerResetStartsTheNumbersAgain) {
    Harness h(v20_params());
    h.up8();
    h.peer(FrameType::kI, true, false, 0, 0, "A");
    h.send("x");
    h.fresh();
    h.peer(FrameType::kSABM, true, true);
    // "x" was sent but not acknowledged, so it goes again after the UA. Its N(R) is back to 0
    // although "A" was received, and the peer's next frame must then be number 0 to count as new.
    EXPECT_EQ(h.fresh(), V({"UA F", "I s0 r0"}));
    h.peer(FrameType::kI, true, false, 0, 1, "B");
    EXPECT_EQ(h.data, "AB");
}

TEST(Ax25Connection, XidFromThePeerIsAnswered) {
    LinkParams p = v20_params();
    p.window128 = 32;
    Harness h(p);
    Frame sabme;
    sabme.type = FrameType::kSABME;
    sabme.pf = true;
    Output o;
    // accept reads only the type and the P bit of the SABME, so the frame needs no addresses. As
    // the called side, the link sends no XID of its own and waits for the peer's.
    h.conn.accept(sabme, 0, o);
    h.take(o);
    EXPECT_EQ(h.fresh(), V({"UA F"}));
    EXPECT_EQ(h.count(LinkEvent::Kind::kIncoming), 1);
    h.peer(FrameType::kXID, true, true, 0, 0, xid_offer(true, 128, 10, 3000, 10));
    EXPECT_EQ(h.fresh(), V({"XID F"}));
    XidParams a;
    ASSERT_TRUE(xid_decode(h.frames.back().info, a));
    EXPECT_EQ(a.modulo, 128);
    // The answer tells the peer our own window of 32, while our sending obeys the peer's 10, as
    // the window check below shows. The two directions have separate limits.
    EXPECT_EQ(a.window, 32);
    EXPECT_TRUE(a.rej);
    EXPECT_FALSE(a.srej);
    EXPECT_EQ(h.conn.window(), 10);
    // 300 bytes are cut into 128, 128 and 44, so the last frame holds what is left after 256.
    h.send(std::string(300, 'z'));  // the peer takes 128 bytes a frame
    EXPECT_EQ(h.fresh(), V({"I s0 r0", "I s1 r0", "I s2 r0"}));
    EXPECT_EQ(h.frames.back().info.size(), 300u - 256u);
}

TEST(Ax25Connection, T1FollowsTheRoundTripAndBacksOffOnTimeouts) {
    Harness h(v20_params());
    h.up8();
    for (int i = 0; i < 40; ++i) {
        h.send("x");
        h.after(400 * kMs);
        // Each frame is acknowledged 400 ms after it was sent, so the smoothed round trip moves an
        // eighth of the way from 437.5 to 400 ms each time, and T1, twice that, settles just above
        // 800 ms. N(R) wraps with the modulo, hence the % 8.
        h.peer(FrameType::kRR, false, false, 0, (i + 1) % 8);
    }
    EXPECT_GE(h.conn.t1_value(), 800 * kMs);
    EXPECT_LE(h.conn.t1_value(), 900 * kMs);
    std::int64_t before = h.conn.t1_value();
    h.send("y");
    h.after(before);
    EXPECT_EQ(h.fresh().back(), "RR r0 P");
    // The first timeout adds one step of 500 ms to twice the smoothed round trip, which is what T1
    // was before it.
    EXPECT_EQ(h.conn.t1_value(), before + 500 * kMs);
}

// Two links joined by a channel that loses frames: whatever is sent arrives
// once and in order.
struct Channel {
    struct InFlight {
        std::int64_t at;
        bool to_b;
        Frame f;
    };
    Connection a, b;
    std::int64_t now = 0;
    std::vector<InFlight> air;
    std::string got_a, got_b;
    int sent = 0;
    std::int64_t last_a = 0, last_b = 0;
    std::function<bool(int)> lost;
    std::map<LinkEvent::Kind, int> events;

    Channel(const LinkParams& p, std::function<bool(int)> loss)
        : a(p, addr("JA1ABC"), addr("JA1XYZ"), {}),
          b(p, addr("JA1XYZ"), addr("JA1ABC"), {}),
          lost(std::move(loss)) {}

    void take(Output& o, bool from_a) {
        for (auto& f : o.frames) {
            // A lost frame still uses up a number, so the draw for each later frame depends only
            // on its place in the order sent. It takes no airtime on the channel.
            if (lost(sent++)) continue;
            // One sender's frames arrive in the order sent, each after its airtime.
            std::int64_t& last = from_a ? last_a : last_b;
            // One millisecond per information byte after at least 50 ms. Two 256-byte frames sent
            // together at time 0 arrive at 306 and 562 ms, and a frame without information sent
            // along with them arrives at 562 too, behind them in the list. The two directions do
            // not delay each other.
            last = std::max(last, now + 50 * kMs) + static_cast<std::int64_t>(f.info.size()) * kMs;
            air.push_back({last, from_a, f});
        }
        for (auto& e : o.events) {
            ++events[e.kind];
            // from_a names the side that produced the output, so data reported by a is what a
            // received.
            if (e.kind == LinkEvent::Kind::kData) (from_a ? got_a : got_b) += e.data;
        }
    }
    bool step() {
        std::optional<std::int64_t> next;
        for (auto& x : air)
            if (!next || x.at < *next) next = x.at;
        for (auto d : {a.deadline(), b.deadline()})
            if (d && (!next || *d < *next)) next = d;
        // Nothing in the air and no timer running means that nothing can happen any more.
        if (!next) return false;
        now = std::max(now, *next);
        for (std::size_t i = 0; i < air.size();) {
            if (air[i].at > now) {
                ++i;
                continue;
            }
            // Copied out and erased first, because take below may append to air and move its
            // elements. New frames are due at least 50 ms later, so this loop skips them.
            InFlight x = air[i];
            air.erase(air.begin() + static_cast<long>(i));
            Connection& to = x.to_b ? b : a;
            Output o;
            if (x.to_b && to.state() == Connection::State::kDisconnected &&
                (x.f.type == FrameType::kSABM || x.f.type == FrameType::kSABME)) {
                to.accept(x.f, now, o);
            } else {
                to.receive(x.f, now, o);
            }
            take(o, !x.to_b);
        }
        // Timers run after the deliveries, so an acknowledgement that arrives at the very moment
        // T1 ends still stops it.
        for (bool side_a : {true, false}) {
            Connection& c = side_a ? a : b;
            Output o;
            c.tick(now, o);
            take(o, side_a);
        }
        return true;
    }
};

TEST(Ax25Connection, BulkBothWaysOverALossyChannelArrivesOnceInOrder) {
    struct Case {
        const char* name;
        bool v22;
        int percent;  // of the frames on the air lost, at random
        unsigned seed;
    };
    // clang-format off
    const Case cases[] = {
        {"mod 8, clean", false, 0, 1}, {"mod 8, 10% lost", false, 10, 1},
        {"mod 8, 25% lost", false, 25, 2},
        {"mod 128, clean", true, 0, 1}, {"mod 128, 10% lost", true, 10, 3},
        {"mod 128, 10% lost, other draw", true, 10, 4}, {"mod 128, 25% lost", true, 25, 5},
    };
    // clang-format on
    std::string up, down;
    // At 256 bytes a frame this is 157 frames, enough for the numbers to wrap even with modulo
    // 128. The pattern repeats every 251 bytes, out of step with the frame length, so each frame
    // has different contents and one that is missing, doubled or out of place shows up in the
    // comparison.
    for (int i = 0; i < 40000; ++i) up += static_cast<char>(i * 7 % 251);
    for (int i = 0; i < 30000; ++i) down += static_cast<char>(i * 13 % 253);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkParams p;
        p.v22 = c.v22;
        p.frack_us = 2 * kSec;
        // A fixed draw per frame number, so that a frame's fate is the same
        // however often it is asked for.
        Channel ch(p, [c](int n) {
            std::uint32_t x = static_cast<std::uint32_t>(n) * 2654435761u + c.seed * 40503u;
            x ^= x >> 15;
            x *= 2246822519u;
            x ^= x >> 13;
            // The remainder runs from 0 to 99, so 0 percent loses nothing and 25 loses the draws 0
            // to 24.
            return static_cast<int>(x % 100) < c.percent;
        });
        Output o;
        ch.a.connect(0, o);
        ch.take(o, true);
        // The bound turns a link that never comes up into a failed test instead of an endless
        // loop.
        for (int i = 0; i < 200000 && ch.a.state() != Connection::State::kConnected; ++i) ch.step();
        ASSERT_EQ(ch.a.state(), Connection::State::kConnected);
        // Three unanswered SABMEs, from n2 = 10, would have brought the link down to modulo 8, so
        // the draws used here must let one through in time.
        EXPECT_EQ(ch.a.extended(), c.v22);
        Output s;
        ch.a.send(up, ch.now, s);
        ch.take(s, true);
        Output t;
        ch.b.send(down, ch.now, t);
        ch.take(t, false);
        for (int i = 0;
             i < 200000 && (ch.got_b.size() < up.size() || ch.got_a.size() < down.size()); ++i)
            ch.step();
        // Compared as a bool, so a failure prints the length received and not the 40000 bytes.
        EXPECT_EQ(ch.got_b == up, true) << ch.got_b.size();
        EXPECT_EQ(ch.got_a == down, true) << ch.got_a.size();
        EXPECT_EQ(ch.events[LinkEvent::Kind::kRetryOut], 0);
        Output d;
        ch.a.disconnect(ch.now, d);
        ch.take(d, true);
        // Runs until no frame is in the air and no timer is left. If the UA to the DISC is lost, b
        // is already closed and ignores the repeats, and a closes by itself after its retries.
        for (int i = 0; i < 200000 && ch.step(); ++i) {
        }
        EXPECT_EQ(ch.a.state(), Connection::State::kDisconnected);
        EXPECT_EQ(ch.b.state(), Connection::State::kDisconnected);
    }
}

}  // namespace
}  // namespace zabu::link::ax25
