// Throughput of the receive path as the program reads it, and the cost of
// an idle wait.
//   BM_PtyLineRead/RING, BM_TcpLineRead/RING: 10 MB of text lines from a peer
//   thread through a pty / TCP, read with line_read (the reader every session
//   uses) from a port with a RING-byte ring and hardware flow on; in the same
//   run the same stream is read with a plain read() loop. Every line is
//   checked. Counters: reader_MBps, plain_MBps, and x_plain (reader / plain).
//   BM_CloseThreeSilentExecPorts: ports_close_all on three exec: lines whose
//   programs never end by themselves (each gets its grace time and is ended).
//   BM_IdleLineWait: a 30 s timed line read on a silent line; cpu_pct is the
//   process CPU time over the wall time.
#include <benchmark/benchmark.h>

#include <thread>

#include "frame/report.h"
#include "link/line_read.h"
#include "link/testing/line_stream.h"
#include "link/testing/recording_view.h"
#include "link/tnc.h"
#include "platform/linux/system.h"
#include "platform/no_keyboard.h"

namespace zabu::link {
namespace {

using testing::LineCheck;
using testing::LineText;
using testing::QuietSink;
using testing::seconds_since;

struct Program {
    platform::SystemClock clock;
    platform::NoKeyboard keyboard;
    platform::InputHub hub{clock, keyboard};
    config::Config cfg;
    LinkSession session;
    testing::RecordingView view;
    std::unique_ptr<Ports> ports;
    explicit Program(PortSettings settings) {
        ports = std::make_unique<Ports>(hub, cfg, std::move(settings), session, view);
        ports->ports_open_all();
    }
};

// Reads every line of the text from port 0; the bytes lost or wrong.
std::size_t read_lines(Ports& ports, const LineText& t) {
    LineCheck check(t);
    std::string line;
    while (!check.done()) {
        int r = line_read(ports, 0, line, 1024, true);
        if (r < 0) break;
        if (r == 0 && line.empty() && ports.line_drained(0)) break;
        check.take(line);
    }
    return check.lost();
}

struct Figures {
    double reader_s = 0, plain_s = 0;
    std::size_t lost = 0;
};

void finish(benchmark::State& state, const LineText& t, const Figures& f) {
    double n = static_cast<double>(state.iterations());
    double mb = static_cast<double>(t.total()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.total()));
    state.counters["reader_MBps"] = mb * n / f.reader_s;
    state.counters["plain_MBps"] = mb * n / f.plain_s;
    state.counters["x_plain"] = f.plain_s / f.reader_s;
    state.counters["lost"] = static_cast<double>(f.lost);
    if (f.lost) state.SkipWithError("bytes lost or wrong");
}

void BM_PtyLineRead(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    LineText t;
    Figures f;
    for (auto _ : state) {
        f.plain_s += testing::plain_run(t, false, f.lost);
        testing::Stream s = testing::pty_stream(false);
        Program prog(testing::serial_ports({s.device}, static_cast<unsigned>(state.range(0))));
        auto t0 = std::chrono::steady_clock::now();
        std::thread peer([&] { testing::line_text_send(t, s.peer); });
        f.lost += read_lines(*prog.ports, t);
        double secs = seconds_since(t0);
        f.reader_s += secs;
        state.SetIterationTime(secs);
        peer.join();
    }
    frame::report_sink_set(nullptr);
    finish(state, t, f);
}
BENCHMARK(BM_PtyLineRead)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TcpLineRead(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    LineText t;
    Figures f;
    for (auto _ : state) {
        f.plain_s += testing::plain_run(t, true, f.lost);
        testing::TcpListener l;
        Program prog(testing::serial_ports({l.device()}, static_cast<unsigned>(state.range(0))));
        int peer = ::accept(l.fd, nullptr, nullptr);
        auto t0 = std::chrono::steady_clock::now();
        std::thread th([&] { testing::line_text_send(t, peer); });
        f.lost += read_lines(*prog.ports, t);
        double secs = seconds_since(t0);
        f.reader_s += secs;
        state.SetIterationTime(secs);
        th.join();
        ::close(peer);
    }
    frame::report_sink_set(nullptr);
    finish(state, t, f);
}
BENCHMARK(BM_TcpLineRead)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CloseThreeSilentExecPorts(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string silent = "exec:exec sleep 60";
        Program prog(testing::serial_ports({silent, silent, silent}));
        state.ResumeTiming();
        prog.ports->ports_close_all();
    }
    frame::report_sink_set(nullptr);
}
BENCHMARK(BM_CloseThreeSilentExecPorts)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_IdleLineWait(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    const int seconds = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        testing::Stream s = testing::pty_stream(false);
        Program prog(testing::serial_ports({s.device}));
        double c0 = testing::cpu_seconds();
        auto w0 = prog.clock.monotonic_us();
        std::string line;
        line_read_timed(*prog.ports, 0, line, seconds);
        cpu += testing::cpu_seconds() - c0;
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
