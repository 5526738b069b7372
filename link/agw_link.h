// The data link of a software TNC reached over the AGW protocol (Direwolf,
// LinBPQ, QtSoundModem): it registers the own call, makes and ends the one
// link, sends data no faster than the radio takes it ('Y' counts what is
// still outstanding there), monitors the channel raw ('k') and reconnects
// with back-off when the TNC goes away.
//
//   us: X MYCALL          tnc: X 01            (register: calls to it reach us)
//   us: C MYCALL>REMOTE   tnc: C "*** CONNECTED With Station REMOTE"
//   us: D data ...        tnc: D data ...      (REMOTE is call_from on what comes in)
//   us: Y                 tnc: Y n             (frames not yet acknowledged)
//   us: d                 tnc: d "*** DISCONNECTED From Station REMOTE"
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/agw_frame.h"
#include "link/data_link.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/stream.h"

namespace zabu::link {

struct AgwAddress {
    std::string host;
    std::string port;
    int radio_port = 0;
    std::string text() const { return host + ":" + port; }
};

bool is_agw_device(std::string_view device);
// "agw:HOST:PORT[:RADIO-PORT]"; false with the reason for a bad one.
bool agw_device_parse(std::string_view device, AgwAddress& out, std::string* why);

using StreamOpener = std::function<std::unique_ptr<platform::ByteStream>(
    const std::string& host, const std::string& port, std::string* error)>;
StreamOpener default_stream_opener();

// The line of an AGW port: a TNC2 in command mode over the software TNC at
// device. nullptr with the reason for a bad device; an unreachable TNC is no
// error (the line tries again on its next use).
std::unique_ptr<platform::SerialLine> agw_line_open(const std::string& device,
                                                    const std::string& mycall,
                                                    platform::Clock& clock, StreamOpener opener,
                                                    char port_letter, std::string* error);

// Frames a software TNC may hold for one link (queued or sent and not yet
// acknowledged) before we send more: the largest window two TNCs agree on
// (AX.25 v2.2, 32), so a burst is never cut short of what the link would
// carry, and few enough that an upload follows the radio's pace.
constexpr int kAgwWindowFrames = 32;
// The first wait before the TNC is tried again after a loss, and the longest.
constexpr std::int64_t kAgwRetryFirstUs = 1'000'000;
constexpr std::int64_t kAgwRetryMaxUs = 60'000'000;

class AgwLink : public DataLink {
  public:
    // port_letter names the station's port in the log.
    AgwLink(AgwAddress address, std::string mycall, platform::Clock& clock, StreamOpener opener,
            char port_letter);

    int wait_fd() const override;
    void poll(std::vector<LinkEvent>& out) override;
    bool tnc_up() override;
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
    enum class State { kIdle, kConnecting, kConnected };
    // Makes the connection when there is none and the back-off allows it.
    void ensure();
    void lost(std::vector<LinkEvent>& out, const std::string& why);
    void frame_send(char kind, const std::string& to, std::string data = {}, std::uint8_t pid = 0);
    void frame_take(const AgwFrame& f, std::vector<LinkEvent>& out);
    void tnc_answer_take(const AgwFrame& f);
    void connected_take(const AgwFrame& f, const std::string& remote, std::vector<LinkEvent>& out);
    void disconnected_take(const AgwFrame& f, const std::string& remote,
                           std::vector<LinkEvent>& out);
    void monitored_take(const AgwFrame& f, std::vector<LinkEvent>& out);
    void outstanding_ask();
    void disconnect_if_drained();

    AgwAddress address_;
    std::string mycall_;
    platform::Clock& clock_;
    StreamOpener opener_;
    char letter_;
    std::unique_ptr<platform::ByteStream> stream_;
    bool up_ = false;  // the connection stands (announced as back)
    bool ever_up_ = false;
    bool loss_told_ = false;  // the current outage is in the log
    std::int64_t next_try_us_ = 0;
    std::int64_t retry_us_ = kAgwRetryFirstUs;
    std::string rx_;

    State state_ = State::kIdle;
    std::string remote_;
    // Calls are taken: the own call is registered (a TNC answers no connect
    // request for an unregistered call; we send the DM then).
    bool accept_ = true;
    // Callers turned away: their link's end is no event.
    std::vector<std::string> refused_;
    bool disconnect_sent_ = false;
    std::vector<LinkEvent> queued_;  // events of calls made without a TNC
    // Flow: the TNC's last count plus the frames sent since it was asked.
    int outstanding_ = 0;
    bool asking_ = false;
    int sent_since_ask_ = 0;
    std::int64_t asked_us_ = INT64_MIN / 2;  // long ago
    bool disconnect_pending_ = false;
    std::int64_t disconnect_since_us_ = 0;
};

}  // namespace zabu::link
