// The list screen over a full index (2999 records): opening it, and one key
// of paging answered (the key's work and the 22 lines drawn again).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "ui/screens/list_screen.h"
#include "ui/screens/screens_fixture.h"

namespace zabu::screens {
namespace {

struct FullStore : testing::StationFixture {
    FullStore() {
        for (int i = 0; i < 2999; ++i)
            add(i % 3 ? 'B' : 'P', i % 3 ? "ALL" : "QQ0AAA", "QQ1XYZ", "a subject of some length");
        // Display mode 1 shows two lines in three: its walk skips the rest.
        for (unsigned n = 1; n <= 2999; n += 3) st.env.active_set(n, false);
    }
};

FullStore& store() {
    static FullStore s;
    return s;
}

void BM_ListOpen(benchmark::State& state) {
    FullStore& s = store();
    for (auto _ : state) {
        MessageList list(s.no_mail);
        list.attach(s.st);
        list.detach();
    }
}
BENCHMARK(BM_ListOpen)->Unit(benchmark::kMillisecond);

// The slowest single key of a run, beside the mean the library reports.
struct SlowestKey {
    explicit SlowestKey(benchmark::State& state) : state_(state) {}
    ~SlowestKey() { state_.counters["slowest_ms"] = slowest_ms_; }
    template <typename F>
    void time(F&& f) {
        auto start = std::chrono::steady_clock::now();
        f();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        slowest_ms_ = std::max(slowest_ms_, took.count());
    }

  private:
    benchmark::State& state_;
    double slowest_ms_ = 0;
};

// One iteration is one key: ROLL UP to the end, then ROLL DOWN back, in
// both display modes and both orders.
void BM_ListPageKey(benchmark::State& state) {
    FullStore& s = store();
    MessageList list(s.no_mail);
    list.mode = static_cast<int>(state.range(0));
    list.order = static_cast<int>(state.range(1));
    list.attach(s.st);
    SlowestKey slowest(state);
    int key = platform::kKeyRollUp;
    for (auto _ : state) {
        slowest.time([&] { list.press(key); });
        if (static_cast<unsigned>(list.top + list.row) + 1 >= list.line_count())
            key = platform::kKeyRollDown;
        else if (list.top == 0 && list.row == 0)
            key = platform::kKeyRollUp;
    }
    list.detach();
}
BENCHMARK(BM_ListPageKey)
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ListArrowKey(benchmark::State& state) {
    FullStore& s = store();
    MessageList list(s.no_mail);
    list.attach(s.st);
    SlowestKey slowest(state);
    for (auto _ : state) slowest.time([&] { list.press(platform::kKeyDown); });
    list.detach();
}
BENCHMARK(BM_ListArrowKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zabu::screens

BENCHMARK_MAIN();
