// The standby loop on the real clock and real lines: three ports open (child
// processes reading FIFOs, the exec: line of the station), nothing happening
// for 30 s, then lines arriving at random moments.
//   cpu_percent   CPU time of the whole process over the idle 30 s
//   seen_ms_max   from a line written to a FIFO to the loop acting on it
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "app/program.h"
#include "app/stand_ins.h"
#include "frame/testing/test_support.h"
#include "platform/headless_screen.h"
#include "platform/linux/system.h"
#include "platform/no_keyboard.h"
#include "session/station.h"
#include "standby/standby_loop.h"
#include "standby/station_message.h"

namespace zabu {
namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Notes when a chat line reached the station.
struct SeenTunes : session::TunePlayer {
    std::atomic<std::int64_t> seen_ns{0};
    void tune_play(session::Station&, std::string_view) override {
        seen_ns = Clock::now().time_since_epoch().count();
    }
    void alert_play(session::Station&) override {}
    void speak(session::Station&, std::string_view) override {}
};

// Every port a TNC2 line whose child reads a FIFO; fifo_fd gets the FIFOs
// open for writing (the children block until they are).
void fifo_ports_open(testing::TempDir& dir, session::Station& st,
                     int (&fifo_fd)[link::kPortCount]) {
    link::PortSettings settings;
    for (int port = 0; port < link::kPortCount; ++port) {
        std::string fifo = dir.file(std::string("line") + link::port_letter(port));
        ::mkfifo(fifo.c_str(), 0600);
        settings.ports[port].in_use = true;
        settings.ports[port].tnc = link::kTncTnc2;
        settings.ports[port].device = "exec:exec cat " + fifo;
    }
    st.ports.ports_configure(settings, link::default_line_opener());
    st.ports.ports_open_all();
    for (int port = 0; port < link::kPortCount; ++port)
        fifo_fd[port] =
            ::open(dir.file(std::string("line") + link::port_letter(port)).c_str(), O_WRONLY);
}

constexpr int kWakes = 20;

struct Figures {
    double cpu = 0, seen_max = 0, seen_sum = 0;
};

// The driver beside the loop: idle_s of nothing, then a chat line on the
// FIFOs now and then, each timed until the loop acted on it; then SIGTERM
// ends the loop.
void idle_then_wake(int idle_s, SeenTunes& tunes, const int (&fifo_fd)[link::kPortCount],
                    Figures& out) {
    // The entry set takes about a second; then nothing for idle_s.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double c0 = cpu_seconds();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idle_s));
    out.cpu =
        (cpu_seconds() - c0) / std::chrono::duration<double>(Clock::now() - t0).count() * 100.0;
    std::mt19937 rng(5);
    for (int i = 0; i < kWakes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + rng() % 900));
        std::string line = "#ZABU-MSGPSEQQ1ABCQQ0AAA" + standby::sequence_encode(i) + "hi\r";
        tunes.seen_ns = 0;
        auto sent = Clock::now();
        if (::write(fifo_fd[i % link::kPortCount], line.data(), line.size()) < 0) break;
        while (tunes.seen_ns == 0 && Clock::now() - sent < std::chrono::seconds(2))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        double ms = (static_cast<double>(tunes.seen_ns) -
                     static_cast<double>(sent.time_since_epoch().count())) /
                    1e6;
        out.seen_max = std::max(out.seen_max, ms);
        out.seen_sum += ms;
    }
    ::kill(::getpid(), SIGTERM);
}

void BM_StandbyIdleAndWake(benchmark::State& state) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    platform::SystemClock clock;
    platform::SystemProcessRunner processes;
    platform::HeadlessScreen screen;
    platform::NoKeyboard keys;
    platform::SilentBuzzer buzzer;
    platform::LinuxFileSystem files;
    platform::Platform p{clock, processes, screen, keys, buzzer, files};
    platform::InputHub hub(clock, keys);
    session::Station st(p, hub);
    testing::RecordingSink sink;
    dir.write("ZABU.CFG", "[forward-identification]\r\n");
    st.config.path = "ZABU.CFG";
    st.config.mycall = "QQ0AAA";
    st.config.screen_saver_interval = 5;
    st.env.env_open();
    int fifo_fd[link::kPortCount];
    fifo_ports_open(dir, st, fifo_fd);
    SeenTunes tunes;
    st.handoffs.tunes = &tunes;
    standby::StationMessages messages(st);
    messages.table_create(20);
    st.handoffs.messages = &messages;
    app::NoAccess no_access;
    standby::Standby loop(messages, no_access);
    app::quit_signals_watch(st);

    const int idle_s = static_cast<int>(state.range(0));
    Figures figures;
    for (auto _ : state) {
        std::thread driver([&] { idle_then_wake(idle_s, tunes, fifo_fd, figures); });
        loop.standby_run(st);
        driver.join();
    }
    state.counters["cpu_percent"] = figures.cpu;
    state.counters["seen_ms_max"] = figures.seen_max;
    state.counters["seen_ms_mean"] = figures.seen_sum / kWakes;
    for (int fd : fifo_fd) ::close(fd);
    st.ports.ports_close_all();
}
BENCHMARK(BM_StandbyIdleAndWake)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zabu
