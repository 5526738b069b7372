// For benchmarks: a far end that sends 10 MB of text lines (CR LF, as a BBS
// sends them) through a pty or a loopback TCP stream, the checks that every
// byte arrived in order, and a plain read() loop to compare with.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/report.h"
#include "link/port.h"

namespace zabu::link::testing {

// 10 MB, or LINE_MB megabytes when that is set (a slow reader's figures).
inline std::size_t line_text_total() {
    const char* mb = std::getenv("LINE_MB");
    return static_cast<std::size_t>(mb ? std::atof(mb) * 1024 * 1024 : 10 * 1024 * 1024);
}

// One block of lines, sent again and again. Lines of 20 to 79 bytes, ASCII
// with some Shift-JIS pairs (never 0xFF, a telnet command on TCP).
struct LineText {
    std::string block;               // as sent, with CR LF
    std::vector<std::string> lines;  // as the reader gives them
    std::size_t repeats = 0;
    std::size_t total() const { return block.size() * repeats; }

    explicit LineText(std::size_t total_bytes = line_text_total()) {
        std::uint32_t seed = 11;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        while (block.size() < 60000) {
            std::string line;
            std::size_t len = 20 + next() % 60;
            while (line.size() < len) {
                if (next() % 16 == 0 && line.size() + 2 <= len) {
                    line += static_cast<char>(0x88 + next() % 8);  // a kanji's lead byte
                    line += static_cast<char>(0x40 + next() % 0x3F);
                } else {
                    line += static_cast<char>(0x20 + next() % 0x5F);
                }
            }
            lines.push_back(line);
            block += line + "\r\n";
        }
        repeats = (total_bytes + block.size() - 1) / block.size();
    }
    // The text bytes of all lines (what the reader stores).
    std::size_t text_bytes() const {
        std::size_t n = 0;
        for (const auto& l : lines) n += l.size();
        return n * repeats;
    }
};

// Writes the text to fd, then closes nothing (the caller owns fd).
inline void line_text_send(const LineText& t, int fd) {
    for (std::size_t r = 0; r < t.repeats; ++r) {
        std::size_t off = 0;
        while (off < t.block.size()) {
            ssize_t w = ::write(fd, t.block.data() + off, t.block.size() - off);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            if (w <= 0) return;
            off += static_cast<std::size_t>(w);
        }
    }
}

// Checks lines as a reader gives them: counts those that differ from what
// was sent and the text bytes they brought.
struct LineCheck {
    const LineText& t;
    std::size_t next = 0, bytes = 0, bad = 0;
    explicit LineCheck(const LineText& text) : t(text) {}
    void take(const std::string& line) {
        if (line != t.lines[next % t.lines.size()]) ++bad;
        bytes += line.size();
        ++next;
    }
    bool done() const { return next >= t.lines.size() * t.repeats; }
    // Bytes lost or wrong.
    std::size_t lost() const { return bad + (t.text_bytes() > bytes ? t.text_bytes() - bytes : 0); }
};

struct Stream {
    int peer = -1;       // the far end, written by the peer thread
    std::string device;  // what the port opens
    int plain = -1;      // the near end for the plain read loop
    Stream() = default;
    Stream(Stream&& o) noexcept : peer(o.peer), device(std::move(o.device)), plain(o.plain) {
        o.peer = o.plain = -1;
    }
    Stream& operator=(Stream&& o) noexcept {
        std::swap(peer, o.peer);
        std::swap(plain, o.plain);
        device = std::move(o.device);
        return *this;
    }
    ~Stream() {
        if (peer >= 0) ::close(peer);
        if (plain >= 0) ::close(plain);
    }
};

inline Stream pty_stream(bool open_near) {
    Stream s;
    int slave = -1;
    char name[128];
    if (::openpty(&s.peer, &slave, name, nullptr, nullptr) != 0) return s;
    s.device = name;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    if (open_near)
        s.plain = slave;
    else
        ::close(slave);
    return s;
}

struct TcpListener {
    int fd;
    int port;
    TcpListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~TcpListener() { ::close(fd); }
    std::string device() const { return "tcp:127.0.0.1:" + std::to_string(port); }
    // A client of our own (for the plain loop).
    int connect_near() const {
        int near = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(near, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return near;
    }
};

// Reads total bytes with a plain read() loop; the bytes lost or wrong.
inline std::size_t plain_read(const LineText& t, int fd) {
    std::vector<char> buf(4096);
    std::size_t got = 0, bad = 0;
    const std::size_t total = t.total();
    while (got < total) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (buf[static_cast<std::size_t>(i)] != t.block[got++ % t.block.size()]) ++bad;
    }
    return bad + (total - got);
}

// A benchmark's report sink: nothing is kept.
class QuietSink : public frame::ReportSink {
  public:
    void log(std::string_view, unsigned, std::string_view) override {}
    void notice(int, int, std::string_view) override {}
    void startup(int, std::string_view) override {}
};

// Direct lines (SERIAL, link state from texts) on ports A, B, C in turn.
inline PortSettings serial_ports(const std::vector<std::string>& devices, unsigned ring = 1024) {
    PortSettings s;
    for (std::size_t p = 0; p < devices.size() && p < s.ports.size(); ++p) {
        PortRecord& r = s.ports[p];
        r.in_use = true;
        r.tnc = kTncSerial;
        r.dcd = 0;
        r.buf_size = static_cast<std::uint16_t>(ring);
        r.device = devices[p];
    }
    return s;
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The plain loop's seconds over the same kind of line.
inline double plain_run(const LineText& t, bool use_tcp, std::size_t& lost) {
    auto t0 = std::chrono::steady_clock::now();
    if (use_tcp) {
        TcpListener l;
        int near = l.connect_near();
        int peer = ::accept(l.fd, nullptr, nullptr);
        t0 = std::chrono::steady_clock::now();
        std::thread th([&] { line_text_send(t, peer); });
        lost += plain_read(t, near);
        double s = seconds_since(t0);
        th.join();
        ::close(peer);
        ::close(near);
        return s;
    }
    Stream s = pty_stream(true);
    std::thread th([&] { line_text_send(t, s.peer); });
    lost += plain_read(t, s.plain);
    double secs = seconds_since(t0);
    th.join();
    return secs;
}

}  // namespace zabu::link::testing
