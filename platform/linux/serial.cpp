// Lines of the ports on Linux: the descriptor-backed line, a tty (termios,
// modem lines through TIOCM*), and the dispatcher by device name.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/linux/serial_fd.h"

namespace zabu::platform {
namespace linux_serial {

namespace {
constexpr char kDisconnected[] = "*** DISCONNECTED\r";
constexpr std::size_t kDisconnectedLen = sizeof(kDisconnected) - 1;
constexpr std::string_view kConnectNotice = "*** CONNECTED to";
constexpr std::string_view kDisconnectNotice = "*** DISCONNECTED";
static_assert(kConnectNotice.size() == kDisconnectNotice.size());
}  // namespace

FdLine::~FdLine() { close_fd(); }

void FdLine::close_fd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    out_.clear();
    link_up_ = false;
    notice_tail_.clear();
    after_close();
}

int FdLine::wait_fd() const {
    if (far_closed_ && notice_pos_ < kDisconnectedLen) return fd_ >= 0 ? fd_ : -1;
    return closed_ ? -1 : fd_;
}

void FdLine::far_end_closed() {
    if (closed_) return;
    closed_ = true;
    far_closed_ = true;
    notice_pos_ = 0;
}

std::size_t FdLine::read_some(std::uint8_t* buf, std::size_t n) {
    if (n == 0) return 0;
    if (closed_) {
        // Once, after the far end went: the text a TNC gives for a lost link.
        if (!far_closed_ || notice_pos_ >= kDisconnectedLen) return 0;
        std::size_t k = std::min(n, kDisconnectedLen - notice_pos_);
        std::memcpy(buf, kDisconnected + notice_pos_, k);
        notice_pos_ += k;
        if (notice_pos_ >= kDisconnectedLen) close_fd();
        return k;
    }
    for (;;) {
        ssize_t r = ::read(fd_, buf, n);
        if (r > 0) {
            // Only line commands gives 0 as well: a peer sending nothing else
            // must not hold the caller, whose wait keeps its deadline.
            std::size_t k = filter_in(buf, static_cast<std::size_t>(r));
            if (!out_.empty()) flush();  // the replies to what came
            watch_notices(buf, k);
            return k;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        far_end_closed();  // EOF, EIO (pty hang-up), ECONNRESET
        return read_some(buf, n);
    }
}

void FdLine::watch_notices(const std::uint8_t* p, std::size_t n) {
    // Anywhere in the stream, as the link tests look for them in a line: the
    // last notice in it decides. Both begin with "*** " and are as long; the
    // tail keeps one cut between two reads (it is too short to hold a whole
    // one, so none counts twice).
    scan_.assign(notice_tail_);
    scan_.append(reinterpret_cast<const char*>(p), n);
    for (std::size_t at = 0; (at = scan_.find("*** ", at)) != std::string::npos; ++at) {
        if (scan_.compare(at, kConnectNotice.size(), kConnectNotice) == 0)
            link_up_ = true;
        else if (scan_.compare(at, kDisconnectNotice.size(), kDisconnectNotice) == 0)
            link_up_ = false;
    }
    const std::size_t keep = std::min(scan_.size(), kConnectNotice.size() - 1);
    notice_tail_.assign(scan_, scan_.size() - keep, keep);
}

bool FdLine::flush() {
    while (!out_.empty()) {
        ssize_t r = is_socket_ ? ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL)
                               : ::write(fd_, out_.data(), out_.size());
        if (r > 0) {
            out_.erase(out_.begin(), out_.begin() + r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        out_.clear();
        far_end_closed();
        return false;
    }
    return true;
}

void FdLine::send_raw(const std::uint8_t* p, std::size_t n) {
    if (closed_ || fd_ < 0 || out_.size() + n > kRepliesMax) return;
    out_.insert(out_.end(), p, p + n);  // goes after the read that asked for it
}

std::size_t FdLine::write_some(const std::uint8_t* p, std::size_t n) {
    if (closed_ || fd_ < 0) return 0;
    flush();
    std::size_t k = 0;
    while (k < n && out_.size() < kOutMax) encode_out(p[k++]);
    flush();  // what does not go now goes at the next write or wait
    return closed_ ? 0 : k;
}

bool FdLine::write_byte(std::uint8_t b) { return write_some(&b, 1) == 1; }

bool FdLine::tx_busy() {
    if (closed_ || fd_ < 0) return false;
    if (!flush()) return !closed_;
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0) return queued > 0;
    return false;
}

bool FdLine::peer_gone() {
    if (closed_) return true;
    pollfd p{fd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP))) {
        // The data before the close is still read; the line is down already.
        return true;
    }
    return false;
}

unsigned FdLine::modem_status() {
    if (peer_gone()) return 0;
    bool cd = !cd_from_notices_ || link_up_;
    return (cd ? kModemCd : 0) | kModemCts | kModemDsr;
}

void FdLine::hang_up() {
    if (closed_) return;
    closed_ = true;
    far_closed_ = false;
    close_fd();
}

bool FdLine::reconnect() {
    if (!closed_ && fd_ >= 0) return true;
    close_fd();
    far_closed_ = false;
    notice_pos_ = 0;
    error_ = {};
    if (!connect_line(&error_)) return false;
    closed_ = false;
    return true;
}

namespace {

speed_t speed_code(unsigned bps) {
    switch (bps) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 150:
            return B150;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B9600;
    }
}

class TtyLine : public FdLine {
  public:
    explicit TtyLine(std::string path) : path_(std::move(path)) {}

    bool connect_line(LineError* error) override {
        fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            error->fault = line_fault_of(errno);
            error->words = std::strerror(errno);
            return false;
        }
        int bits = 0;
        modem_ = ::ioctl(fd_, TIOCMGET, &bits) == 0;  // a pty has none
        apply();
        return true;
    }

    void set_params(const SerialParams& p) override {
        params_ = p;
        apply();
    }

    void set_modem(bool dtr, bool rts) override {
        if (!modem_ || fd_ < 0) return;
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) return;
        bits = dtr ? (bits | TIOCM_DTR) : (bits & ~TIOCM_DTR);
        bits = rts ? (bits | TIOCM_RTS) : (bits & ~TIOCM_RTS);
        ::ioctl(fd_, TIOCMSET, &bits);
    }

    unsigned modem_status() override {
        if (!modem_) return FdLine::modem_status();
        if (closed_ || fd_ < 0) return 0;
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
        unsigned s = 0;
        if (bits & TIOCM_CAR) s |= kModemCd;
        if (bits & TIOCM_CTS) s |= kModemCts;
        if (bits & TIOCM_DSR) s |= kModemDsr;
        if (bits & TIOCM_RNG) s |= kModemCi;
        return s;
    }

    bool has_modem_lines() const override { return modem_; }
    // A tty stays open whatever RTS does.
    void hang_up() override {}
    bool reconnect() override { return fd_ >= 0 ? !closed_ : FdLine::reconnect(); }

  private:
    void apply() {
        if (fd_ < 0) return;
        termios t{};
        if (::tcgetattr(fd_, &t) != 0) return;
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed_code(params_.speed));
        ::cfsetospeed(&t, speed_code(params_.speed));
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        static constexpr tcflag_t kSize[] = {CS5, CS6, CS7, CS8};
        int bits = (params_.data_bits >= 5 && params_.data_bits <= 8) ? params_.data_bits : 8;
        t.c_cflag |= kSize[bits - 5] | CREAD | CLOCAL;
        if (params_.parity != 0) t.c_cflag |= PARENB;
        if (params_.parity == 1) t.c_cflag |= PARODD;
        if (params_.stop != 0) t.c_cflag |= CSTOPB;  // 1.5 is 2 on a PC UART
        if (params_.hard_flow && modem_) t.c_cflag |= CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        // XON/XOFF stay in the stream: the driver takes them itself.
        // VMIN 1: with O_NONBLOCK an empty line reads EAGAIN and only a
        // hang-up reads 0.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(fd_, TCSANOW, &t);
    }

    std::string path_;
    SerialParams params_;
    bool modem_ = false;
};

}  // namespace
}  // namespace linux_serial

LineFault line_fault_of(int system_error) {
    switch (system_error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return LineFault::kNoDevice;
        case EACCES:
        case EPERM:
            return LineFault::kPermission;
        case EBUSY:
            return LineFault::kBusy;
        case ECONNREFUSED:
            return LineFault::kRefused;
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            return LineFault::kUnreachable;
        case ETIMEDOUT:
            return LineFault::kTimedOut;
        default:
            return LineFault::kOther;
    }
}

std::unique_ptr<SerialLine> serial_open(const std::string& device, LineError* error, bool connect) {
    std::unique_ptr<linux_serial::FdLine> line;
    bool is_tty = false;
    if (device.rfind("tcp:", 0) == 0) {
        std::string rest = device.substr(4);
        std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
            *error = {LineFault::kBadName, -1, 0, "tcp:HOST:PORT expected"};
            return nullptr;
        }
        line = linux_serial::tcp_line_make(rest.substr(0, colon), rest.substr(colon + 1));
    } else if (device.rfind("exec:", 0) == 0) {
        line = linux_serial::exec_line_make(device.substr(5));
    } else {
        line = std::make_unique<linux_serial::TtyLine>(device);
        is_tty = true;
    }
    if ((connect || is_tty) && !line->reconnect()) {
        *error = line->last_error();
        return nullptr;
    }
    return line;
}

}  // namespace zabu::platform
