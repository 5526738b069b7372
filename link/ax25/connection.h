// One AX.25 connected-mode data link between the own station and one remote,
// as a pure state machine: frames and timer ticks go in with the time, frames
// to transmit and link events come out. Nothing here reads a clock or does
// I/O, so a test drives it frame by frame.
//
//   us: SABME P      peer: UA F        (v2.2; DM or FRMR, or silence, falls
//   us: XID P        peer: XID F        back to SABM and modulo 8)
//   us: I0 I1 I2     peer: RR3          (at most k frames unacknowledged)
//   us: I3 (lost) I4 peer: REJ3         (go back to 3)
//   us: DISC P       peer: UA F
//
// Invariant: va_ <= vs_ <= top_ (modulo): frames va_..top_-1 are sent and
// unacknowledged and kept in sent_; vs_ is the next to (re)transmit.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/ax25/frame.h"

namespace zabu::link::ax25 {

// The link's settings; every one a port key.
struct LinkParams {
    std::int64_t frack_us = 3'000'000;  // first T1, per hop of the path (2m+1)
    std::int64_t t1_min_us = 1'000'000;
    std::int64_t t1_max_us = 30'000'000;
    std::int64_t t2_us = 300'000;      // delay before an acknowledgement
    std::int64_t t3_us = 180'000'000;  // idle link check
    int n2 = 10;                       // retries
    int window8 = 7;                   // k, modulo 8
    int window128 = 32;                // k, modulo 128
    int paclen = 256;                  // N1: the longest information field sent
    bool v22 = true;                   // try SABME first
};

struct LinkEvent {
    enum class Kind {
        kConnected,     // our connect was answered
        kIncoming,      // a station connected to us
        kDisconnected,  // the link ended (either side)
        kRetryOut,      // the far end stopped answering
        kBusy,          // our connect was refused (DM)
        kRefused,       // a caller was turned away
        kData,          // information from the far end, in order
        kHeard,         // any frame on the channel
    };
    Kind kind;
    std::string call;
    std::string data;
    Frame frame;  // kHeard
};

struct Output {
    std::vector<Frame> frames;
    std::vector<LinkEvent> events;
};

class Connection {
  public:
    enum class State {
        kDisconnected,
        kAwaitingConnection,  // SABM sent
        kAwaitingV22,         // SABME sent
        kAwaitingRelease,     // DISC sent
        kConnected,
        kTimerRecovery,  // T1 ran out: polling the peer
    };

    // path: the digipeaters toward remote, in the order a frame passes them.
    Connection(const LinkParams& params, Address self, Address remote, std::vector<Address> path);

    void connect(std::int64_t now, Output& out);
    // Answers the SABM(E) that opened an incoming link.
    void accept(const Frame& sabm, std::int64_t now, Output& out);
    // Ends the link once the queued data is acknowledged.
    void disconnect(std::int64_t now, Output& out);
    void send(std::string_view data, std::int64_t now, Output& out);
    void receive(const Frame& f, std::int64_t now, Output& out);
    // Runs the timers that have run out by now.
    void tick(std::int64_t now, Output& out);
    // The earliest running timer.
    std::optional<std::int64_t> deadline() const;

    State state() const { return state_; }
    bool extended() const { return modulo_ == 128; }
    const Address& remote() const { return remote_; }
    // Frames waiting to go for the first time.
    std::size_t queued() const { return queue_.size(); }
    // Frames sent and not yet acknowledged.
    int outstanding() const { return diff(top_, va_); }
    int window() const { return window_; }
    std::int64_t t1_value() const { return t1v_; }

  private:
    int diff(int a, int b) const { return (a - b + modulo_) % modulo_; }
    Frame frame_make(FrameType type, bool command, bool pf) const;
    void emit(Output& out, Frame f) const { out.frames.push_back(std::move(f)); }
    void supervisory(Output& out, FrameType type, bool command, bool pf);
    void establish(std::int64_t now, Output& out);
    void connected_enter(std::int64_t now, Output& out);
    void link_reset(std::int64_t now, Output& out);
    void closed(Output& out, LinkEvent::Kind kind);
    void vars_clear();
    void unacked_requeue();

    void t1_start(std::int64_t now) { t1_at_ = now + t1v_, t1_from_ = now; }
    void t1_stop() { t1_at_.reset(); }
    void t1_select(std::int64_t now);
    void t1_backoff();
    void t3_start(std::int64_t now) { t3_at_ = now + params_.t3_us; }
    void enquiry(std::int64_t now, Output& out);

    bool nr_valid(int nr) const { return diff(nr, va_) <= diff(top_, va_); }
    void ack_take(int nr, std::int64_t now);
    void awaiting_connection_take(const Frame& f, std::int64_t now, Output& out);
    void awaiting_release_take(const Frame& f, Output& out);
    void connected_take(const Frame& f, std::int64_t now, Output& out);
    // The handlers of a link that is up; false when the link did not stay up.
    using Take = bool (Connection::*)(const Frame& f, std::int64_t now, Output& out);
    struct ConnectedRow {
        FrameType type;
        Take take;
    };
    static const ConnectedRow kConnectedRows[];
    bool i_frame_take(const Frame& f, std::int64_t now, Output& out);
    bool supervisory_take(const Frame& f, std::int64_t now, Output& out);
    bool peer_reset_take(const Frame& f, std::int64_t now, Output& out);
    bool disc_take(const Frame& f, std::int64_t now, Output& out);
    bool dm_take(const Frame& f, std::int64_t now, Output& out);
    bool ua_take(const Frame& f, std::int64_t now, Output& out);
    bool frmr_take(const Frame& f, std::int64_t now, Output& out);
    bool xid_take(const Frame& f, std::int64_t now, Output& out);
    bool test_take(const Frame& f, std::int64_t now, Output& out);
    void xid_send(std::int64_t now, Output& out);
    void push(std::int64_t now, Output& out);
    void ack_flush(Output& out);
    void release_if_drained(std::int64_t now, Output& out);

    LinkParams params_;
    Address self_, remote_;
    std::vector<Address> path_;
    State state_ = State::kDisconnected;
    bool incoming_ = false;
    bool announced_ = false;  // the link's start has been told
    int modulo_ = 8;
    int window_;
    int n1_;
    int vs_ = 0, va_ = 0, vr_ = 0, top_ = 0;
    int rc_ = 0;
    int sabme_tries_ = 0;
    std::int64_t srt_;
    std::int64_t t1v_;
    std::int64_t t1_initial_;
    std::optional<std::int64_t> t1_at_, t2_at_, t3_at_, xid_at_;
    std::int64_t t1_from_ = 0;
    int xid_tries_ = 0;
    bool peer_busy_ = false;
    bool reject_exception_ = false;
    bool ack_pending_ = false;
    bool release_wanted_ = false;
    std::deque<std::string> queue_;
    std::vector<std::string> sent_;  // by N(S)
};

const char* connection_state_name(Connection::State s);

}  // namespace zabu::link::ax25
