// One automatic selection as an access run makes it: ZABU.LST of 1000 list
// lines read from its file, classified by 50 rules of four patterns each,
// appended to ZABU.PML, ZABU.OML and ZABU.BML, each line shown coloured in
// the communication window.
//   BM_Selection/0: no view; /1: the terminal's main window on a pty (its
//   screen drained by a thread), with the wait that follows drawing it.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench/selection_rules.h"
#include "common/text.h"
#include "frame/report.h"
#include "homebbs/bbs_table.h"
#include "homebbs/selection.h"
#include "link/testing/line_stream.h"
#include "platform/linux/system.h"
#include "platform/linux/terminal_pty.h"
#include "platform/no_keyboard.h"
#include "ui/toolkit/comm_window.h"
#include "ui/toolkit/toolkit.h"

namespace zabu {
namespace {

using namespace homebbs;
using link::testing::QuietSink;

// The access run's view of the selection: each line into the window.
class CommLines : public LineView {
  public:
    explicit CommLines(ui::CommWindow& comm) : comm_(comm) {}
    void show(int attr, std::string_view line) override {
        comm_.show(attr, std::string(line) + "\n");
    }

  private:
    ui::CommWindow& comm_;
};

void BM_Selection(benchmark::State& state) {
    QuietSink quiet;
    frame::report_sink_set(&quiet);
    std::setlocale(LC_CTYPE, "C.UTF-8");
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("zabu-selection-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    config::Config cfg;
    cfg.system_dir = cfg.temp_dir = cfg.folder_dir = dir.string() + "/";
    platform::LinuxFileSystem disk;
    ListPaths paths(cfg, disk);
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(string_printf("%-5d %s%-3.3s%5d %-6.6s %-6.6s %-6.6s %s %s", 101 + i, "B",
                                      "$", 1000 + i, i % 7 ? "ALL" : "QQ0AAA", "QQ1ABC", "JPN",
                                      "1222/0143", "Club meeting notes and results"));
    list_replace(disk, paths.lst, lines);
    const std::vector<SelectionRule> rules = selection_rules_50();

    platform::SystemClock clock;
    platform::testing::PtyTerminal pty;
    std::thread drain;
    int screen = -1;
    const bool on_terminal = state.range(0) == 1;
    if (on_terminal) {
        if (!pty.open(clock)) {
            state.SkipWithError("no pty terminal");
            return;
        }
        screen = ::dup(pty.master);
        ::fcntl(screen, F_SETFL, ::fcntl(screen, F_GETFL) & ~O_NONBLOCK);
        drain = std::thread([screen] {
            char buf[8192];
            while (::read(screen, buf, sizeof buf) > 0) {
            }
        });
    }
    {
        platform::NoKeyboard no_keys;
        platform::Keyboard& keys = on_terminal ? static_cast<platform::Keyboard&>(*pty.term)
                                               : static_cast<platform::Keyboard&>(no_keys);
        platform::InputHub hub(clock, keys);
        platform::SilentBuzzer buzzer;
        std::unique_ptr<ui::Toolkit> tk;
        std::unique_ptr<ui::TerminalCommWindow> comm;
        std::unique_ptr<CommLines> view;
        if (on_terminal) {
            tk = std::make_unique<ui::Toolkit>(*pty.term, hub, buzzer);
            tk->main_window_open("ZABU");
            comm = std::make_unique<ui::TerminalCommWindow>(*tk);
            view = std::make_unique<CommLines>(*comm);
        }
        std::size_t selected = 0;
        for (auto _ : state) {
            state.PauseTiming();
            for (const std::string* f : {&paths.pml, &paths.oml, &paths.bml})
                std::remove(f->c_str());
            state.ResumeTiming();
            SelectResult r =
                select_messages(cfg, rules, paths, kBbsW0rli, ListFilter{}, view.get());
            selected += r.lines;
            // The wait after it draws what the last frame held back; the
            // draws inside the selection are timed, its idle wait is not.
            state.PauseTiming();
            hub.block_until(clock.monotonic_us() + platform::kFrameUs, {});
            state.ResumeTiming();
        }
        state.counters["lines"] =
            static_cast<double>(selected) / static_cast<double>(state.iterations());
    }
    if (on_terminal) {
        pty.close();
        drain.join();
        ::close(screen);
    }
    fs::remove_all(dir);
    frame::report_sink_set(nullptr);
}
BENCHMARK(BM_Selection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zabu

BENCHMARK_MAIN();
