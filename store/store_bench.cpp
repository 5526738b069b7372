// Store speed: appending 2999 messages, finding by number among 2999
// records, and reorganising 2999 records of which a third are killed, each
// with the flushes to disk that crash safety needs; the duplicate check among
// 2999 records and the BID lookup in a ZABU.BID of 20 000 lines.
#include <benchmark/benchmark.h>

#include <string>

#include "common/text.h"
#include "store/reorganise.h"
#include "store/testing/store_fixture.h"
#include "store/text_field.h"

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
        Reorganiser(*f->index, f->no_window, f->rotation).reorganise(state.range(0) != 0, 1, 0);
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

// A received message per iteration whose origin number no stored record has
// (the common case: the whole table is asked), then one that is a duplicate.
void BM_DuplicateCheck2999(benchmark::State& state) {
    // Built once: the benchmark calls this for each of its trial rounds.
    static StoreFixture& f = []() -> StoreFixture& {
        static StoreFixture made;
        made.cfg.second_check = 1;
        made.open();
        fill(made, false);
        return made;
    }();
    IndexRecord probe;
    f.index->record_new(probe, "X");
    field_set(probe.subject, "test");
    unsigned k = 0;
    for (auto _ : state) {
        probe.origin_number =
            static_cast<std::uint16_t>(k % 2 ? 40000 + k % 1000 : 1 + k % kRecords);
        benchmark::DoNotOptimize(f.index->duplicate_check(probe));
        ++k;
    }
}
BENCHMARK(BM_DuplicateCheck2999)->Unit(benchmark::kMicrosecond);

// Lookups of IDs held and not held; a record now and then keeps the file
// growing as in a forwarding session.
void BM_BidKnown20000(benchmark::State& state) {
    StoreFixture f;
    f.open();
    std::string text;
    for (unsigned i = 0; i < 20000; ++i) text += string_printf("852508800 B%05uXX\r\n", i);
    f.dir.write("ZABU.BID", text);
    unsigned k = 0, hits = 0;
    for (auto _ : state) {
        std::string bid = string_printf(k % 2 ? "N%05uXX" : "B%05uXX", k * 7 % 20000);
        hits += static_cast<unsigned>(f.bid->bid_known(bid));
        if (k % 100 == 99) f.bid->bid_record(string_printf("R%05u", k));
        ++k;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BidKnown20000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zabu::store

BENCHMARK_MAIN();
