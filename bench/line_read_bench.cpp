// The line reader as the program runs it: 10 MB of text lines through a pty
// or loopback TCP, read with line_read and shown in the communication window
// with the echo on, against a plain read() loop over the same stream in the
// same run.
//   BM_LineReadHeadless/LINE/ECHO: a timer run's set-up: no keyboard, the
//     headless communication window. ECHO 1 is a timer run's echo: its lines
//     to an error stream buffered as the program's (one that counts them)
//     and as "COM" lines to a ZABU.LOG in a scratch directory, whose text
//     bytes are counted after each run; ECHO 0 the echo off.
//   BM_LineReadTerminal/LINE: an operator's: the terminal on a pty (its
//     screen drained by a thread) as keyboard and screen, the toolkit's main
//     window as the communication window.
//   BM_LineReadTerminalAt38400: the terminal's set-up on a pty that carries
//     3840 bytes a second (a 38,400 bit/s line, sent in pieces every 20 ms):
//     cpu_pct is the reading thread's CPU time over the time on the line.
//   LINE 0 is a pty, 1 TCP. Every line is checked and every received text
//   byte must reach the window (shown_bytes). Counters: reader_MBps,
//   plain_MBps, x_plain (reader / plain), cpu_pct of the reader's run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <thread>

#include "frame/report.h"
#include "frame/system_log.h"
#include "link/line_read.h"
#include "link/testing/line_stream.h"
#include "link/tnc.h"
#include "platform/buzzer.h"
#include "platform/linux/system.h"
#include "platform/linux/terminal_pty.h"
#include "platform/no_keyboard.h"
#include "platform/testing/temp_dir.h"
#include "ui/toolkit/comm_window.h"
#include "ui/toolkit/toolkit.h"

namespace zabu {
namespace {

using link::testing::LineCheck;
using link::testing::LineText;
using link::testing::QuietSink;
using link::testing::seconds_since;

// Passes everything on and counts the text bytes shown.
struct CountingView : link::CommView {
    explicit CountingView(link::CommView& v) : inner(v) {}
    void show(int attr, std::string_view text) override {
        shown += text.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        inner.show(attr, text);
    }
    void debug_window(std::string_view text) override { inner.debug_window(text); }
    link::CommView& inner;
    std::size_t shown = 0;
};

// A far end and the device the port opens for it.
struct Far {
    link::testing::Stream pty;
    std::unique_ptr<link::testing::TcpListener> tcp;
    int peer = -1;
    std::string device;
    explicit Far(bool use_tcp) {
        if (use_tcp) {
            tcp = std::make_unique<link::testing::TcpListener>();
            device = tcp->device();
        } else {
            pty = link::testing::pty_stream(false);
            device = pty.device;
            peer = pty.peer;
        }
    }
    // After the port has opened its line.
    void accept() {
        if (tcp) peer = ::accept(tcp->fd, nullptr, nullptr);
    }
    ~Far() {
        if (tcp && peer >= 0) ::close(peer);
    }
};

// The terminal on a pty whose screen output a thread reads away as it comes.
struct DrainedPty {
    platform::testing::PtyTerminal pty;
    int screen = -1;
    std::thread drain;
    bool open(platform::Clock& clock) {
        if (!pty.open(clock)) return false;
        screen = ::dup(pty.master);
        ::fcntl(screen, F_SETFL, ::fcntl(screen, F_GETFL) & ~O_NONBLOCK);
        drain = std::thread([fd = screen] {
            char buf[8192];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
        });
        return true;
    }
    ~DrainedPty() {
        pty.close();  // the drain ends with the slave side
        if (drain.joinable()) drain.join();
        if (screen >= 0) ::close(screen);
    }
};

// An operator's screen: the toolkit's main window on the drained pty as the
// communication window, the terminal as keyboard.
struct TerminalStation {
    platform::InputHub hub;
    platform::SilentBuzzer buzzer;
    ui::Toolkit tk;
    ui::TerminalCommWindow comm;
    TerminalStation(platform::Clock& clock, platform::Terminal& term)
        : hub(clock, term), tk(term, hub, buzzer), comm(tk) {
        tk.fkey_labels(ui::kLabelsBusy);
        tk.main_window_open("ZABU");
    }
};

struct Figures {
    double reader_s = 0, plain_s = 0, cpu_s = 0;
    std::size_t lost = 0, shown = 0;
};

// A timer run's report sink: its events to a real ZABU.LOG.
class LogSink : public frame::ReportSink {
  public:
    LogSink(const std::string& path, platform::Clock& clock) : log_(path, clock, files_) {}
    void log(std::string_view category, unsigned mask, std::string_view text) override {
        log_.write(category, mask, text);
    }
    void log_held(std::string_view category, unsigned mask, std::string_view text) override {
        log_.write_held(category, mask, text);
    }
    void log_release() override { log_.release(); }
    void notice(int, int, std::string_view) override {}
    void startup(int, std::string_view) override {}

  private:
    platform::LinuxFileSystem files_;
    frame::SystemLog log_;
};

// The text bytes of the "COM" lines in a ZABU.LOG.
std::size_t com_text_bytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    const std::string head = "YYMMDD/HHMM COM: ";
    std::size_t bytes = 0;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string_view l(buf);
        if (l.size() >= head.size() + 2 && l.substr(11, 6) == " COM: ")
            bytes += l.size() - head.size() - 2;
    }
    std::fclose(f);
    return bytes;
}

// An error stream that counts the lines written to it.
struct LineCountingStream {
    std::size_t lines = 0;
    std::FILE* file;
    LineCountingStream() {
        cookie_io_functions_t io{};
        io.write = [](void* self, const char* buf, std::size_t n) -> ssize_t {
            static_cast<LineCountingStream*>(self)->lines +=
                static_cast<std::size_t>(std::count(buf, buf + n, '\n'));
            return static_cast<ssize_t>(n);
        };
        file = fopencookie(this, "w", io);
        // The program's error stream: fully buffered.
        std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    }
    ~LineCountingStream() { std::fclose(file); }
};

// One run of the line reader on port 0 of a station built on hub and view;
// with counted, what the view is shown counts towards shown_bytes.
void reader_run(const LineText& t, bool use_tcp, platform::InputHub& hub, link::CommView& view,
                Figures& f, benchmark::State& state, bool echo = true, bool counted = true) {
    config::Config cfg;
    link::LinkSession session;
    CountingView counting(view);
    Far far(use_tcp);
    link::Ports ports(hub, cfg, link::testing::serial_ports({far.device}), session,
                      counted ? static_cast<link::CommView&>(counting) : view);
    ports.ports_open_all();
    ports.set_echo(echo);
    far.accept();
    LineCheck check(t);
    std::string line;
    auto t0 = std::chrono::steady_clock::now();
    double c0 = link::testing::cpu_seconds();
    std::thread th([&] { link::testing::line_text_send(t, far.peer); });
    while (!check.done()) {
        int r = link::line_read(ports, 0, line, 1024, true);
        if (r < 0) break;
        check.take(line);
    }
    double secs = seconds_since(t0);
    f.cpu_s += link::testing::cpu_seconds() - c0;
    th.join();
    f.reader_s += secs;
    f.lost += check.lost();
    if (counted) f.shown += echo ? counting.shown : t.text_bytes();
    state.SetIterationTime(secs);
}

void finish(benchmark::State& state, const LineText& t, const Figures& f) {
    double n = static_cast<double>(state.iterations());
    double mb = static_cast<double>(t.total()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.total()));
    state.counters["reader_MBps"] = mb * n / f.reader_s;
    state.counters["plain_MBps"] = mb * n / f.plain_s;
    state.counters["x_plain"] = f.plain_s / f.reader_s;
    state.counters["cpu_pct"] = 100.0 * f.cpu_s / f.reader_s;
    state.counters["lost"] = static_cast<double>(f.lost);
    state.counters["shown_bytes"] = static_cast<double>(f.shown) / n;
    if (f.lost) state.SkipWithError("bytes lost or wrong");
    if (f.shown != static_cast<std::size_t>(n) * t.text_bytes())
        state.SkipWithError("the window did not get every byte");
}

void BM_LineReadHeadless(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    const bool use_tcp = state.range(0) == 1;
    const bool echo = state.range(1) == 1;
    LineText t;
    Figures f;
    testing::TempDir dir;
    const std::string log_path = dir.file("ZABU.LOG");
    bool every_line = true;
    for (auto _ : state) {
        f.plain_s += link::testing::plain_run(t, use_tcp, f.lost);
        platform::SystemClock clock;
        platform::NoKeyboard keyboard;
        platform::InputHub hub(clock, keyboard);
        LineCountingStream err;
        {
            LogSink log(log_path, clock);
            frame::report_sink_set(&log);
            ui::HeadlessCommWindow comm(hub, err.file);
            // What reached the log is counted after the run, not in it.
            reader_run(t, use_tcp, hub, comm, f, state, echo, false);
            frame::report_sink_set(&quiet);
        }
        std::fflush(err.file);
        f.shown += echo ? com_text_bytes(log_path) : t.text_bytes();
        if (echo && err.lines != t.lines.size() * t.repeats) every_line = false;
        std::remove(log_path.c_str());
    }
    frame::report_sink_set(nullptr);
    finish(state, t, f);
    if (!every_line) state.SkipWithError("the error stream did not get every line");
}
BENCHMARK(BM_LineReadHeadless)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"line", "echo"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_LineReadTerminal(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const bool use_tcp = state.range(0) == 1;
    LineText t;
    Figures f;
    for (auto _ : state) {
        f.plain_s += link::testing::plain_run(t, use_tcp, f.lost);
        platform::SystemClock clock;
        DrainedPty screen;
        if (!screen.open(clock)) {
            state.SkipWithError("no pty terminal");
            break;
        }
        {
            TerminalStation station(clock, *screen.pty.term);
            reader_run(t, use_tcp, station.hub, station.comm, f, state);
        }
    }
    frame::report_sink_set(nullptr);
    finish(state, t, f);
}
BENCHMARK(BM_LineReadTerminal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

double thread_cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_LineReadTerminalAt38400(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    LineText t(1);  // one block of lines, about 60 KB: some 16 s on the line
    constexpr std::size_t kPiece = 3840 / 50;
    double cpu = 0, secs = 0;
    std::size_t lost = 0;
    for (auto _ : state) {
        platform::SystemClock clock;
        DrainedPty screen;
        if (!screen.open(clock)) {
            state.SkipWithError("no pty terminal");
            break;
        }
        {
            TerminalStation station(clock, *screen.pty.term);
            platform::InputHub& hub = station.hub;
            config::Config cfg;
            link::LinkSession session;
            Far far(false);
            link::Ports ports(hub, cfg, link::testing::serial_ports({far.device}), session,
                              station.comm);
            ports.ports_open_all();
            ports.set_echo(true);
            std::thread sender([&] {
                auto next = std::chrono::steady_clock::now();
                for (std::size_t off = 0; off < t.block.size(); off += kPiece) {
                    std::size_t n = std::min(kPiece, t.block.size() - off);
                    if (::write(far.peer, t.block.data() + off, n) != static_cast<ssize_t>(n))
                        break;
                    next += std::chrono::milliseconds(20);
                    std::this_thread::sleep_until(next);
                }
            });
            LineCheck check(t);
            std::string line;
            auto t0 = std::chrono::steady_clock::now();
            double c0 = thread_cpu_seconds();
            while (!check.done()) {
                if (link::line_read(ports, 0, line, 1024, true) < 0) break;
                check.take(line);
            }
            cpu += thread_cpu_seconds() - c0;
            secs += seconds_since(t0);
            lost += check.lost();
            sender.join();
        }
    }
    frame::report_sink_set(nullptr);
    state.counters["cpu_pct"] = 100.0 * cpu / secs;
    state.counters["line_s"] = secs / static_cast<double>(state.iterations());
    state.counters["lost"] = static_cast<double>(lost);
    if (lost) state.SkipWithError("bytes lost or wrong");
}
BENCHMARK(BM_LineReadTerminalAt38400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace zabu

BENCHMARK_MAIN();
