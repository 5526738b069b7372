/*
 * Runs one AX.25 link through a software TNC's TCP stream and turns what comes back into
 * LinkEvents. poll drives it: it hands out queued events, reconnects once the back-off has run
 * out, reads bytes into rx_, passes each whole frame to frame_take and lets a waiting disconnect
 * go when the data has drained. The calls from above write their frames directly, so both
 * directions share state_, remote_ and the outstanding count. When the stream fails, lost puts the
 * link back to idle and sets the time of the next try.
 */
#include "link/agw_link.h"

#include <algorithm>
#include <cctype>

#include "common/bytes.h"
#include "common/text.h"
#include "frame/report.h"
#include "link/ax25_address.h"
#include "link/tnc2_personality.h"

namespace zabu::link {

namespace {

// How often the TNC is asked how much it still holds while we wait on it.
constexpr std::int64_t kAskUs = 100'000;
// A disconnect waits this long at most for the data before it to go out.
constexpr std::int64_t kDrainGiveUpUs = 50'000'000;
// Goes out with connects, data and unproto frames; the other kinds carry PID 0.
constexpr std::uint8_t kPidText = 0xF0;
// Bounds the reading of one poll, so that a busy stream cannot hold the caller; the rest waits for
// the next poll.
constexpr std::size_t kReadPerPoll = 1u << 16;
constexpr std::size_t kMaxDigis = 7;

// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Takes digits only, no sign or blank. Six digits at most keep v at 999999 or less, so it cannot
// overflow before max is checked. *out is written only on success.
bool decimal(std::string_view s, long max, long* out) {
    if (s.empty() || s.size() > 6) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

// The count byte and ten bytes per call of 'v' and 'V'.
std::string digi_list(const std::vector<std::string>& via) {
    // The count byte is cut to the same limit as the list, so the two agree: two calls give 1 + 2
    // * 10 = 21 bytes, the first of them 2.
    std::size_t n = std::min(via.size(), kMaxDigis);
    std::string out(1, static_cast<char>(n));
    for (std::size_t i = 0; i < n; ++i) {
        std::string field(kAgwCallSize, '\0');
        put_text(reinterpret_cast<std::uint8_t*>(field.data()), kAgwCallSize, upper(via[i]));
        out += field;
    }
    return out;
}

bool contains(std::string_view s, std::string_view t) { return s.find(t) != s.npos; }

}  // namespace

bool is_agw_device(std::string_view device) { return device.starts_with("agw:"); }

// out is written only after every part has passed, so a bad device leaves it as it was. why must
// not be null.
bool agw_device_parse(std::string_view device, AgwAddress& out, std::string* why) {
    if (!is_agw_device(device)) {
        *why = "agw:HOST:PORT[:RADIO-PORT] expected";
        return false;
    }
    auto parts = split_words(device.substr(4), ":");
    // split_words drops empty words: count the colons to catch "agw::8000".
    std::size_t colons = static_cast<std::size_t>(std::count(device.begin(), device.end(), ':'));
    long port = 0, radio = 0;
    // With the colon of the prefix counted, a good device has as many colons as parts:
    // agw:tnc:8000:1 has 3 of each, agw:tnc::8000 has 3 colons but 2 parts.
    if (parts.size() < 2 || parts.size() > 3 || colons != parts.size()) {
        *why = "agw:HOST:PORT[:RADIO-PORT] expected";
        return false;
    }
    if (!decimal(parts[1], 65535, &port) || port == 0) {
        *why = "bad TCP port " + parts[1];
        return false;
    }
    if (parts.size() == 3 && !decimal(parts[2], 255, &radio)) {
        *why = "bad radio port " + parts[2];
        return false;
    }
    out.host = parts[0];
    out.port = parts[1];
    out.radio_port = static_cast<int>(radio);
    return true;
}

StreamOpener default_stream_opener() {
    return [](const std::string& host, const std::string& port, std::string* error) {
        return platform::tcp_stream_connect(host, port, error);
    };
}

// The AgwLink constructor makes the first connection attempt itself; its failure goes to the log,
// not to error. The clock is kept by reference and must outlive the line.
std::unique_ptr<platform::SerialLine> agw_line_open(const std::string& device,
                                                    const std::string& mycall,
                                                    platform::Clock& clock, StreamOpener opener,
                                                    char port_letter, std::string* error) {
    AgwAddress address;
    if (!agw_device_parse(device, address, error)) return nullptr;
    auto link = std::make_unique<AgwLink>(address, mycall, clock, std::move(opener), port_letter);
    return std::make_unique<Tnc2Personality>(std::move(link), mycall, clock, true);
}

AgwLink::AgwLink(AgwAddress address, std::string mycall, platform::Clock& clock,
                 StreamOpener opener, char port_letter)
    : address_(std::move(address)),
      mycall_(upper(std::move(mycall))),
      clock_(clock),
      opener_(std::move(opener)),
      letter_(port_letter) {
    ensure();
}

int AgwLink::wait_fd() const { return stream_ ? stream_->wait_fd() : -1; }

// A stream that is still connecting counts as present and is left alone; up_ is set later, by
// poll, when connected() turns true.
void AgwLink::ensure() {
    if (stream_) return;
    std::int64_t now = clock_.monotonic_us();
    if (now < next_try_us_) return;
    std::string error;
    stream_ = opener_(address_.host, address_.port, &error);
    if (!stream_ || stream_->closed()) {
        if (stream_) error = stream_->error();
        stream_.reset();
        // Successive failures wait 1, 2, 4, 8, 16, 32 and then 60 seconds each; poll sets the wait
        // back to 1 second once the connection stands.
        next_try_us_ = now + retry_us_;
        retry_us_ = std::min(retry_us_ * 2, kAgwRetryMaxUs);
        // One log line per outage: the flag stays set through the retries until poll sees the
        // connection up.
        if (!loss_told_) {
            frame::log_event("ERR", 1, "port %c: no software TNC at %s (%s); tried again later",
                             letter_, address_.text().c_str(), error.c_str());
            loss_told_ = true;
        }
        return;
    }
    // Half a frame left from the old stream would put the new one out of step.
    rx_.clear();
    // The TNC starts every client afresh: version, ports, the own call, and
    // raw monitoring (a toggle, off for a new client).
    frame_send('R', "");
    frame_send('G', "");
    // accept_set may have changed the flag while there was no stream; the registration follows its
    // present value.
    if (accept_) frame_send('X', "");
    frame_send('k', "");
}

// Destroys the stream, so a caller must not touch stream_ afterwards; poll returns at once.
void AgwLink::lost(std::vector<LinkEvent>& out, const std::string& why) {
    stream_.reset();
    rx_.clear();
    std::int64_t now = clock_.monotonic_us();
    next_try_us_ = now + retry_us_;
    retry_us_ = std::min(retry_us_ * 2, kAgwRetryMaxUs);
    if (!loss_told_) {
        frame::log_event("ERR", 1,
                         "port %c: the software TNC at %s went away (%s); tried again later",
                         letter_, address_.text().c_str(), why.c_str());
        loss_told_ = true;
    }
    bool was_up = up_;
    up_ = false;
    state_ = State::kIdle;
    disconnect_pending_ = false;
    disconnect_sent_ = false;
    asking_ = false;
    outstanding_ = sent_since_ask_ = 0;
    // The TNC's 'd' for these callers would have come over the stream that is gone.
    refused_.clear();
    if (was_up) out.push_back({LinkEvent::Kind::kTncLost, remote_, {}, {}, {}, -1, false});
}

// Drops the frame when there is no stream. It writes without flushing: callers flush themselves or
// leave it to the end of poll.
void AgwLink::frame_send(char kind, const std::string& to, std::string data, std::uint8_t pid) {
    if (!stream_) return;
    AgwFrame f;
    f.port = static_cast<std::uint8_t>(address_.radio_port);
    f.kind = kind;
    f.pid = pid;
    if (kind != 'R' && kind != 'G' && kind != 'k') f.call_from = mycall_;
    f.call_to = to;
    f.data = std::move(data);
    std::string wire = agw_encode(f);
    stream_->write(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size());
}

// Asking may itself start a connection attempt, within the back-off; a stream still connecting is
// not yet up.
bool AgwLink::tnc_up() {
    if (!stream_) ensure();
    return stream_ && !stream_->closed() && stream_->connected();
}

// Appends to out and never clears it. Queued events go first because they are older than what this
// poll reads.
void AgwLink::poll(std::vector<LinkEvent>& out) {
    out.insert(out.end(), queued_.begin(), queued_.end());
    queued_.clear();
    ensure();
    if (!stream_) return;
    if (!up_ && stream_->connected()) {
        up_ = true;
        retry_us_ = kAgwRetryFirstUs;
        if (ever_up_ || loss_told_)
            frame::log_event("SYS", 1, "port %c: the software TNC at %s is back", letter_,
                             address_.text().c_str());
        // A TNC first reached after failed tries is logged as back but gives no kTncBack, as no
        // earlier connection was lost. ever_up_ must therefore be set after this test.
        if (ever_up_) out.push_back({LinkEvent::Kind::kTncBack, {}, {}, {}, {}, -1, false});
        ever_up_ = true;
        loss_told_ = false;
    }
    std::uint8_t buf[4096];
    std::size_t taken = 0;
    while (taken < kReadPerPoll) {
        std::size_t n = stream_->read_some(buf, sizeof buf);
        if (n == 0) break;
        rx_.append(reinterpret_cast<const char*>(buf), n);
        taken += n;
    }
    // One read may bring several frames or only part of one; an incomplete rest stays in rx_ for
    // the next poll.
    for (;;) {
        AgwFrame f;
        std::size_t used = 0;
        AgwDecode r = agw_decode(rx_, f, &used);
        if (r == AgwDecode::kNeedMore) break;
        if (r == AgwDecode::kBad) {
            lost(out, "a frame out of step");
            return;
        }
        rx_.erase(0, used);
        frame_take(f, out);
        if (!stream_) return;
    }
    // Tested after the decoding, so frames already read still reach the caller ahead of kTncLost.
    if (stream_->closed()) {
        lost(out, stream_->error());
        return;
    }
    disconnect_if_drained();
    stream_->flush();
}

void AgwLink::frame_take(const AgwFrame& f, std::vector<LinkEvent>& out) {
    // These answers concern the whole TNC and are taken before the radio port filter below.
    if (f.kind == 'R' || f.kind == 'G') {
        tnc_answer_take(f);
        return;
    }
    if (f.port != address_.radio_port) return;
    // remote_ and mycall_ are kept in upper case too, so the comparisons ignore case.
    const std::string remote = upper(f.call_from);
    switch (f.kind) {
        case 'X':
            if (f.data.empty() || f.data[0] != 1)
                frame::log_event("ERR", 1, "port %c: the TNC at %s refused the call %s", letter_,
                                 address_.text().c_str(), mycall_.c_str());
            break;
        case 'C':
            connected_take(f, remote, out);
            break;
        case 'd':
            disconnected_take(f, remote, out);
            break;
        case 'D':
            // Data from a caller being sent away, or after the link has ended, is dropped here.
            if (state_ == State::kConnected && remote == remote_)
                out.push_back({LinkEvent::Kind::kData, remote, f.data, {}, {}, -1, false});
            break;
        case 'Y':
            if (asking_ && f.data.size() >= 4) {
                int n = static_cast<int>(
                    get_u32le(reinterpret_cast<const std::uint8_t*>(f.data.data())));
                // The count may not include frames sent after the question, so they are added: an
                // answer of 5 with 2 sent since gives 7. An answer nobody asked for is ignored.
                outstanding_ = n + sent_since_ask_;
                sent_since_ask_ = 0;
                asking_ = false;
            }
            break;
        case 'K':
            monitored_take(f, out);
            break;
        default:
            break;
    }
}

// R (the version) and G (the radio ports): what the TNC says of itself.
void AgwLink::tnc_answer_take(const AgwFrame& f) {
    if (f.kind == 'R') {
        if (f.data.size() >= 8) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(f.data.data());
            frame::log_event("SYS", 1, "port %c: AGW TNC at %s, version %u.%u", letter_,
                             address_.text().c_str(), get_u32le(p), get_u32le(p + 4));
        }
        return;
    }
    long n = 0;
    std::string text = f.data.substr(0, f.data.find(';'));
    // Ports count from 0: with an answer beginning "2;" the ports 0 and 1 exist, and radio port 2
    // is reported. Text that is no number is passed over.
    if (decimal(text, 255, &n) && address_.radio_port >= n)
        frame::log_event("ERR", 1, "port %c: the TNC at %s has %ld radio port(s); %d is none",
                         letter_, address_.text().c_str(), n, address_.radio_port);
}

// C: our call answered, or a caller.
void AgwLink::connected_take(const AgwFrame& f, const std::string& remote,
                             std::vector<LinkEvent>& out) {
    // Only an answer from the station being called completes our call; any other caller meanwhile
    // takes the next branch and is sent away.
    if (state_ == State::kConnecting && remote == remote_) {
        state_ = State::kConnected;
        outstanding_ = sent_since_ask_ = 0;
        asking_ = false;
        out.push_back({LinkEvent::Kind::kConnected, remote, {}, {}, {}, -1, false});
    } else if (state_ != State::kIdle || !accept_) {
        // One link at a time, as on a TNC2: the caller is sent away.
        frame_send('d', f.call_from);
        // Lets disconnected_take swallow the 'd' that ends this caller's link. With a link of our
        // own in progress the refusal makes no event at all.
        refused_.push_back(remote);
        if (state_ == State::kIdle)
            out.push_back({LinkEvent::Kind::kRefused, remote, {}, {}, {}, -1, false});
    } else {
        state_ = State::kConnected;
        remote_ = remote;
        outstanding_ = sent_since_ask_ = 0;
        asking_ = false;
        disconnect_pending_ = disconnect_sent_ = false;
        out.push_back({LinkEvent::Kind::kIncoming, remote, {}, {}, {}, -1, false});
    }
}

// d: the link ended, or a caller sent away is gone.
void AgwLink::disconnected_take(const AgwFrame& f, const std::string& remote,
                                std::vector<LinkEvent>& out) {
    auto it = std::find(refused_.begin(), refused_.end(), remote);
    // The current link is looked at first; only a 'd' that does not belong to it is matched
    // against the callers sent away.
    if (state_ != State::kIdle && remote == remote_) {
        // A link that ends while still connecting means busy, unless we gave up the call
        // ourselves; then it is a plain disconnect. RETRYOUT in the text wins over both.
        LinkEvent::Kind kind = LinkEvent::Kind::kDisconnected;
        if (contains(f.data, "RETRYOUT"))
            kind = LinkEvent::Kind::kRetryOut;
        else if (state_ == State::kConnecting && !disconnect_sent_)
            kind = LinkEvent::Kind::kBusy;
        state_ = State::kIdle;
        disconnect_pending_ = disconnect_sent_ = false;
        asking_ = false;
        outstanding_ = sent_since_ask_ = 0;
        out.push_back({kind, remote, {}, {}, {}, -1, false});
    } else if (it != refused_.end()) {
        // Removes one entry only: a station sent away twice has two entries, one for each 'd' to
        // come.
        refused_.erase(it);
    }
}

// K: a raw frame heard on the radio port.
void AgwLink::monitored_take(const AgwFrame& f, std::vector<LinkEvent>& out) {
    Ax25Header h;
    // One byte stands ahead of the AX.25 header in a raw frame, hence substr(1) here and the zero
    // byte put before the DM below.
    if (f.data.size() < 2 || !ax25_header_decode(std::string_view(f.data).substr(1), h)) return;
    if (!accept_ && ax25_is_connect_request(h.control) && upper(h.to) == mycall_) {
        // A TNC2 with CONOK OFF: the caller hears busy at once.
        frame_send('K', "", std::string(1, '\0') + ax25_dm_for(h));
        out.push_back({LinkEvent::Kind::kRefused, upper(h.from), {}, {}, {}, -1, false});
        return;
    }
    LinkEvent e{LinkEvent::Kind::kHeard, h.from, h.info, h.to, h.via, h.repeated, h.ui};
    out.push_back(std::move(e));
}

// The order matters: frame_send takes the sender from mycall_, so 'x' must go out while the old
// call is still there and 'X' after the new one is stored.
void AgwLink::mycall_set(const std::string& call) {
    std::string c = upper(call);
    if (c == mycall_) return;
    if (stream_ && accept_) frame_send('x', "");
    mycall_ = c;
    if (stream_ && accept_) frame_send('X', "");
}

void AgwLink::accept_set(bool on) {
    if (on == accept_) return;
    // Kept even without a stream, since ensure reads it when it registers on a new connection.
    accept_ = on;
    if (stream_) frame_send(on ? 'X' : 'x', "");
}

void AgwLink::connect(const std::string& remote, const std::vector<std::string>& via) {
    ensure();
    remote_ = upper(remote);
    if (!stream_) {
        // Events leave only through poll, so the failure waits in queued_; remote_ is set before
        // this test so that the event can name the station.
        queued_.push_back({LinkEvent::Kind::kRetryOut, remote_, {}, {}, {}, -1, false});
        return;
    }
    state_ = State::kConnecting;
    disconnect_pending_ = disconnect_sent_ = false;
    if (via.empty())
        frame_send('C', remote_, {}, kPidText);
    else
        frame_send('v', remote_, digi_list(via), kPidText);
    stream_->flush();
}

// Only starts the end of the link: state_ stays as it is until the TNC's 'd' arrives or the stream
// is lost. A call not yet answered has no data to wait for, so its 'd' goes at once.
void AgwLink::disconnect() {
    if (state_ == State::kIdle || disconnect_sent_) return;
    if (state_ == State::kConnecting) {
        frame_send('d', remote_);
        disconnect_sent_ = true;
        if (stream_) stream_->flush();
        return;
    }
    // Repeated calls keep the time of the first, so they cannot stretch the 50 second limit.
    if (!disconnect_pending_) {
        disconnect_pending_ = true;
        disconnect_since_us_ = clock_.monotonic_us();
    }
    disconnect_if_drained();
}

// Asks at most once in 100 ms and never while an answer is due. The answer comes through poll, so
// callers see the new count only later.
void AgwLink::outstanding_ask() {
    std::int64_t now = clock_.monotonic_us();
    if (asking_ || !stream_ || now - asked_us_ < kAskUs) return;
    asking_ = true;
    sent_since_ask_ = 0;
    asked_us_ = now;
    frame_send('Y', remote_);
    stream_->flush();
}

// Called by disconnect and again by each poll until the 'd' is out. An open question counts as not
// drained, but after 50 seconds the 'd' goes regardless and data still held by the TNC is lost.
void AgwLink::disconnect_if_drained() {
    if (!disconnect_pending_ || state_ != State::kConnected || !stream_) return;
    // A 'd' drops what the TNC has not sent yet: it goes once the count is 0.
    bool drained = outstanding_ == 0 && !asking_;
    if (!drained && clock_.monotonic_us() - disconnect_since_us_ < kDrainGiveUpUs) {
        outstanding_ask();
        return;
    }
    frame_send('d', remote_);
    stream_->flush();
    disconnect_pending_ = false;
    disconnect_sent_ = true;
}

bool AgwLink::send_ready() {
    if (state_ != State::kConnected || !stream_ || disconnect_pending_ || disconnect_sent_)
        return false;
    // send raises the count and only an answer to 'Y' lowers it during a link. After 32 frames
    // this refuses until the TNC reports fewer: an answer of 20 makes room for 12 more.
    if (outstanding_ < kAgwWindowFrames) return true;
    outstanding_ask();
    return false;
}

// Does not check the window itself: callers ask send_ready first. Without a connected link the
// frame is dropped silently.
void AgwLink::send(std::string_view frame) {
    if (state_ != State::kConnected || !stream_) return;
    frame_send('D', remote_, std::string(frame), kPidText);
    ++outstanding_;
    if (asking_) ++sent_since_ask_;
    stream_->flush();
}

// Needs no link and leaves state_ alone. Without a stream the text is dropped with no event,
// unlike a connect. With digipeaters their list precedes the text: one call puts 11 bytes ahead of
// it.
void AgwLink::unproto(const std::string& dest, const std::vector<std::string>& via,
                      std::string_view info) {
    ensure();
    if (!stream_) return;
    if (via.empty())
        frame_send('M', upper(dest), std::string(info), kPidText);
    else
        frame_send('V', upper(dest), digi_list(via) + std::string(info), kPidText);
    stream_->flush();
}

// Also asks for a fresh count, so that repeated calls, with poll running between them, see it fall
// to 0.
bool AgwLink::sending() {
    if (state_ != State::kConnected || outstanding_ == 0) return false;
    outstanding_ask();
    return true;
}

}  // namespace zabu::link
