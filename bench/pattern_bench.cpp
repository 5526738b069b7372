// Cost of one pattern match as selection rules and remote list commands use it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/selection_rules.h"
#include "common/pattern.h"
#include "common/text.h"
#include "homebbs/bbs_table.h"
#include "homebbs/selection.h"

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

// One selection: 1000 list lines, read at their columns and classified
// against 50 rules of four patterns each, most lines falling through to the
// catch-all at the end.
void BM_Selection1000LinesBy50Rules(benchmark::State& state) {
    using namespace zabu::homebbs;
    const std::vector<SelectionRule> rules = selection_rules_50();
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i)
        lines.push_back(zabu::string_printf("%-5d %s%-3.3s%5d %-6.6s %-6.6s %-6.6s %s %s", 101 + i,
                                            "B", "$", 1000 + i, "ALL", "QQ1ABC", "JPN", "1222/0143",
                                            "Club meeting notes and results"));
    zabu::config::Config cfg;
    for (auto _ : state) {
        int held = 0;
        for (const auto& l : lines) {
            auto f = list_fields(l, kBbsW0rli, cfg.allow_field_char);
            held += classify(rules, cfg, f) == Decision::kHold;
        }
        benchmark::DoNotOptimize(held);
    }
}
BENCHMARK(BM_Selection1000LinesBy50Rules)->Unit(benchmark::kMillisecond);

}  // namespace
