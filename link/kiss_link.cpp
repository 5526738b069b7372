#include "link/kiss_link.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "frame/report.h"
#include "link/tnc2_personality.h"

namespace zabu::link {

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A tty seen as a stream: always "connected"; what the line does not take
// at once waits here.
class SerialByteStream : public platform::ByteStream {
  public:
    explicit SerialByteStream(std::unique_ptr<platform::SerialLine> line)
        : line_(std::move(line)) {}
    int wait_fd() const override { return line_->wait_fd(); }
    std::size_t read_some(std::uint8_t* buf, std::size_t n) override {
        return line_->read_some(buf, n);
    }
    bool write(const std::uint8_t* p, std::size_t n) override {
        out_.append(reinterpret_cast<const char*>(p), n);
        flush();
        return true;
    }
    void flush() override {
        while (!out_.empty()) {
            std::size_t k =
                line_->write_some(reinterpret_cast<const std::uint8_t*>(out_.data()), out_.size());
            if (k == 0) break;
            out_.erase(0, k);
        }
        line_->flush_out();
    }
    bool connected() override { return true; }
    bool closed() override { return false; }
    std::string error() const override { return {}; }

  private:
    std::unique_ptr<platform::SerialLine> line_;
    std::string out_;
};

}  // namespace

bool is_kiss_tcp_device(std::string_view device) { return device.substr(0, 5) == "kiss:"; }

bool kiss_device_parse(std::string_view device, std::string& host, std::string& port,
                       std::string* why) {
    std::string_view rest = device.substr(std::min<std::size_t>(5, device.size()));
    auto colon = rest.rfind(':');
    if (!is_kiss_tcp_device(device) || colon == std::string_view::npos || colon == 0) {
        *why = std::string(device) + ": want kiss:HOST:PORT";
        return false;
    }
    std::string_view p = rest.substr(colon + 1);
    bool digits = !p.empty() && p.size() <= 5 &&
                  std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(std::string(p)) < 1 || std::stoi(std::string(p)) > 65535) {
        *why = std::string(device) + ": the port must be a number 1-65535";
        return false;
    }
    host.assign(rest.substr(0, colon));
    port.assign(p);
    return true;
}

std::unique_ptr<platform::ByteStream> serial_byte_stream(std::unique_ptr<platform::SerialLine> l) {
    return std::make_unique<SerialByteStream>(std::move(l));
}

KissLink::KissLink(KissStreamOpener opener, std::string name, KissSettings settings,
                   const std::string& mycall, platform::Clock& clock, char port_letter)
    : opener_(std::move(opener)),
      name_(std::move(name)),
      settings_(settings),
      clock_(clock),
      letter_(port_letter),
      endpoint_(settings.link) {
    mycall_set(mycall);
}

KissLink::~KissLink() { linger(); }

void KissLink::linger() {
    if (!stream_ || !up_) return;
    const std::int64_t start = clock_.monotonic_us();
    if (endpoint_.link()) disconnect();
    std::vector<LinkEvent> ignored;
    for (;;) {
        std::int64_t now = clock_.monotonic_us();
        if (!stream_ || now >= start + linger_max_us_) break;
        if (!endpoint_.link() && now >= link_seen_us_ + kKissLingerUs) break;
        int fd = stream_->wait_fd();
        std::span<const int> fds(&fd, fd >= 0 ? 1 : 0);
        clock_.wait_until(now + 100'000, fds);
        ignored.clear();
        poll(ignored);
    }
}

ax25::Address KissLink::address_of(const std::string& call) const {
    ax25::Address a;
    if (!ax25::address_parse(call, a)) ax25::address_parse("NOCALL", a);
    return a;
}

void KissLink::ensure() {
    if (stream_ && stream_->closed()) lost(stream_->error());
    if (stream_) return;
    std::int64_t now = clock_.monotonic_us();
    if (ever_up_ && now < next_try_us_) return;
    std::string error;
    stream_ = opener_(&error);
    if (!stream_) {
        lost(error);
        return;
    }
    // The TNC's channel access, set each time the connection is made (a TNC
    // restarted in between has forgotten it).
    const char p = static_cast<char>(settings_.kiss_port);
    std::string params = ax25::kiss_encode(p, ax25::KissCommand::kTxDelay,
                                           std::string(1, static_cast<char>(settings_.txdelay))) +
                         ax25::kiss_encode(p, ax25::KissCommand::kPersist,
                                           std::string(1, static_cast<char>(settings_.persist))) +
                         ax25::kiss_encode(p, ax25::KissCommand::kSlotTime,
                                           std::string(1, static_cast<char>(settings_.slottime)));
    stream_->write(reinterpret_cast<const std::uint8_t*>(params.data()), params.size());
    ever_up_ = true;
}

void KissLink::lost(const std::string& why) {
    bool had = stream_ != nullptr;
    stream_.reset();
    decoder_ = ax25::KissDecoder();
    next_try_us_ = clock_.monotonic_us() + retry_us_;
    retry_us_ = std::min(retry_us_ * 2, kKissRetryMaxUs);
    if (!loss_told_) {
        frame::log_event("ERR", 1, "port %c: the KISS TNC at %s is not reachable (%s)", letter_,
                         name_.c_str(), why.c_str());
        loss_told_ = true;
    }
    if (up_ || had) {
        up_ = false;
        // The link cannot go on without the TNC: it ends here, without
        // frames (none could go out).
        if (endpoint_.link()) {
            endpoint_ = ax25::Endpoint(settings_.link);
            endpoint_.mycall_set(address_of(mycall_text_));
        }
        pending_.push_back({LinkEvent::Kind::kTncLost, remote_, {}, {}, {}, -1, false});
    }
}

void KissLink::flush(ax25::RawOutput& o) {
    for (auto& e : o.events) {
        using K = ax25::LinkEvent::Kind;
        LinkEvent out{};
        out.call = e.call;
        out.repeated = -1;
        switch (e.kind) {
            case K::kConnected:
                out.kind = LinkEvent::Kind::kConnected;
                break;
            case K::kIncoming:
                out.kind = LinkEvent::Kind::kIncoming;
                break;
            case K::kDisconnected:
                out.kind = LinkEvent::Kind::kDisconnected;
                break;
            case K::kRetryOut:
                out.kind = LinkEvent::Kind::kRetryOut;
                break;
            case K::kBusy:
                out.kind = LinkEvent::Kind::kBusy;
                break;
            case K::kRefused:
                out.kind = LinkEvent::Kind::kRefused;
                break;
            case K::kData:
                out.kind = LinkEvent::Kind::kData;
                out.data = std::move(e.data);
                break;
            case K::kHeard:
                out.kind = LinkEvent::Kind::kHeard;
                out.to = e.frame.dest.text();
                for (std::size_t i = 0; i < e.frame.via.size(); ++i) {
                    out.via.push_back(e.frame.via[i].text());
                    if (e.frame.via[i].flag) out.repeated = static_cast<int>(i);
                }
                out.ui = e.frame.type == ax25::FrameType::kUI;
                if (out.ui) out.data = e.frame.info;
                break;
        }
        pending_.push_back(std::move(out));
    }
    o.events.clear();
    if (!stream_) {
        o.frames.clear();
        return;
    }
    for (const auto& f : o.frames) {
        std::string k = ax25::kiss_encode(settings_.kiss_port, ax25::KissCommand::kData, f);
        if (!stream_->write(reinterpret_cast<const std::uint8_t*>(k.data()), k.size())) break;
    }
    o.frames.clear();
}

int KissLink::wait_fd() const { return stream_ ? stream_->wait_fd() : -1; }

void KissLink::poll(std::vector<LinkEvent>& out) {
    ensure();
    ax25::RawOutput o;
    std::int64_t now = clock_.monotonic_us();
    if (stream_) {
        stream_->flush();
        if (stream_->connected() && !up_) {
            up_ = true;
            loss_told_ = false;
            retry_us_ = kKissRetryFirstUs;
            pending_.push_back({LinkEvent::Kind::kTncBack, {}, {}, {}, {}, -1, false});
        }
        std::uint8_t buf[2048];
        for (int i = 0; i < 64; ++i) {
            std::size_t n = stream_->read_some(buf, sizeof buf);
            if (n == 0) break;
            std::vector<ax25::KissFrame> frames;
            decoder_.feed(std::string_view(reinterpret_cast<const char*>(buf), n), frames);
            for (const auto& f : frames) {
                if (f.port != settings_.kiss_port || f.command != 0) continue;
                endpoint_.receive(f.data, now, o);
            }
        }
        if (stream_->closed()) lost(stream_->error());
    }
    endpoint_.tick(now, o);
    if (endpoint_.link() || !o.frames.empty()) link_seen_us_ = now;
    flush(o);
    for (auto& e : pending_) out.push_back(std::move(e));
    pending_.clear();
}

bool KissLink::tnc_up() {
    ensure();
    return stream_ && stream_->connected() && !stream_->closed();
}

void KissLink::mycall_set(const std::string& call) {
    mycall_text_ = upper(call);
    endpoint_.mycall_set(address_of(mycall_text_));
}

void KissLink::accept_set(bool on) {
    // In the log: with no registration at a TNC, this is where a caller
    // can see whether the station takes calls.
    if (accept_told_ != (on ? 1 : 0))
        frame::log_event("SYS", 1, "port %c: calls to %s are %s", letter_, mycall_text_.c_str(),
                         on ? "taken" : "not taken");
    accept_told_ = on ? 1 : 0;
    endpoint_.accept_set(on);
}

void KissLink::connect(const std::string& remote, const std::vector<std::string>& via) {
    ensure();
    ax25::RawOutput o;
    if (!stream_) {
        // No TNC: the connect fails as a connect the far end never answered.
        pending_.push_back({LinkEvent::Kind::kRetryOut, upper(remote), {}, {}, {}, -1, false});
        return;
    }
    std::vector<ax25::Address> path;
    for (const auto& v : via) path.push_back(address_of(v));
    remote_ = upper(remote);
    endpoint_.connect(address_of(remote_), path, clock_.monotonic_us(), o);
    flush(o);
}

void KissLink::disconnect() {
    ax25::RawOutput o;
    endpoint_.disconnect(clock_.monotonic_us(), o);
    flush(o);
}

bool KissLink::send_ready() {
    const ax25::Connection* c = endpoint_.link();
    if (!c || (c->state() != ax25::Connection::State::kConnected &&
               c->state() != ax25::Connection::State::kTimerRecovery))
        return false;
    // Enough waiting to refill the window the moment an acknowledgement
    // comes; no more, so that the upload follows the acknowledgements.
    return static_cast<int>(c->queued()) < c->window();
}

void KissLink::send(std::string_view frame) {
    ax25::RawOutput o;
    endpoint_.send(frame, clock_.monotonic_us(), o);
    flush(o);
}

void KissLink::unproto(const std::string& dest, const std::vector<std::string>& via,
                       std::string_view info) {
    ensure();
    std::vector<ax25::Address> path;
    for (const auto& v : via) path.push_back(address_of(v));
    ax25::RawOutput o;
    endpoint_.unproto(address_of(dest), path, info, clock_.monotonic_us(), o);
    flush(o);
}

bool KissLink::sending() { return endpoint_.sending(); }

std::unique_ptr<platform::SerialLine> kiss_line_open(KissStreamOpener opener, std::string name,
                                                     const KissSettings& settings,
                                                     const std::string& mycall,
                                                     platform::Clock& clock, char port_letter) {
    auto link = std::make_unique<KissLink>(std::move(opener), std::move(name), settings, mycall,
                                           clock, port_letter);
    return std::make_unique<Tnc2Personality>(std::move(link), mycall, clock);
}

}  // namespace zabu::link
