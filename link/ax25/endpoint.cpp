/*
 * Runs the station's side of the protocol on top of a single optional Connection. Each link
 * operation lets the Connection fill a local Output, and take then encodes its frames, passes its
 * events on and frees a link that has ended. UI frames and DM refusals need no link and are built
 * directly here. Time comes in as an argument, so the caller has to drive tick from deadline.
 */
#include "link/ax25/endpoint.h"

#include <algorithm>

namespace zabu::link::ax25 {

// Must be the last step after a call into link_, since it may destroy the link; a pointer got from
// link() may be dead afterwards. It appends to out, so earlier results stay, and it moves the
// events out of o.
void Endpoint::take(Output& o, RawOutput& out) {
    for (const auto& f : o.frames) out.frames.push_back(frame_encode(f));
    for (auto& e : o.events) out.events.push_back(std::move(e));
    if (link_ && link_->state() == Connection::State::kDisconnected) link_.reset();
}

bool Endpoint::connect(const Address& remote, const std::vector<Address>& via, std::int64_t now,
                       RawOutput& out) {
    // A link in any state blocks the call, even one still being ended, and out is left untouched.
    if (link_) return false;
    link_ = std::make_unique<Connection>(params_, mycall_, remote, via);
    Output o;
    link_->connect(now, o);
    take(o, out);
    return true;
}

void Endpoint::disconnect(std::int64_t now, RawOutput& out) {
    if (!link_) return;
    Output o;
    link_->disconnect(now, o);
    take(o, out);
}

void Endpoint::send(std::string_view data, std::int64_t now, RawOutput& out) {
    if (!link_) return;
    Output o;
    link_->send(data, now, o);
    take(o, out);
}

void Endpoint::unproto(const Address& dest, const std::vector<Address>& via, std::string_view info,
                       std::int64_t, RawOutput& out) {
    Frame f;
    f.dest = dest;
    f.src = mycall_;
    f.via = via;
    // A path copied from a heard frame may carry set H bits, which would claim that the
    // digipeaters have already repeated this frame.
    for (auto& a : f.via) a.flag = false;
    f.type = FrameType::kUI;
    f.command = true;
    f.info.assign(info);
    out.frames.push_back(frame_encode(f));
}

void Endpoint::refuse(const Frame& f, RawOutput& out) {
    Frame dm;
    dm.dest = f.src;
    dm.src = mycall_;
    // The answer goes back the way the frame came: heard via A, B, it leaves via B, A.
    dm.via.assign(f.via.rbegin(), f.via.rend());
    for (auto& a : dm.via) a.flag = false;
    dm.type = FrameType::kDM;
    dm.command = false;
    // The final bit mirrors the poll bit, so the asker can match the DM to its poll.
    dm.pf = f.pf;
    out.frames.push_back(frame_encode(dm));
}

void Endpoint::receive(std::string_view bytes, std::int64_t now, RawOutput& out) {
    Frame f;
    std::size_t used = 0;
    // The addresses are read first because the length of the control field depends on the modulus,
    // which the frame itself doesn't tell; the sender decides which one applies.
    if (!frame_addresses_decode(bytes, f, &used)) return;
    bool ours = link_ && f.src.same_station(link_->remote());
    if (!frame_decode(bytes, ours && link_->extended(), f)) return;
    // Pushed before the link sees the frame, so kHeard comes ahead of any event the link raises
    // for it.
    out.events.push_back({LinkEvent::Kind::kHeard, f.src.text(), {}, f});

    // Ours only once every digipeater of its path has repeated it; before
    // that it is still on its way (and heard again when repeated).
    if (!f.dest.same_station(mycall_) || !f.path_done()) return;
    if (ours) {
        Output o;
        link_->receive(f, now, o);
        take(o, out);
        return;
    }
    switch (f.type) {
        case FrameType::kSABM:
        case FrameType::kSABME:
            if (!f.command) return;
            if (link_ || !accept_) {
                // A caller while a link stands hears busy and is no news;
                // one while calls are not taken is told, as a TNC2 tells it.
                refuse(f, out);
                if (!link_) out.events.push_back({LinkEvent::Kind::kRefused, f.src.text(), {}, {}});
                return;
            } else {
                std::vector<Address> back(f.via.rbegin(), f.via.rend());
                link_ = std::make_unique<Connection>(params_, mycall_, f.src, back);
                Output o;
                link_->accept(f, now, o);
                take(o, out);
            }
            return;
        case FrameType::kDISC:
            refuse(f, out);
            return;
        case FrameType::kI:
        case FrameType::kRR:
        case FrameType::kRNR:
        case FrameType::kREJ:
        case FrameType::kSREJ:
            // Responses get no answer, and DM itself falls to the default, so two stations can't
            // keep answering each other.
            if (f.command) refuse(f, out);
            return;
        default:
            return;
    }
}

void Endpoint::tick(std::int64_t now, RawOutput& out) {
    if (!link_) return;
    auto d = link_->deadline();
    // With a deadline of 100, a tick at 99 does nothing and one at 100 runs, so early ticks do no
    // harm.
    if (!d || now < *d) return;
    Output o;
    link_->tick(now, o);
    take(o, out);
}

std::optional<std::int64_t> Endpoint::deadline() const {
    if (!link_) return std::nullopt;
    return link_->deadline();
}

bool Endpoint::sending() const {
    return link_ && (link_->queued() > 0 || link_->outstanding() > 0);
}

}  // namespace zabu::link::ax25
