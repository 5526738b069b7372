// The three ports A, B, C (numbers 0..2, letter 'A' + number in texts): their
// configuration, the driver per port, port-level sends and reads and the line
// log. The link state every session shares (current port, linked station,
// forward ID) is the station's LinkSession, which the ports follow. One Ports
// object lives for the run; nothing here is global.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/charset.h"
#include "config/config.h"
#include "link/agw_link.h"
#include "link/driver.h"
#include "link/kiss_link.h"
#include "link/line_log.h"
#include "link/link_session.h"
#include "platform/input_hub.h"
#include "platform/serial.h"

namespace zabu::link {

constexpr int kPortCount = 3;
inline char port_letter(int port) { return static_cast<char>('A' + port); }

// Port status word.
constexpr unsigned kStatusCd = 0x01;
constexpr unsigned kStatusCts = 0x02;
constexpr unsigned kStatusDsr = 0x04;
constexpr unsigned kStatusCi = 0x08;
constexpr unsigned kStatusRxData = 0x10;
constexpr unsigned kStatusTxOk = 0x20;
constexpr unsigned kStatusTxData = 0x40;
constexpr unsigned kStatusAlways = 0x80;

// port_set_control flags.
constexpr unsigned kControlDtr = 0x01;
constexpr unsigned kControlRts = 0x02;
constexpr unsigned kControlSoftFlow = 0x04;
constexpr unsigned kControlHardFlow = 0x08;

// TNC type codes (@TNC).
constexpr int kTncUnknown = -1;
constexpr int kTncSerial = 0;
constexpr int kTncTnc2 = 1;
constexpr int kTncKpc2 = 2;
constexpr int kTncKpc4 = 3;
constexpr int kTncBridge = 4;
// A KISS TNC; the line plays a TNC2 in command mode over the station's own AX.25.
constexpr int kTncKiss = 5;
constexpr int kTncTnc2_114 = 7;
constexpr int kTncSerialFbb = 8;
// A software TNC over the AGW protocol; the line plays a TNC2 in command mode.
constexpr int kTncAgw = 9;

struct TncTypeEntry {
    const char* name;
    int code;
};
std::span<const TncTypeEntry> tnc_type_table();
// Case-insensitive; kTncUnknown for a name not in the table.
int tnc_type_lookup(std::string_view name);
const char* tnc_type_name(int code);  // "" for an unknown code
bool tnc_has_command_mode(int code);  // TNC2 KPC2 KPC4 BRIDGE TNC2.114 AGW KISS
bool tnc_is_direct_line(int code);    // SERIAL BRIDGE SERIALFBB
// AGW KISS: the line's own link ends only once what was sent before is
// acknowledged, and takes its command character at any moment, so no pause
// or guard time before a disconnect is needed.
bool tnc_ends_link_after_sending(int code);
// A @DEVICE= line with no speed of its own: a TCP stream, a program, a
// software TNC over AGW, a KISS TNC over TCP.
bool line_is_virtual(std::string_view device);

struct LineParams {
    unsigned speed = 9600;
    int stop = 0;
    int parity = 0;
    int data_bits = 8;
    unsigned char_wait = 0;  // 10 ms units after each sent byte
};

// One [port-x] section.
struct PortRecord {
    bool in_use = false;
    std::uint16_t dtr_ctrl = 0;
    std::uint16_t buf_size = 0;
    std::uint16_t soft_flow = 0;
    std::uint16_t aiwa_board = 0;
    std::uint16_t tx_color = 161;
    std::uint16_t rx_color = 225;
    std::uint16_t paclen = 128;
    int tnc = kTncTnc2;
    std::uint16_t dcd = 2;  // 0 texts, 1 carrier line, 2 decide at start-up
    std::uint16_t res_mailfor = 1;
    std::uint16_t tx_crlf = 0;
    std::uint16_t wait_cmd = 0;
    std::string mode;
    std::string freq;
    std::string device;  // @DEVICE=; empty means /dev/ttyS<n>
    // @CHARSET: the set the far end's text is in (a BBS abroad sends UTF-8).
    Charset charset = Charset::kSjis;
    LineParams line;
    // A KISS TNC's channel access (10 ms units; p * 256 - 1) and the
    // station's own AX.25 link on it: T1 before a round trip is measured (s),
    // T2 (100 ms), T3 (10 s), N2, k for modulo 8 and modulo 128.
    std::uint16_t kiss_port = 0;
    std::uint16_t txdelay = 30;
    std::uint16_t persist = 63;
    std::uint16_t slottime = 10;
    std::uint16_t frack = 3;
    std::uint16_t resptime = 3;
    std::uint16_t check = 18;
    std::uint16_t retry = 10;
    std::uint16_t maxframe = 7;
    std::uint16_t emaxframe = 32;
};

// The KISS TNC settings of a port record, ranges applied.
KissSettings kiss_settings(const PortRecord& r);

struct PortSettings {
    std::array<PortRecord, kPortCount> ports;
    int current_port = 0;  // port of the last section with an accepted key line
};

// Reads [port-a] [port-b] [port-c]; prints rejected keys on the start-up
// report; a bad @PARITY letter is fatal 25.
PortSettings port_sections_read(const std::string& cfg_path);

inline constexpr const char* kDebugWindowTitle = "Debug Window";
inline constexpr const char* kDebugWindowPrompt = "Ready then hit any key";

// Where port traffic is shown (the communication window).
class CommView {
  public:
    virtual ~CommView() = default;
    virtual void show(int attr, std::string_view text) = 0;
    // The debug window (kDebugWindowTitle, with the line kDebugWindowPrompt):
    // shows the text and waits for a key.
    virtual void debug_window(std::string_view text) = 0;
};

// Opens the line for a port; replaceable for tests. Without connect a TCP or
// exec line starts unconnected (a SERIALFBB port opens with RTS off). An
// error and nullptr when the device cannot be opened.
using LineOpener = std::function<std::unique_ptr<platform::SerialLine>(
    int port, const std::string& device, bool connect, platform::LineError* error)>;
LineOpener default_line_opener();
// As the default, but an exec line (a stand-in for a TNC) stays a line with
// nothing at its end and its program is not started: the station without a
// TNC (-n).
LineOpener non_tnc_line_opener();

class Ports {
  public:
    // The session's port becomes the settings' current port; traffic is
    // shown in view.
    Ports(platform::InputHub& hub, const config::Config& cfg, PortSettings settings,
          LinkSession& session, CommView& view, LineOpener opener = default_line_opener(),
          StreamOpener stream_opener = default_stream_opener());
    ~Ports();
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;
    // The settings read from the configuration and the way lines are opened,
    // before ports_open_all (the station makes its ports before the
    // configuration is read). The session's port becomes the current port.
    void ports_configure(PortSettings settings, LineOpener opener);

    // Driver operations (channel 0..2).
    int port_open(int ch, unsigned size);
    int port_close(int ch);
    int port_set_line(int ch, const LineParams& p);
    int port_set_control(int ch, unsigned flags);
    unsigned port_status(int ch);
    int port_get(int ch);
    int port_put(int ch, std::uint8_t b);
    int port_put_wait(int ch, std::uint8_t b);
    // The STOP key: clears the abort flag and every XOFF-received state.
    void stop_key();

    // Port-level operations: a port not in use does nothing and gives -1.
    void ports_open_all();
    void ports_close_all();
    void ports_hold(bool on);
    int port_send_char(int port, std::uint8_t b);
    int port_send_text(int port, std::string_view text);
    // As port_send_text, but the echo and the line log get "********" for
    // each line of the text (a password).
    int port_send_secret(int port, std::string_view text);
    int port_send_text(std::string_view text) { return port_send_text(session_.port, text); }
    int port_printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    int port_read_char(int port);
    // Up to n received bytes at once (binary transfers); 0 when none, -1 for
    // a port not in use.
    int port_read(int port, std::uint8_t* buf, std::size_t n);
    // Up to n received bytes, ending after the first `stop` byte (the line
    // reader's block: a CR ends it and what follows stays for the next line).
    int port_read_until(int port, std::uint8_t* buf, std::size_t n, std::uint8_t stop);
    void port_set_rts(int port, bool on);
    // The fatal-error path: "=\n" on each open port, then all are closed.
    void fatal_close();

    bool in_use(int port) const;
    bool is_open(int port) const;
    // Why the port's line could not be opened, Shift-JIS ("A ポートの回線(...)
    // を開けません: cause"); empty when it opened or was never tried.
    const std::string& line_trouble(int port) const;
    // True between ports_open_all and ports_close_all / fatal_close.
    bool ports_opened() const { return ports_opened_; }
    PortRecord& record(int port) { return settings_.ports.at(port); }
    const PortRecord& record(int port) const { return settings_.ports.at(port); }
    // Blocks until a port has new data or the monotonic deadline passes.
    // Keys do not end it (held keys are sensed between waits, and a key left
    // unread must not turn the wait into a spin); callers pass short deadlines.
    void wait_input(std::int64_t deadline_us);
    // True when the line of an open port is a virtual one whose far end has
    // gone (or never came): its link tests answer "down" at once.
    bool line_gone(int port);
    // True when the line is gone and nothing it sent is left to read: what the
    // far end sent before it went (and the TNC's notice) is in the ring first.
    // Readers ask this one; asking line_gone alone races the last bytes.
    bool line_drained(int port);
    // Takes in what the line holds; true when the ring is still empty. A
    // reader that has found the line gone or a modem line down asks this
    // before calling it lost.
    bool rx_empty(int port);
    // Set while an f10 disconnect runs, so the reads inside it do not start
    // another one.
    bool f10_busy = false;
    // Set once link_disconnect has run for a quit request.
    bool quit_link_ended = false;
    // When the line readers look at the held keys next: a stream of bytes
    // costs one look a frame, not one a byte. keys_blocks_left is the blocks
    // still read before the clock is looked at again.
    std::int64_t keys_due_us = 0;
    int keys_blocks_left = 0;
    // A line cut at its reader's buffer: the next reads drop its rest up to
    // the line end. kept is the bytes it kept; dropping once a byte went.
    struct LineCut {
        std::size_t kept = 0;
        bool dropping = false;
    };
    std::array<LineCut, kPortCount> line_cut{};
    platform::InputHub& hub() { return hub_; }
    const config::Config& cfg() const { return cfg_; }

    LinkSession& session() { return session_; }
    const LinkSession& session() const { return session_; }
    int current_port() const { return session_.port; }
    void set_current_port(int port) { session_.port = port; }
    bool echo() const { return echo_; }
    void set_echo(bool on) { echo_ = on; }

    LineLog& line_log() { return log_; }
    // Shows text in the communication window when echo is on.
    void show(int attr, std::string_view text);
    CommView& view() { return view_; }

    // The driver of an open channel, or nullptr (tests look inside).
    const PortDriver* driver(int ch) const;

  private:
    struct Channel;
    int send_text(int port, std::string_view text, bool secret);
    void close_begin_all();
    void pump(int ch);
    void watch(int ch);
    // Sends n bytes in blocks, waiting while the line takes none; a line
    // that takes nothing for the give-up time is marked stuck. How many went.
    std::size_t put_wait(int ch, const std::uint8_t* p, std::size_t n);
    void pause_us(std::int64_t us);

    platform::InputHub& hub_;
    std::unique_ptr<platform::SerialLine> kiss_open(int ch, const std::string& device,
                                                    platform::LineError* error);

    const config::Config& cfg_;
    PortSettings settings_;
    LineOpener opener_;
    StreamOpener stream_opener_;  // the TCP connections of AGW lines
    std::array<std::unique_ptr<Channel>, kPortCount> ch_;
    std::array<std::string, kPortCount> trouble_;
    LinkSession& session_;
    // Off until a timer start or the standby loop turns it on.
    bool echo_ = false;
    bool abort_ = false;
    bool ports_opened_ = false;
    LineLog log_;
    CommView& view_;
};

}  // namespace zabu::link
