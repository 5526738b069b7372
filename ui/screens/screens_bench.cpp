// The list screen over a full index (2999 records): opening it, and one key
// of paging answered (the key's work and the 22 lines drawn again).
#include <benchmark/benchmark.h>

#include "ui/screens/list_screen.h"
#include "ui/screens/screens_fixture.h"

namespace zabu::screens {
namespace {

struct FullStore : testing::StationFixture {
    FullStore() {
        for (int i = 0; i < 2999; ++i)
            add(i % 3 ? 'B' : 'P', i % 3 ? "ALL" : "QQ0AAA", "QQ1XYZ", "a subject of some length");
    }
};

FullStore& store() {
    static FullStore s;
    return s;
}

void BM_ListOpen(benchmark::State& state) {
    FullStore& s = store();
    for (auto _ : state) {
        MessageList list;
        list.attach(s.st);
        list.detach();
    }
}
BENCHMARK(BM_ListOpen)->Unit(benchmark::kMillisecond);

// One iteration is one key: ROLL UP to the end, then ROLL DOWN back, and the
// same in display mode 1 and oldest-first order.
void BM_ListPageKey(benchmark::State& state) {
    FullStore& s = store();
    MessageList list;
    list.mode = static_cast<int>(state.range(0));
    list.order = static_cast<int>(state.range(1));
    list.attach(s.st);
    int key = platform::kKeyRollUp;
    for (auto _ : state) {
        list.press(key);
        if (static_cast<unsigned>(list.top + list.row) + 1 >= list.line_count())
            key = platform::kKeyRollDown;
        else if (list.top == 0 && list.row == 0)
            key = platform::kKeyRollUp;
    }
    list.detach();
}
BENCHMARK(BM_ListPageKey)->Args({2, 0})->Args({2, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

void BM_ListArrowKey(benchmark::State& state) {
    FullStore& s = store();
    MessageList list;
    list.attach(s.st);
    for (auto _ : state) list.press(platform::kKeyDown);
    list.detach();
}
BENCHMARK(BM_ListArrowKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zabu::screens

BENCHMARK_MAIN();
