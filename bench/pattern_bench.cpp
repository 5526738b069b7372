// Cost of one pattern match as selection rules and remote list commands use it.
#include <benchmark/benchmark.h>

#include <string>

#include "common/pattern.h"

namespace {

void BM_TypicalRule(benchmark::State& state) {
    const std::string text = "JH1ABC";
    for (auto _ : state) {
        auto r = zabu::pattern_match_raw("(JA1|JH1)[A-Z]+\\b", text);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TypicalRule);

void BM_ShiftJisSubject(benchmark::State& state) {
    // "ハムの集い in 福岡" style subject against a kanji rule
    const std::string text = "\x83\x6E\x83\x80\x82\xCC\x8F\x57\x82\xA2 in \x95\x9F\x89\xAA";
    for (auto _ : state) {
        auto r = zabu::pattern_match_raw(".*\x95\x9F\x89\xAA", text);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ShiftJisSubject);

// A remote station's pattern built to backtrack without end: cut off by the
// retry limit, so it costs milliseconds instead of tens of seconds.
void BM_HostilePattern(benchmark::State& state) {
    const std::string text(30, 'a');
    for (auto _ : state) {
        auto r = zabu::pattern_match_raw("(a*)*b", text);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_HostilePattern)->Unit(benchmark::kMillisecond);

}  // namespace
