// The driver operations and the port-level operations of ports A, B, C.
#include <algorithm>
#include <cstdarg>
#include <vector>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "link/line_fault.h"
#include "link/port.h"
#include "link/tnc.h"

namespace zabu::link {

namespace {

constexpr int kSourceId = 0x4C00;  // + channel, for the input hub
// A line that has taken no byte for this long (a peer that stopped reading
// and never sends XON, CTS that never comes) is stuck: sends on it fail at
// once until it takes bytes again, so no run hangs on it for long.
constexpr std::int64_t kPutGiveUpUs = 60'000'000;
// Bytes handed to the line at once; between blocks received bytes are read,
// so an XOFF stops the text within a block.
constexpr std::size_t kPutBlock = 256;

// A line that is never connected: a port whose device could not be opened.
class NoLine : public platform::SerialLine {
  public:
    int wait_fd() const override { return -1; }
    std::size_t read_some(std::uint8_t*, std::size_t) override { return 0; }
    bool write_byte(std::uint8_t) override { return false; }
    bool tx_busy() override { return false; }
    void set_params(const platform::SerialParams&) override {}
    void set_modem(bool, bool) override {}
    unsigned modem_status() override { return 0; }
    bool has_modem_lines() const override { return false; }
    void hang_up() override {}
    bool reconnect() override { return false; }
};

bool valid(int ch) { return ch >= 0 && ch < kPortCount; }

}  // namespace

struct Ports::Channel {
    std::unique_ptr<platform::SerialLine> line;
    std::unique_ptr<PortDriver> driver;
    platform::SerialParams params;
    bool paused = true;
    int watched_fd = -2;  // what the hub polls for this channel; -2 none yet
    // One device read, not yet in the ring (the UART's FIFO, as it were):
    // a small ring then costs no more reads than a large one.
    std::array<std::uint8_t, 4096> stage;
    std::size_t stage_pos = 0, stage_len = 0;
    // Since when the line has taken no byte (-1 while it takes them): a
    // stalled line costs one give-up time in all, not one per byte.
    std::int64_t stalled_since = -1;
    // It took nothing for the give-up time; sends try once and fail.
    bool stuck = false;
};

LineOpener default_line_opener() {
    return [](int, const std::string& device, bool connect, platform::LineError* error) {
        return platform::serial_open(device, error, connect);
    };
}

LineOpener non_tnc_line_opener() {
    return [](int port, const std::string& device, bool connect,
              platform::LineError* error) -> std::unique_ptr<platform::SerialLine> {
        if (device.rfind("exec:", 0) != 0) return platform::serial_open(device, error, connect);
        frame::startup_print(kCyan, sjc("\t%c ポートのexec回線は起動しません(-n)\n"),
                             port_letter(port));
        return std::make_unique<NoLine>();
    };
}

Ports::Ports(platform::InputHub& hub, const config::Config& cfg, PortSettings settings,
             LinkSession& session, CommView& view, LineOpener opener, StreamOpener stream_opener)
    : hub_(hub),
      cfg_(cfg),
      settings_(std::move(settings)),
      opener_(std::move(opener)),
      stream_opener_(std::move(stream_opener)),
      session_(session),
      view_(view) {
    session_.port = settings_.current_port;
}

void Ports::ports_configure(PortSettings settings, LineOpener opener) {
    settings_ = std::move(settings);
    opener_ = std::move(opener);
    session_.port = settings_.current_port;
}

Ports::~Ports() {
    close_begin_all();
    for (int ch = 0; ch < kPortCount; ++ch) port_close(ch);
}

bool Ports::in_use(int port) const { return valid(port) && settings_.ports[port].in_use; }
bool Ports::is_open(int port) const { return valid(port) && ch_[port] != nullptr; }

const PortDriver* Ports::driver(int ch) const {
    return is_open(ch) ? ch_[ch]->driver.get() : nullptr;
}

void Ports::watch(int ch) {
    Channel& c = *ch_[ch];
    bool paused = c.driver->reading_paused();
    if (!paused && c.stage_pos < c.stage_len) {
        pump(ch);  // ends paused or with the stage empty
        return;
    }
    int fd = paused ? -1 : c.line->wait_fd();
    if (fd != c.watched_fd) {
        hub_.source_add(
            kSourceId + ch, fd, [this, ch] { pump(ch); },
            [this, ch] {
                if (is_open(ch)) ch_[ch]->line->sender_waits();
            });
        c.watched_fd = fd;
    }
    c.paused = paused;
}

void Ports::pump(int ch) {
    if (!is_open(ch)) return;
    Channel& c = *ch_[ch];
    c.line->flush_out();
    c.driver->flush_flow();
    while (!c.driver->reading_paused()) {
        if (c.stage_pos == c.stage_len) {
            c.stage_pos = c.stage_len = 0;
            std::size_t n = c.line->read_some(c.stage.data(), c.stage.size());
            if (n == 0) break;
            c.stage_len = n;
        }
        std::size_t k = std::min(c.stage_len - c.stage_pos, c.driver->free());
        c.driver->receive_block(c.stage.data() + c.stage_pos, k);
        c.stage_pos += k;
    }
    watch(ch);
}

int Ports::port_open(int ch, unsigned size) {
    if (!valid(ch)) return 1;
    port_close(ch);
    const PortRecord& r = settings_.ports[ch];
    const bool agw = r.tnc == kTncAgw;
    std::string device = r.device.empty() && !agw ? "/dev/ttyS" + std::to_string(ch) : r.device;
    platform::LineError error;
    std::unique_ptr<platform::SerialLine> line;
    if (agw) {
        // A bad software TNC address is a bad line name.
        std::string why;
        line =
            agw_line_open(device, cfg_.mycall, hub_.clock(), stream_opener_, port_letter(ch), &why);
        if (!line) error = {platform::LineFault::kBadName, -1, 0, why};
    } else if (r.tnc == kTncKiss) {
        line = kiss_open(ch, device, &error);
    } else {
        line = opener_(ch, device, r.tnc != kTncSerialFbb, &error);
    }
    trouble_[ch].clear();
    if (!line) {
        std::string cause = line_fault_text(error, device);
        trouble_[ch] = string_printf(sjc("%c ポートの回線(%s)を開けません: %s"), port_letter(ch),
                                     device.c_str(), cause.c_str());
        frame::startup_print(kRed, "\t%s\n", trouble_[ch].c_str());
        frame::log_event("ERR", 1, "%s", trouble_[ch].c_str());
        // Where the operator looks: the window on a terminal, standard error without one.
        view_.show(kRed, trouble_[ch] + "\n");
        line = std::make_unique<NoLine>();
    }
    // A virtual line stands in for the TNC's DCD pin too.
    if (!line->has_modem_lines()) line->cd_follows_notices(tnc_has_command_mode(r.tnc));
    auto c = std::make_unique<Channel>();
    c->line = std::move(line);
    c->driver = std::make_unique<PortDriver>(*c->line, size);
    ch_[ch] = std::move(c);
    watch(ch);
    return 0;
}

// A KISS TNC over TCP ("kiss:HOST:PORT") or on a tty at the port's speed,
// 8 bits and no flow control (KISS frames are binary).
std::unique_ptr<platform::SerialLine> Ports::kiss_open(int ch, const std::string& device,
                                                       platform::LineError* error) {
    const PortRecord& r = settings_.ports[ch];
    KissStreamOpener open;
    if (is_kiss_tcp_device(device)) {
        std::string host, port, why;
        if (!kiss_device_parse(device, host, port, &why)) {
            *error = {platform::LineFault::kBadName, -1, 0, why};
            return nullptr;
        }
        open = [opener = stream_opener_, host, port](std::string* e) {
            return opener(host, port, e);
        };
    } else {
        auto tty = opener_(ch, device, true, error);
        if (!tty) return nullptr;
        platform::SerialParams params;
        params.speed = r.line.speed;
        params.stop = r.line.stop;
        params.parity = r.line.parity;
        params.data_bits = 8;
        tty->set_params(params);
        // The tty stays open for the run; it is handed over once.
        auto held = std::make_shared<std::unique_ptr<platform::SerialLine>>(std::move(tty));
        open = [held](std::string* e) -> std::unique_ptr<platform::ByteStream> {
            if (!*held) {
                *e = "the line is closed";
                return nullptr;
            }
            return serial_byte_stream(std::move(*held));
        };
    }
    return kiss_line_open(std::move(open), device, kiss_settings(r), cfg_.mycall, hub_.clock(),
                          port_letter(ch));
}

const std::string& Ports::line_trouble(int port) const {
    static const std::string kNone;
    return valid(port) ? trouble_[port] : kNone;
}

int Ports::port_close(int ch) {
    if (!valid(ch)) return 1;
    line_cut[ch] = {};
    if (!ch_[ch]) return 0;
    hub_.source_remove(kSourceId + ch);
    ch_[ch]->line->set_modem(false, false);
    ch_[ch].reset();
    return 0;
}

int Ports::port_set_line(int ch, const LineParams& p) {
    if (!valid(ch)) return 1;
    if (!ch_[ch]) return 0;
    Channel& c = *ch_[ch];
    c.params.speed = p.speed;
    c.params.stop = p.stop;
    c.params.parity = p.parity;
    c.params.data_bits = (p.data_bits > 8 || p.data_bits < 5) ? 8 : p.data_bits;
    c.line->set_params(c.params);
    c.driver->set_line(p.data_bits);
    watch(ch);
    return 0;
}

int Ports::port_set_control(int ch, unsigned flags) {
    if (!valid(ch)) return 1;
    if (!ch_[ch]) return 0;
    Channel& c = *ch_[ch];
    bool was_rts = c.driver->rts();
    c.driver->set_control(flags);
    c.params.soft_flow = flags & kControlSoftFlow;
    c.params.hard_flow = flags & kControlHardFlow;
    c.line->set_params(c.params);
    // Only where RTS drives the link does it make and end a virtual connection.
    if (settings_.ports[ch].tnc == kTncSerialFbb && !c.line->has_modem_lines()) {
        bool rts = flags & kControlRts;
        if (!rts)
            c.line->hang_up();
        else if (!was_rts || !(c.line->modem_status() & platform::kModemDsr))
            c.line->reconnect();
    }
    watch(ch);
    return 0;
}

unsigned Ports::port_status(int ch) {
    if (!valid(ch)) return 1;
    if (!ch_[ch]) return kStatusAlways;
    return ch_[ch]->driver->status();
}

int Ports::port_get(int ch) {
    if (!valid(ch) || !ch_[ch]) return -1;
    Channel& c = *ch_[ch];
    if (c.driver->count() == 0) pump(ch);
    int b = c.driver->get();
    if (c.paused && !c.driver->reading_paused()) watch(ch);
    return b;
}

int Ports::port_put(int ch, std::uint8_t b) {
    if (!valid(ch) || !ch_[ch]) return -1;
    return ch_[ch]->driver->put(b);
}

void Ports::pause_us(std::int64_t us) {
    // Like every wait here, STOP ends it; it is sensed a few times a second.
    auto& clock = hub_.clock();
    std::int64_t deadline = clock.monotonic_us() + us;
    abort_ = true;
    while (abort_ && clock.monotonic_us() < deadline) {
        hub_.block_until(std::min(deadline, clock.monotonic_us() + 5 * platform::kFrameUs), {});
        hub_.pump_all();
        if (hub_.keyboard().key_held(kScanStop)) stop_key();
    }
}

std::size_t Ports::put_wait(int ch, const std::uint8_t* p, std::size_t n) {
    abort_ = true;
    std::size_t done = 0;
    while (done < n && ch_[ch]) {
        Channel& c = *ch_[ch];
        if (c.stuck && hub_.keyboard().key_held(kScanStop)) stop_key();
        std::size_t k = c.driver->put_some(p + done, std::min(n - done, kPutBlock));
        if (k > 0) {
            done += k;
            c.stalled_since = -1;
            c.stuck = false;
            if (done < n) pump(ch);
            continue;
        }
        if (c.stuck || !abort_ || line_gone(ch)) break;  // nothing will take it
        std::int64_t now = hub_.clock().monotonic_us();
        if (c.stalled_since < 0) {
            c.stalled_since = now;
        } else if (now >= hub_.quit_bound(c.stalled_since + kPutGiveUpUs)) {
            c.stuck = true;
            frame::notice(kYellow, 65, sjc("回線(CH:%c)が送信を受け付けません"), port_letter(ch));
            frame::log_event("ERR", 1, "port %c: the line takes no bytes; sends fail until it does",
                             port_letter(ch));
            break;
        }
        hub_.frame_wait(1);
        if (hub_.keyboard().key_held(kScanStop)) stop_key();
    }
    return done;
}

int Ports::port_put_wait(int ch, std::uint8_t b) {
    if (!valid(ch) || !ch_[ch]) return -1;
    int r = put_wait(ch, &b, 1) == 1 ? static_cast<int>(b & ch_[ch]->driver->mask()) : -1;
    unsigned wait = settings_.ports[ch].line.char_wait;
    if (wait) pause_us(static_cast<std::int64_t>(wait) * 10'000);
    return r;
}

void Ports::wait_input(std::int64_t deadline_us) {
    // The hub's sources are the ports being read (a paused one has none) and
    // the quit signal, which must end this wait as well. The deadline stays:
    // a reader sees a quit through f10_pressed after the wait, and a wait cut
    // short here would turn a reader that does not into a spin.
    hub_.wait_sources(deadline_us);
}

bool Ports::line_gone(int port) {
    if (!is_open(port)) return true;
    auto& line = *ch_[port]->line;
    return !line.has_modem_lines() && !(line.modem_status() & platform::kModemDsr);
}

bool Ports::line_drained(int port) { return line_gone(port) && rx_empty(port); }

bool Ports::rx_empty(int port) {
    if (is_open(port)) pump(port);
    const PortDriver* d = driver(port);
    return !d || d->count() == 0;
}

void Ports::stop_key() {
    abort_ = false;
    for (auto& c : ch_)
        if (c) c->driver->xoff_clear();
}

void Ports::ports_open_all() {
    frame::startup_print(0, sjc("\t最大回線数は%d回線です。(TRILINE/98)\n"), kPortCount);
    for (int p = 0; p < kPortCount; ++p) {
        const PortRecord& r = settings_.ports[p];
        if (!r.in_use) {
            frame::startup_print(0, sjc("\t%c ポートは使用しません\n"), port_letter(p));
            continue;
        }
        int rc = port_open(p, r.buf_size);
        if (rc == 1) {
            frame::startup_print(0, "%s", sjc("\tチャンネルの指定が違います\n"));
            frame::fatal_error(25);
        }
        if (rc == 2) {
            frame::startup_print(0, "%s", sjc("\t受信バッファが確保できません\n"));
            frame::fatal_error(1);
        }
        port_set_line(p, r.line);
        unsigned flags = kControlDtr | kControlHardFlow;
        if (r.tnc != kTncSerialFbb) flags |= kControlRts;
        if (r.soft_flow) flags |= kControlSoftFlow;
        port_set_control(p, flags);
        // A line that would not open was reported as it failed.
        if (trouble_[p].empty()) {
            frame::startup_print(0, sjc("\t%c ポートを初期化しました\n"), port_letter(p));
            if (r.tnc == kTncAgw || r.tnc == kTncKiss)
                frame::startup_print(0, sjc("\t%c ポートのTNC: %s (%s)\n"), port_letter(p),
                                     tnc_type_name(r.tnc), r.device.c_str());
        }
        ports_opened_ = true;
    }
}

void Ports::close_begin_all() {
    // Each line's end (a child program's time to go) runs beside the others.
    // On a quit request the whole end has a few seconds: no line lingers.
    const bool hurry = hub_.quit_raised();
    for (auto& c : ch_) {
        if (!c) continue;
        if (hurry) c->line->close_hurry();
        c->line->close_begin();
    }
}

void Ports::ports_close_all() {
    close_begin_all();
    for (int p = 0; p < kPortCount; ++p) {
        if (!in_use(p)) continue;
        if (port_close(p) != 0)
            frame::notice(kWhite, 65, sjc("回線(CH:%c)をクローズできません"), port_letter(p));
    }
    ports_opened_ = false;
}

void Ports::ports_hold(bool on) {
    for (int p = 0; p < kPortCount; ++p) {
        const PortRecord& r = settings_.ports[p];
        if (!r.in_use || r.tnc == kTncSerialFbb) continue;
        unsigned flags = kControlDtr | kControlHardFlow;
        if (!on) flags |= kControlRts;
        if (r.soft_flow) flags |= kControlSoftFlow;
        port_set_control(p, flags);
    }
}

int Ports::port_send_char(int port, std::uint8_t b) {
    if (!in_use(port)) return -1;
    return port_put_wait(port, b);
}

int Ports::port_send_text(int port, std::string_view text) { return send_text(port, text, false); }

int Ports::port_send_secret(int port, std::string_view text) { return send_text(port, text, true); }

int Ports::send_text(int port, std::string_view text, bool secret) {
    if (!in_use(port)) return -1;
    const PortRecord& r = settings_.ports[port];
    std::string wire;
    wire.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') {
            wire += '\r';
            if (r.tx_crlf) wire += '\n';
        } else {
            wire += c;
        }
    }
    if (ch_[port]) {
        ch_[port]->stalled_since = -1;  // each text gets its own minute
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(wire.data());
        if (r.line.char_wait) {
            for (std::size_t i = 0; i < wire.size(); ++i) port_put_wait(port, bytes[i]);
        } else {
            put_wait(port, bytes, wire.size());
        }
    }
    std::string masked;
    if (secret) {
        // Each line as stars, its newline kept.
        bool in_line = false;
        for (char c : text) {
            if (c == '\n') {
                masked += '\n';
                in_line = false;
            } else if (!in_line) {
                masked += "********";
                in_line = true;
            }
        }
        text = masked;
    }
    show(r.tx_color, text);
    log_.write(text);
    return 0;
}

int Ports::port_printf(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string s = string_vprintf(fmt, ap);
    va_end(ap);
    if (s.size() > 4095) s.resize(4095);
    return port_send_text(session_.port, s);
}

int Ports::port_read_char(int port) {
    if (!in_use(port)) return -1;
    return port_get(port);
}

int Ports::port_read(int port, std::uint8_t* buf, std::size_t n) {
    if (!in_use(port) || !ch_[port]) return -1;
    Channel& c = *ch_[port];
    if (c.driver->count() == 0) pump(port);
    std::size_t k = c.driver->get_some(buf, n);
    if (c.paused && !c.driver->reading_paused()) watch(port);
    return static_cast<int>(k);
}

int Ports::port_read_until(int port, std::uint8_t* buf, std::size_t n, std::uint8_t stop) {
    if (!in_use(port) || !ch_[port]) return -1;
    Channel& c = *ch_[port];
    if (c.driver->count() == 0) pump(port);
    std::size_t k = c.driver->get_until(buf, n, stop);
    if (c.paused && !c.driver->reading_paused()) watch(port);
    return static_cast<int>(k);
}

void Ports::port_set_rts(int port, bool on) {
    if (!in_use(port)) return;
    unsigned flags = kControlDtr | kControlHardFlow;
    if (on) flags |= kControlRts;
    if (settings_.ports[port].soft_flow) flags |= kControlSoftFlow;
    port_set_control(port, flags);
}

void Ports::fatal_close() {
    for (int p = 0; p < kPortCount; ++p) {
        if (!is_open(p)) continue;
        // No waiting here: whatever the line takes now, then close.
        port_put(p, '=');
        port_put(p, 0x0D);
        if (settings_.ports[p].tx_crlf) port_put(p, 0x0A);
    }
    close_begin_all();
    for (int p = 0; p < kPortCount; ++p)
        if (is_open(p)) port_close(p);
    ports_opened_ = false;
}

void Ports::show(int attr, std::string_view text) {
    if (echo_ && !text.empty()) view_.show(attr, text);
}

}  // namespace zabu::link
