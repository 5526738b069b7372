// A TNC2 in command mode in front of a data link that does the AX.25 (a
// software TNC over AGW, the station's own link layer): the program sends
// the command texts it sends to a TNC2 and reads the answers and notices a
// TNC2 gives, byte for byte, as on a serial line. Commands with a meaning on
// the link are mapped to it; the others are answered and kept.
//
// Modes: command mode (lines up to CR are commands, "cmd:" prompts) and
// converse mode (bytes are packetised at SENDPAC, PACLEN or, with CPACTIME
// ON, after PACTIME without a byte, and go to the link, or out as unproto
// frames while no link stands); byte 0x03 goes back to command mode.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/data_link.h"
#include "platform/clock.h"
#include "platform/serial.h"

namespace zabu::link {

class Tnc2Personality : public platform::SerialLine {
  public:
    // line_at_wait: a finished line goes as soon as the program waits, before
    // PACTIME (the AGW line; the station's own link layer keeps PACTIME).
    Tnc2Personality(std::unique_ptr<DataLink> link, const std::string& mycall,
                    platform::Clock& clock, bool line_at_wait = false);

    int wait_fd() const override { return link_->wait_fd(); }
    std::size_t read_some(std::uint8_t* buf, std::size_t n) override;
    bool write_byte(std::uint8_t b) override { return write_some(&b, 1) == 1; }
    std::size_t write_some(const std::uint8_t* p, std::size_t n) override;
    void flush_out() override { service(); }
    void sender_waits() override {
        if (line_at_wait_) line_end_send();
    }
    bool tx_busy() override;
    void set_params(const platform::SerialParams&) override {}
    void set_modem(bool, bool) override {}
    // CTS and DSR while the TNC is reachable, CD while the link stands.
    unsigned modem_status() override;
    bool has_modem_lines() const override { return false; }
    void hang_up() override {}
    void close_hurry() override { link_->close_hurry(); }
    bool reconnect() override { return link_->tnc_up(); }

  private:
    enum class Mode { kCommand, kConverse };
    enum class Link { kIdle, kConnecting, kConnected };
    struct Command;

    void service();
    void event_take(const LinkEvent& e);
    void command_byte(std::uint8_t b);
    void converse_byte(std::uint8_t b);
    void execute(const std::string& line);
    bool connect_command(const std::vector<std::string>& args);
    void disconnect_command();
    void heard_list();
    void monitor_show(const LinkEvent& e);
    void packet_end();
    void line_end_send();
    void packets_push();
    void link_ended(const char* why);

    void out(std::string_view text);
    void lines(const std::vector<std::string>& texts);
    void prompt() { out("cmd:"); }
    bool flag(const std::string& name) const;
    int paclen() const;
    int sendpac() const;  // -1 for none
    std::int64_t pactime_us() const;

    std::unique_ptr<DataLink> link_;
    platform::Clock& clock_;
    bool line_at_wait_;
    std::map<std::string, std::string> params_;
    Mode mode_ = Mode::kCommand;
    Link link_state_ = Link::kIdle;
    std::string remote_;
    std::vector<std::string> via_;
    std::string cmd_;
    std::string out_;
    bool at_line_start_ = true;
    std::string packet_;               // converse bytes not yet a frame
    std::int64_t last_byte_us_ = 0;    // when the last of them came
    std::deque<std::string> packets_;  // frames waiting for the link
    bool disconnect_after_packets_ = false;
    std::vector<LinkEvent> events_;
    // Heard stations, newest last, with the time they were last heard.
    std::vector<std::pair<std::string, std::int64_t>> heard_;
};

}  // namespace zabu::link
