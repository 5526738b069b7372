#include "link/ax25/connection.h"

#include <algorithm>

#include "link/ax25/xid.h"

namespace zabu::link::ax25 {

namespace {
// Unanswered SABMEs before the link is tried as v2.0 with SABM: some old
// TNCs ignore SABME altogether.
int sabme_limit(int n2) { return std::max(1, n2 / 3); }
constexpr int kXidTries = 3;
constexpr std::int64_t kBackoffStepUs = 500'000;
}  // namespace

const char* connection_state_name(Connection::State s) {
    switch (s) {
        case Connection::State::kDisconnected:
            return "disconnected";
        case Connection::State::kAwaitingConnection:
            return "awaiting connection";
        case Connection::State::kAwaitingV22:
            return "awaiting v2.2 connection";
        case Connection::State::kAwaitingRelease:
            return "awaiting release";
        case Connection::State::kConnected:
            return "connected";
        case Connection::State::kTimerRecovery:
            return "timer recovery";
    }
    return "?";
}

Connection::Connection(const LinkParams& params, Address self, Address remote,
                       std::vector<Address> path)
    : params_(params),
      self_(std::move(self)),
      remote_(std::move(remote)),
      path_(std::move(path)),
      window_(params.window8),
      n1_(params.paclen) {
    for (auto& a : path_) a.flag = false;
    t1_initial_ = params_.frack_us * (2 * static_cast<std::int64_t>(path_.size()) + 1);
    t1v_ = t1_initial_;
    srt_ = t1v_ / 2;
}

Frame Connection::frame_make(FrameType type, bool command, bool pf) const {
    Frame f;
    f.dest = remote_;
    f.src = self_;
    f.via = path_;
    f.type = type;
    f.command = command;
    f.pf = pf;
    f.extended = modulo_ == 128;
    f.nr = vr_;
    return f;
}

void Connection::supervisory(Output& out, FrameType type, bool command, bool pf) {
    emit(out, frame_make(type, command, pf));
    ack_pending_ = false;
    t2_at_.reset();
}

void Connection::vars_clear() {
    vs_ = va_ = vr_ = top_ = 0;
    peer_busy_ = reject_exception_ = ack_pending_ = false;
    t2_at_.reset();
    sent_.assign(static_cast<std::size_t>(modulo_), std::string());
}

// Frames the peer may not have had go back to the front of the queue: after
// a reset they are sent again rather than lost.
void Connection::unacked_requeue() {
    for (int n = diff(top_, va_) - 1; n >= 0; --n) {
        queue_.push_front(sent_[static_cast<std::size_t>((va_ + n) % modulo_)]);
    }
}

void Connection::connect(std::int64_t now, Output& out) {
    incoming_ = false;
    rc_ = 0;
    sabme_tries_ = 0;
    state_ = params_.v22 ? State::kAwaitingV22 : State::kAwaitingConnection;
    establish(now, out);
}

void Connection::establish(std::int64_t now, Output& out) {
    t3_at_.reset();
    xid_at_.reset();
    if (state_ == State::kAwaitingV22) ++sabme_tries_;
    emit(out, frame_make(state_ == State::kAwaitingV22 ? FrameType::kSABME : FrameType::kSABM, true,
                         true));
    t1_start(now);
}

void Connection::accept(const Frame& sabm, std::int64_t now, Output& out) {
    incoming_ = true;
    modulo_ = sabm.type == FrameType::kSABME ? 128 : 8;
    Frame ua = frame_make(FrameType::kUA, false, sabm.pf);
    emit(out, ua);
    connected_enter(now, out);
}

void Connection::connected_enter(std::int64_t now, Output& out) {
    window_ = modulo_ == 128 ? params_.window128 : params_.window8;
    window_ = std::clamp(window_, 1, modulo_ - 1);
    n1_ = params_.paclen;
    vars_clear();
    rc_ = 0;
    state_ = State::kConnected;
    t1_stop();
    t3_start(now);
    if (!announced_) {
        announced_ = true;
        out.events.push_back({incoming_ ? LinkEvent::Kind::kIncoming : LinkEvent::Kind::kConnected,
                              remote_.text(),
                              {},
                              {}});
    }
    // The caller of a v2.2 link proposes the parameters; data waits for the
    // answer (or for the peer to show it has none).
    if (!incoming_ && modulo_ == 128) {
        xid_tries_ = 0;
        xid_send(now, out);
    }
    push(now, out);
}

void Connection::xid_send(std::int64_t now, Output& out) {
    Frame x = frame_make(FrameType::kXID, true, true);
    x.info = xid_offer(true, params_.paclen, window_, static_cast<int>(t1v_ / 1000), params_.n2);
    emit(out, x);
    ++xid_tries_;
    xid_at_ = now + t1v_;
}

bool Connection::xid_take(const Frame& f, std::int64_t now, Output& out) {
    XidParams p;
    if (!xid_decode(f.info, p)) {
        if (!f.command) xid_at_.reset();
        return true;
    }
    if (f.command) {
        // The peer proposes: pick the modulus both can do (never 128 on a
        // link set up with SABM) and take its receive limits.
        int modulo = (modulo_ == 128 && (p.offers_mod128 || !p.modulo)) ? 128 : 8;
        if (p.offers_mod8 && !p.offers_mod128) modulo = 8;
        Frame r = frame_make(FrameType::kXID, false, f.pf);
        int own_window =
            std::clamp(modulo == 128 ? params_.window128 : params_.window8, 1, modulo - 1);
        r.info = xid_answer(modulo, params_.paclen, own_window,
                            std::max(static_cast<int>(t1v_ / 1000), p.t1_ms.value_or(0)),
                            std::max(params_.n2, p.retries.value_or(0)));
        emit(out, r);
        if (modulo != modulo_ && top_ == va_) {
            modulo_ = modulo;
            window_ = own_window;
            vars_clear();
        }
    } else {
        xid_at_.reset();
        if (p.modulo && *p.modulo != modulo_ && top_ == va_) {
            modulo_ = *p.modulo;
            window_ =
                std::clamp(modulo_ == 128 ? params_.window128 : params_.window8, 1, modulo_ - 1);
            vars_clear();
        }
    }
    if (p.window) window_ = std::clamp(std::min(window_, *p.window), 1, modulo_ - 1);
    if (p.n1_bytes && *p.n1_bytes > 0) n1_ = std::min(params_.paclen, *p.n1_bytes);
    push(now, out);
    return true;
}

void Connection::disconnect(std::int64_t now, Output& out) {
    switch (state_) {
        case State::kDisconnected:
        case State::kAwaitingRelease:
            return;
        case State::kAwaitingConnection:
        case State::kAwaitingV22:
            queue_.clear();
            rc_ = 0;
            state_ = State::kAwaitingRelease;
            emit(out, frame_make(FrameType::kDISC, true, true));
            t1_start(now);
            return;
        case State::kConnected:
        case State::kTimerRecovery:
            release_wanted_ = true;
            release_if_drained(now, out);
            return;
    }
}

void Connection::release_if_drained(std::int64_t now, Output& out) {
    if (!release_wanted_ || state_ != State::kConnected || !queue_.empty() || top_ != va_) return;
    ack_flush(out);
    release_wanted_ = false;
    rc_ = 0;
    state_ = State::kAwaitingRelease;
    t3_at_.reset();
    xid_at_.reset();
    emit(out, frame_make(FrameType::kDISC, true, true));
    t1_start(now);
}

void Connection::send(std::string_view data, std::int64_t now, Output& out) {
    for (std::size_t pos = 0; pos < data.size(); pos += static_cast<std::size_t>(n1_)) {
        queue_.emplace_back(data.substr(pos, static_cast<std::size_t>(n1_)));
    }
    push(now, out);
}

// Sends what the window allows: retransmissions first (vs_ behind top_),
// then new frames from the queue.
void Connection::push(std::int64_t now, Output& out) {
    if (state_ != State::kConnected || peer_busy_ || xid_at_) return;
    while (diff(vs_, va_) < window_) {
        if (vs_ == top_) {
            if (queue_.empty()) break;
            sent_[static_cast<std::size_t>(top_)] = std::move(queue_.front());
            queue_.pop_front();
            top_ = (top_ + 1) % modulo_;
        }
        Frame f = frame_make(FrameType::kI, true, false);
        f.ns = vs_;
        f.info = sent_[static_cast<std::size_t>(vs_)];
        emit(out, std::move(f));
        vs_ = (vs_ + 1) % modulo_;
        ack_pending_ = false;
        t2_at_.reset();
        if (!t1_at_) {
            t3_at_.reset();
            t1_start(now);
        }
    }
}

void Connection::ack_flush(Output& out) {
    if (ack_pending_) supervisory(out, FrameType::kRR, false, false);
}

// A smoothed round trip sets T1 (measured only on frames that were not
// sent again, whose ack cannot be an old one).
void Connection::t1_select(std::int64_t now) {
    if (rc_ == 0) {
        std::int64_t rtt = now - t1_from_;
        srt_ = (7 * srt_ + rtt) / 8;
        t1v_ = std::clamp(2 * srt_, params_.t1_min_us, params_.t1_max_us);
    } else {
        t1v_ = std::clamp(2 * srt_, params_.t1_min_us, params_.t1_max_us);
    }
}

// Each retry waits a little longer than the last, growing by steps rather
// than doubling: a few transmissions lost in a row on a busy channel must
// not leave the link silent for minutes (the sender above gives up first).
void Connection::t1_backoff() {
    t1v_ =
        std::min(params_.t1_max_us, std::max(2 * srt_, params_.t1_min_us) + rc_ * kBackoffStepUs);
}

void Connection::enquiry(std::int64_t now, Output& out) {
    supervisory(out, FrameType::kRR, true, true);
    t1_start(now);
}

void Connection::ack_take(int nr, std::int64_t now) {
    if (diff(nr, va_) > diff(vs_, va_)) vs_ = nr;  // acked beyond what we were resending
    if (peer_busy_) {
        va_ = nr;
    } else if (nr == top_) {
        va_ = nr;
        t1_stop();
        t1_select(now);
        t3_start(now);
    } else if (nr != va_) {
        va_ = nr;
        t1_start(now);
    }
}

void Connection::link_reset(std::int64_t now, Output& out) {
    unacked_requeue();
    vars_clear();
    rc_ = 0;
    sabme_tries_ = 0;
    state_ = modulo_ == 128 ? State::kAwaitingV22 : State::kAwaitingConnection;
    establish(now, out);
}

void Connection::closed(Output& out, LinkEvent::Kind kind) {
    state_ = State::kDisconnected;
    t1_stop();
    t2_at_.reset();
    t3_at_.reset();
    xid_at_.reset();
    queue_.clear();
    out.events.push_back({kind, remote_.text(), {}, {}});
}

void Connection::receive(const Frame& f, std::int64_t now, Output& out) {
    switch (state_) {
        case State::kDisconnected:
            return;
        case State::kAwaitingConnection:
        case State::kAwaitingV22:
            awaiting_connection_take(f, now, out);
            return;
        case State::kAwaitingRelease:
            awaiting_release_take(f, out);
            return;
        case State::kConnected:
        case State::kTimerRecovery:
            connected_take(f, now, out);
            return;
    }
}

// Our SABM or SABME is out: the answer sets the link up, or says why not.
void Connection::awaiting_connection_take(const Frame& f, std::int64_t now, Output& out) {
    switch (f.type) {
        case FrameType::kUA:
            if (!f.pf) return;
            modulo_ = state_ == State::kAwaitingV22 ? 128 : 8;
            t1_select(now);
            connected_enter(now, out);
            return;
        case FrameType::kSABM:
        case FrameType::kSABME:
            // Both called at once: take its link.
            accept(f, now, out);
            return;
        case FrameType::kDISC:
            emit(out, frame_make(FrameType::kDM, false, f.pf));
            return;
        case FrameType::kDM:
        case FrameType::kFRMR:
            if (state_ == State::kAwaitingV22) {
                // An older station: DM or FRMR for SABME means "try SABM".
                state_ = State::kAwaitingConnection;
                modulo_ = 8;
                establish(now, out);
                return;
            }
            if (f.type == FrameType::kDM && f.pf)
                closed(out, announced_ ? LinkEvent::Kind::kDisconnected : LinkEvent::Kind::kBusy);
            return;
        default:
            return;
    }
}

// Our DISC is out: only its answer ends the link; a new call is refused.
void Connection::awaiting_release_take(const Frame& f, Output& out) {
    if ((f.type == FrameType::kUA || f.type == FrameType::kDM) && f.pf) {
        closed(out, LinkEvent::Kind::kDisconnected);
    } else if (f.type == FrameType::kSABM || f.type == FrameType::kSABME) {
        emit(out, frame_make(FrameType::kDM, false, f.pf));
    } else if (f.type == FrameType::kDISC) {
        emit(out, frame_make(FrameType::kUA, false, f.pf));
    }
}

// On a link that is up, each frame type has its handler. A handler returns
// false when the frame ended or reset the link or was not for it; else a
// release waiting for the queue to drain may go now.
// clang-format off
const Connection::ConnectedRow Connection::kConnectedRows[] = {
    {FrameType::kI, &Connection::i_frame_take},
    {FrameType::kRR, &Connection::supervisory_take},
    {FrameType::kRNR, &Connection::supervisory_take},
    {FrameType::kREJ, &Connection::supervisory_take},
    {FrameType::kSREJ, &Connection::supervisory_take},
    {FrameType::kSABM, &Connection::peer_reset_take},
    {FrameType::kSABME, &Connection::peer_reset_take},
    {FrameType::kDISC, &Connection::disc_take},
    {FrameType::kDM, &Connection::dm_take},
    {FrameType::kUA, &Connection::ua_take},
    {FrameType::kFRMR, &Connection::frmr_take},
    {FrameType::kXID, &Connection::xid_take},
    {FrameType::kTEST, &Connection::test_take},
};
// clang-format on

void Connection::connected_take(const Frame& f, std::int64_t now, Output& out) {
    bool up = true;
    for (const ConnectedRow& row : kConnectedRows) {
        if (row.type != f.type) continue;
        up = (this->*row.take)(f, now, out);
        break;
    }
    if (up) release_if_drained(now, out);
}

// The peer reset the link: start again, keeping what it may not have
// received.
bool Connection::peer_reset_take(const Frame& f, std::int64_t now, Output& out) {
    unacked_requeue();
    modulo_ = f.type == FrameType::kSABME ? 128 : 8;
    emit(out, frame_make(FrameType::kUA, false, f.pf));
    bool in = incoming_;
    incoming_ = true;  // the peer proposes any XID now
    connected_enter(now, out);
    incoming_ = in;
    return true;
}

bool Connection::disc_take(const Frame& f, std::int64_t, Output& out) {
    emit(out, frame_make(FrameType::kUA, false, f.pf));
    closed(out, LinkEvent::Kind::kDisconnected);
    return false;
}

bool Connection::dm_take(const Frame&, std::int64_t, Output& out) {
    closed(out, LinkEvent::Kind::kDisconnected);
    return false;
}

// Not asked for: the two ends disagree about the link.
bool Connection::ua_take(const Frame&, std::int64_t now, Output& out) {
    link_reset(now, out);
    return false;
}

// An older station rejected a frame: set the link up again as v2.0.
bool Connection::frmr_take(const Frame&, std::int64_t now, Output& out) {
    unacked_requeue();
    vars_clear();
    modulo_ = 8;
    rc_ = 0;
    state_ = State::kAwaitingConnection;
    establish(now, out);
    return false;
}

bool Connection::test_take(const Frame& f, std::int64_t, Output& out) {
    if (f.command) {
        Frame r = frame_make(FrameType::kTEST, false, f.pf);
        r.info = f.info;
        emit(out, r);
    }
    return true;
}

bool Connection::i_frame_take(const Frame& f, std::int64_t now, Output& out) {
    if (!f.command) return false;
    if (!nr_valid(f.nr)) {
        link_reset(now, out);
        return true;
    }
    if (f.ns == vr_) {
        vr_ = (vr_ + 1) % modulo_;
        reject_exception_ = false;
        out.events.push_back({LinkEvent::Kind::kData, remote_.text(), f.info, {}});
        if (f.pf) {
            supervisory(out, FrameType::kRR, false, true);
        } else {
            // Wait a little: more frames of the same transmission may follow
            // and one RR answers them all.
            ack_pending_ = true;
            t2_at_ = now + params_.t2_us;
        }
    } else if (!reject_exception_) {
        reject_exception_ = true;
        supervisory(out, FrameType::kREJ, false, f.pf);
    } else if (f.pf) {
        supervisory(out, FrameType::kRR, false, true);
    }
    if (state_ == State::kConnected) {
        ack_take(f.nr, now);
    } else {
        if (diff(f.nr, va_) > diff(vs_, va_)) vs_ = f.nr;
        va_ = f.nr;
    }
    push(now, out);
    return true;
}

bool Connection::supervisory_take(const Frame& f, std::int64_t now, Output& out) {
    if (!nr_valid(f.nr)) {
        link_reset(now, out);
        return true;
    }
    peer_busy_ = f.type == FrameType::kRNR;
    if (f.command && f.pf) supervisory(out, FrameType::kRR, false, true);

    if (state_ == State::kTimerRecovery) {
        if (diff(f.nr, va_) > diff(vs_, va_)) vs_ = f.nr;
        va_ = f.nr;
        if (!f.command && f.pf) {
            // The answer to our poll: it says where the peer stands.
            t1_stop();
            t1_select(now);
            rc_ = 0;
            state_ = State::kConnected;
            vs_ = va_;
            if (va_ == top_ && !peer_busy_) {
                t3_start(now);
            } else {
                t1_start(now);
            }
        } else if (f.type == FrameType::kREJ) {
            vs_ = va_;
        }
        push(now, out);
        return true;
    }

    switch (f.type) {
        case FrameType::kRR:
        case FrameType::kRNR:
            ack_take(f.nr, now);
            if (peer_busy_ && !t1_at_) t1_start(now);
            break;
        case FrameType::kREJ:
            ack_take(f.nr, now);
            vs_ = f.nr;  // go back: resend from the frame it asks for
            if (!t1_at_ && top_ != va_) t1_start(now);
            break;
        case FrameType::kSREJ:
            // Only the frame named is sent again; N(R) acknowledges nothing.
            if (f.nr != top_) {
                Frame i = frame_make(FrameType::kI, true, false);
                i.ns = f.nr;
                i.info = sent_[static_cast<std::size_t>(f.nr)];
                emit(out, std::move(i));
                ack_pending_ = false;
                if (!t1_at_) t1_start(now);
            }
            break;
        default:
            break;
    }
    push(now, out);
    return true;
}

void Connection::tick(std::int64_t now, Output& out) {
    if (t2_at_ && now >= *t2_at_) {
        t2_at_.reset();
        ack_flush(out);
    }
    if (xid_at_ && now >= *xid_at_) {
        // No answer to XID: keep the v2.2 defaults and get on with the data.
        if (xid_tries_ < kXidTries) {
            xid_send(now, out);
        } else {
            xid_at_.reset();
            push(now, out);
        }
    }
    if (t3_at_ && now >= *t3_at_ && state_ == State::kConnected) {
        t3_at_.reset();
        rc_ = 1;
        state_ = State::kTimerRecovery;
        enquiry(now, out);
    }
    if (!t1_at_ || now < *t1_at_) return;
    t1_stop();
    switch (state_) {
        case State::kDisconnected:
            return;
        case State::kAwaitingConnection:
        case State::kAwaitingV22:
            if (rc_ + 1 >= params_.n2) {
                closed(out, LinkEvent::Kind::kRetryOut);
                return;
            }
            ++rc_;
            t1_backoff();
            if (state_ == State::kAwaitingV22 && sabme_tries_ >= sabme_limit(params_.n2)) {
                state_ = State::kAwaitingConnection;
            }
            establish(now, out);
            return;
        case State::kAwaitingRelease:
            if (rc_ + 1 >= params_.n2) {
                closed(out, LinkEvent::Kind::kDisconnected);
                return;
            }
            ++rc_;
            t1_backoff();
            emit(out, frame_make(FrameType::kDISC, true, true));
            t1_start(now);
            return;
        case State::kConnected:
            rc_ = 1;
            t1_backoff();
            state_ = State::kTimerRecovery;
            enquiry(now, out);
            return;
        case State::kTimerRecovery:
            if (rc_ >= params_.n2) {
                emit(out, frame_make(FrameType::kDM, false, false));
                closed(out, LinkEvent::Kind::kRetryOut);
                return;
            }
            ++rc_;
            t1_backoff();
            enquiry(now, out);
            return;
    }
}

std::optional<std::int64_t> Connection::deadline() const {
    std::optional<std::int64_t> d;
    for (const auto& t : {t1_at_, t2_at_, t3_at_, xid_at_}) {
        if (t && (!d || *t < *d)) d = t;
    }
    return d;
}

}  // namespace zabu::link::ax25
