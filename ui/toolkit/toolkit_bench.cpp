// What a full-screen redraw costs: the toolkit redrawing a stack of windows
// into the cell grid, and the terminal turning the whole grid into glyphs.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <thread>

#include "common/text.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/headless_screen.h"
#include "platform/linux/system.h"
#include "platform/linux/terminal.h"
#include "platform/linux/terminal_glyphs.h"
#include "platform/no_keyboard.h"
#include "ui/toolkit/toolkit.h"

namespace {

using namespace zabu;

struct Screenful {
    platform::HeadlessScreen screen;
    platform::FakeClock clock;
    platform::NoKeyboard keys;
    platform::SilentBuzzer buzzer;
    platform::InputHub hub{clock, keys};
    ui::Toolkit tk{screen, hub, buzzer};

    Screenful() {
        tk.fkey_labels(ui::kLabelsList);
        int main = tk.main_window_open("ZABU Version 9.17 R10235 (Jan  6 1997)");
        const std::string line =
            sj("  123 QQ1XYZ  QQ2BBS  06/05 21:04 日本語の件名とｶﾀｶﾅの行です 0123456789\n");
        for (int i = 0; i < 22; ++i) tk.win_print(main, 0, line);
        // Overlapping pop-ups on top, as a menu over a list over the main window.
        for (int w = 0; w < 4; ++w) {
            int s = tk.win_open(5 + w * 8, 3 + w * 3, 50 + w * 6, 12 + w * 2, false, 8, 225, 161,
                                "bottom", sj("窓のタイトル"));
            tk.win_show(s);
            for (int i = 0; i < 10; ++i) tk.win_print(s, 193, line);
        }
    }
};

void BM_RedrawAllWindows(benchmark::State& state) {
    Screenful s;
    for (auto _ : state) {
        s.tk.redraw_all();
        benchmark::DoNotOptimize(s.screen.get(40, 12));
    }
}
BENCHMARK(BM_RedrawAllWindows);

void BM_GridToGlyphs(benchmark::State& state) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    Screenful s;
    platform::GlyphTable table;
    std::vector<platform::Cell> row(platform::kScreenCols);
    std::vector<platform::Glyph> glyphs;
    for (auto _ : state) {
        for (int r = 0; r < platform::kScreenRows; ++r) {
            for (int c = 0; c < platform::kScreenCols; ++c)
                row[static_cast<std::size_t>(c)] = s.screen.get(c, r);
            glyphs.clear();
            platform::row_glyphs(row.data(), platform::kScreenCols, table, glyphs);
        }
        benchmark::DoNotOptimize(glyphs.data());
    }
}
BENCHMARK(BM_GridToGlyphs);

// The whole way to a terminal: every row changed, converted and written by
// curses to a pseudo-terminal (drained by a second thread).
void BM_TerminalFullRedraw(benchmark::State& state) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    Screenful s;
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        state.SkipWithError("no pty");
        return;
    }
    std::thread drain([master] {
        char buf[8192];
        while (::read(master, buf, sizeof buf) > 0) {
        }
    });
    int saved_in = ::dup(0), saved_out = ::dup(1);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::setenv("TERM", "xterm-256color", 1);
    platform::SystemClock clock;
    {
        auto term = platform::Terminal::open(clock);
        if (term) {
            int flip = 0;
            for (auto _ : state) {
                flip ^= 4;  // every cell changes: reverse on, then off
                for (int r = 0; r < platform::kScreenRows; ++r)
                    for (int c = 0; c < platform::kScreenCols; ++c) {
                        platform::Cell cell = s.screen.get(c, r);
                        cell.attr = static_cast<std::uint8_t>(cell.attr ^ flip);
                        term->put(c, r, cell);
                    }
                term->flush();
            }
        } else {
            state.SkipWithError("no terminal");
        }
    }
    ::dup2(saved_in, 0);
    ::dup2(saved_out, 1);
    ::close(saved_in);
    ::close(saved_out);
    ::close(slave);
    drain.join();
    ::close(master);
}
BENCHMARK(BM_TerminalFullRedraw);

}  // namespace

BENCHMARK_MAIN();
