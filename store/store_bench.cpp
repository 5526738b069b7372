// Store speed: appending 2999 messages, finding by number among 2999
// records, and reorganising 2999 records of which a third are killed, each
// with the flushes to disk that crash safety needs.
#include <benchmark/benchmark.h>

#include "store/reorganise.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using testing::StoreFixture;
constexpr unsigned kRecords = 2999;

void fill(StoreFixture& f, bool kill_third) {
    for (unsigned i = 0; i < kRecords; ++i)
        f.add('B', "ALL", kill_third && i % 3 == 0 ? kStatusKilled : 0);
}

void BM_Append2999(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<StoreFixture>();
        f->open();
        state.ResumeTiming();
        fill(*f, false);
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Append2999)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RecordFind(benchmark::State& state) {
    StoreFixture f;
    f.open();
    fill(f, false);
    unsigned m = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.index->record_find(m));
        m = m * 7 % kRecords + 1;
    }
}
BENCHMARK(BM_RecordFind)->Unit(benchmark::kMicrosecond);

// range(0) 1: renumbering from 1 as well, which moves every kept body.
void BM_Reorganise2999ThirdKilled(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<StoreFixture>();
        f->open();
        fill(*f, true);
        state.ResumeTiming();
        Reorganiser(*f->index, nullptr).reorganise(state.range(0) != 0, 1, 0);
        state.PauseTiming();
        if (f->index->count() != kRecords - kRecords / 3 - 1) state.SkipWithError("wrong count");
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Reorganise2999ThirdKilled)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace zabu::store

BENCHMARK_MAIN();
