// Throughput of the receive path and the cost of an idle wait.
//   BM_*IntoRing/RING/BYTEWISE: 10 MB from a peer thread through a pty / TCP
//   into the port ring with hardware flow on (RTS throttling), taken from the
//   ring in blocks (0) or byte by byte (1); every byte is checked. BM_*PlainRead: the same stream
//   read with a plain read() loop. BM_IdleLineWait: a 30 s timed line read on a silent line;
//   cpu_pct is the process CPU time over the wall time.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "frame/report.h"
#include "link/testing/recording_view.h"
#include "link/tnc.h"
#include "platform/linux/system.h"
#include "platform/no_keyboard.h"

namespace zabu::link {
namespace {

constexpr std::size_t kTotal = 10 * 1024 * 1024;

// No 0xFF (a telnet command on TCP), nothing that repeats at a ring size.
std::uint8_t pattern(std::size_t i) { return static_cast<std::uint8_t>((i * 31 + i / 4093) % 251); }

void peer_send(int fd) {
    std::vector<std::uint8_t> buf(4096);
    std::size_t sent = 0;
    while (sent < kTotal) {
        std::size_t n = std::min(buf.size(), kTotal - sent);
        for (std::size_t i = 0; i < n; ++i) buf[i] = pattern(sent + i);
        std::size_t off = 0;
        while (off < n) {
            ssize_t w = ::write(fd, buf.data() + off, n - off);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            off += static_cast<std::size_t>(w);
        }
        sent += n;
    }
}

struct Stream {
    int peer = -1;       // the far end, written by the peer thread
    std::string device;  // what the port opens
    int plain = -1;      // the near end for the plain read loop
    ~Stream() {
        if (peer >= 0) ::close(peer);
        if (plain >= 0) ::close(plain);
    }
};

Stream pty_stream(bool open_near) {
    Stream s;
    int slave = -1;
    char name[128];
    ::openpty(&s.peer, &slave, name, nullptr, nullptr);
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
};

struct Program {
    platform::SystemClock clock;
    platform::NoKeyboard keyboard;
    platform::InputHub hub{clock, keyboard};
    config::Config cfg;
    LinkSession session;
    testing::RecordingView view;
    std::unique_ptr<Ports> ports;
    explicit Program(const std::string& device, unsigned ring) {
        PortSettings s;
        s.ports[0].in_use = true;
        s.ports[0].tnc = kTncSerial;
        s.ports[0].dcd = 0;
        s.ports[0].buf_size = static_cast<std::uint16_t>(ring);
        s.ports[0].device = device;
        ports = std::make_unique<Ports>(hub, cfg, s, session, view);
        ports->ports_open_all();
    }
};

class QuietSink : public frame::ReportSink {
  public:
    void log(std::string_view, unsigned, std::string_view) override {}
    void notice(int, int, std::string_view) override {}
    void startup(int, std::string_view) override {}
};

// Reads kTotal bytes from port 0; the number of wrong or missing bytes.
std::size_t drain_ring(Program& prog, bool bytewise) {
    std::vector<std::uint8_t> buf(4096);
    std::size_t got = 0, bad = 0;
    while (got < kTotal) {
        int n = 0;
        if (bytewise) {
            int b = prog.ports->port_read_char(0);
            if (b >= 0) {
                buf[0] = static_cast<std::uint8_t>(b);
                n = 1;
            }
        } else {
            n = prog.ports->port_read(0, buf.data(), buf.size());
        }
        if (n <= 0) {
            if (prog.ports->line_drained(0)) break;
            prog.ports->wait_input(prog.clock.monotonic_us() + 1'000'000);
            continue;
        }
        for (int i = 0; i < n; ++i)
            if (buf[i] != pattern(got++)) ++bad;
    }
    return bad + (kTotal - got);
}

std::size_t drain_plain(int fd) {
    std::vector<std::uint8_t> buf(4096);
    std::size_t got = 0, bad = 0;
    while (got < kTotal) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) continue;
            break;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] != pattern(got++)) ++bad;
    }
    return bad + (kTotal - got);
}

void finish(benchmark::State& state, std::size_t lost) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
    state.counters["lost"] = static_cast<double>(lost);
    if (lost) state.SkipWithError("bytes lost or wrong");
}

void BM_PtyIntoRing(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    std::size_t lost = 0;
    for (auto _ : state) {
        Stream s = pty_stream(false);
        Program prog(s.device, static_cast<unsigned>(state.range(0)));
        std::thread peer(peer_send, s.peer);
        lost += drain_ring(prog, state.range(1));
        peer.join();
    }
    frame::report_sink_set(nullptr);
    finish(state, lost);
}
BENCHMARK(BM_PtyIntoRing)
    ->ArgsProduct({{1024, 16384}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PtyPlainRead(benchmark::State& state) {
    std::size_t lost = 0;
    for (auto _ : state) {
        Stream s = pty_stream(true);
        std::thread peer(peer_send, s.peer);
        lost += drain_plain(s.plain);
        peer.join();
    }
    finish(state, lost);
}
BENCHMARK(BM_PtyPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TcpIntoRing(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    std::size_t lost = 0;
    for (auto _ : state) {
        TcpListener l;
        Program prog("tcp:127.0.0.1:" + std::to_string(l.port),
                     static_cast<unsigned>(state.range(0)));
        int peer = ::accept(l.fd, nullptr, nullptr);
        std::thread t(peer_send, peer);
        lost += drain_ring(prog, state.range(1));
        t.join();
        ::close(peer);
    }
    frame::report_sink_set(nullptr);
    finish(state, lost);
}
BENCHMARK(BM_TcpIntoRing)
    ->ArgsProduct({{1024, 16384}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TcpPlainRead(benchmark::State& state) {
    std::size_t lost = 0;
    for (auto _ : state) {
        TcpListener l;
        int near = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(l.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(near, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int peer = ::accept(l.fd, nullptr, nullptr);
        std::thread t(peer_send, peer);
        lost += drain_plain(near);
        t.join();
        ::close(peer);
        ::close(near);
    }
    finish(state, lost);
}
BENCHMARK(BM_TcpPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdleLineWait(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    const int seconds = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        Stream s = pty_stream(false);
        Program prog(s.device, 1024);
        double c0 = cpu_seconds();
        auto w0 = prog.clock.monotonic_us();
        std::string line;
        line_read_timed(*prog.ports, 0, line, seconds);
        cpu += cpu_seconds() - c0;
        wall += static_cast<double>(prog.clock.monotonic_us() - w0) / 1e6;
    }
    frame::report_sink_set(nullptr);
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["wall_s"] = wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleLineWait)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace zabu::link

BENCHMARK_MAIN();
