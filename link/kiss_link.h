// The data link of a KISS TNC (a serial TNC, Direwolf's KISS port, a
// Bluetooth TNC): the TNC only sends and receives frames, so the AX.25 link
// is the station's own (link/ax25). This class feeds it the frames the TNC
// hears and the time, and writes what it sends as KISS frames.
//
//   us: C0 01 TXDELAY C0, C0 02 PERSIST C0, C0 03 SLOTTIME C0   (on connect)
//   us: C0 00 <SABME> C0     tnc: C0 00 <UA> C0
//
// A TCP TNC that goes away is a lost link; the connection is made again with
// back-off when it is next used.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/ax25/endpoint.h"
#include "link/ax25/kiss.h"
#include "link/data_link.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/stream.h"

namespace zabu::link {

struct KissSettings {
    int kiss_port = 0;  // the TNC's radio port, 0-15
    int txdelay = 30;   // 10 ms units
    int persist = 63;   // p * 256 - 1
    int slottime = 10;  // 10 ms units
    ax25::LinkParams link;
};

bool is_kiss_tcp_device(std::string_view device);
// "kiss:HOST:PORT"; false with the reason for a bad one.
bool kiss_device_parse(std::string_view device, std::string& host, std::string& port,
                       std::string* why);

// Makes the byte stream to the TNC (again after a loss); nullptr with the
// reason when it cannot.
using KissStreamOpener = std::function<std::unique_ptr<platform::ByteStream>(std::string* error)>;

// A serial line as a byte stream: for a KISS TNC on a tty.
std::unique_ptr<platform::ByteStream> serial_byte_stream(std::unique_ptr<platform::SerialLine> l);

constexpr std::int64_t kKissRetryFirstUs = 1'000'000;
constexpr std::int64_t kKissRetryMaxUs = 60'000'000;
// How long the link must have been quiet before the line closes, and the
// longest the close waits.
constexpr std::int64_t kKissLingerUs = 4'000'000;
constexpr std::int64_t kKissLingerMaxUs = 20'000'000;
// The longest the close waits once the program is ending on a quit request.
constexpr std::int64_t kKissQuitLingerUs = 1'000'000;

class KissLink : public DataLink {
  public:
    // name is the TNC's address for the log; port_letter the station's port.
    KissLink(KissStreamOpener opener, std::string name, KissSettings settings,
             const std::string& mycall, platform::Clock& clock, char port_letter);
    // Lingers a few seconds after a link (see linger()).
    ~KissLink() override;

    int wait_fd() const override;
    void poll(std::vector<LinkEvent>& out) override;
    bool tnc_up() override;
    void close_hurry() override { linger_max_us_ = kKissQuitLingerUs; }
    void mycall_set(const std::string& call) override;
    void accept_set(bool on) override;
    void connect(const std::string& remote, const std::vector<std::string>& via) override;
    void disconnect() override;
    bool send_ready() override;
    void send(std::string_view frame) override;
    void unproto(const std::string& dest, const std::vector<std::string>& via,
                 std::string_view info) override;
    bool sending() override;

  private:
    // The TNC answers nothing once the program is gone: a link still up is
    // ended, and a peer still closing the last one (its UA lost, say) is
    // answered until it has been quiet for a while.
    void linger();
    void ensure();
    void lost(const std::string& why);
    void flush(ax25::RawOutput& o);
    ax25::Address address_of(const std::string& call) const;

    KissStreamOpener opener_;
    std::string name_;
    KissSettings settings_;
    platform::Clock& clock_;
    char letter_;
    ax25::Endpoint endpoint_;
    ax25::KissDecoder decoder_;
    std::unique_ptr<platform::ByteStream> stream_;
    bool up_ = false;
    bool ever_up_ = false;
    bool loss_told_ = false;
    std::int64_t next_try_us_ = 0;
    std::int64_t retry_us_ = kKissRetryFirstUs;
    std::string remote_;
    std::string mycall_text_;
    int accept_told_ = -1;                       // what the log last said
    std::vector<LinkEvent> pending_;             // events made outside poll()
    std::int64_t link_seen_us_ = INT64_MIN / 2;  // a link stood or a frame for us came
    std::int64_t linger_max_us_ = kKissLingerMaxUs;
};

// The line of a KISS port: a TNC2 in command mode over the station's own
// AX.25 on the TNC at device ("kiss:HOST:PORT" or a tty path).
std::unique_ptr<platform::SerialLine> kiss_line_open(KissStreamOpener opener, std::string name,
                                                     const KissSettings& settings,
                                                     const std::string& mycall,
                                                     platform::Clock& clock, char port_letter);

}  // namespace zabu::link
