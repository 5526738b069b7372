// "tcp:HOST:PORT" lines: network TNCs, serial servers, a BBS's telnet port.
// Telnet option negotiation is answered with refusals and kept out of the data.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/serial_fd.h"
#include "platform/linux/tcp_connect.h"

namespace zabu::platform::linux_serial {

namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr std::uint8_t kSb = 250, kSe = 240;
constexpr int kConnectTimeoutMs = 10000;

class TcpLine : public FdLine {
  public:
    TcpLine(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}

    bool connect_line(LineError* error) override {
        int fd = tcp_connect(host_, port_, kConnectTimeoutMs, error);
        if (fd < 0) return false;
        fd_ = fd;
        is_socket_ = true;
        state_ = State::kData;
        dont_sent_.fill(false);
        wont_sent_.fill(false);
        return true;
    }

  protected:
    std::size_t filter_in(std::uint8_t* buf, std::size_t n) override {
        if (state_ == State::kData && !std::memchr(buf, kIac, n)) return n;
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t b = buf[i];
            switch (state_) {
                case State::kData:
                    if (b == kIac)
                        state_ = State::kCommand;
                    else
                        buf[k++] = b;
                    break;
                case State::kCommand:
                    if (b == kIac) {
                        buf[k++] = b;
                        state_ = State::kData;
                    } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                        verb_ = b;
                        state_ = State::kOption;
                    } else if (b == kSb) {
                        state_ = State::kSub;
                    } else {
                        state_ = State::kData;  // NOP, GA and friends
                    }
                    break;
                case State::kOption: {
                    // Refuse what the peer offers or asks for, once: a repeated
                    // WILL or DO is no new request until the peer has said
                    // WONT or DONT. Acknowledge nothing else, so no
                    // negotiation loop can start.
                    bool& refused =
                        (verb_ == kWill || verb_ == kWont) ? dont_sent_[b] : wont_sent_[b];
                    if ((verb_ == kWill || verb_ == kDo) && !refused) {
                        std::uint8_t reply[3] = {kIac, verb_ == kWill ? kDont : kWont, b};
                        send_raw(reply, 3);
                        refused = true;
                    } else if (verb_ == kWont || verb_ == kDont) {
                        refused = false;
                    }
                    state_ = State::kData;
                    break;
                }
                case State::kSub:
                    if (b == kIac) state_ = State::kSubIac;
                    break;
                case State::kSubIac:
                    state_ = (b == kSe) ? State::kData : State::kSub;
                    break;
            }
        }
        return k;
    }

    void encode_out(std::uint8_t b) override {
        out_.push_back(b);
        if (b == kIac) out_.push_back(kIac);
    }

  private:
    enum class State { kData, kCommand, kOption, kSub, kSubIac };
    std::string host_, port_;
    State state_ = State::kData;
    std::uint8_t verb_ = 0;
    // Per option: refused and not yet taken back by the peer.
    std::array<bool, 256> dont_sent_{}, wont_sent_{};
};

}  // namespace

std::unique_ptr<FdLine> tcp_line_make(const std::string& host, const std::string& port) {
    return std::make_unique<TcpLine>(host, port);
}

}  // namespace zabu::platform::linux_serial
