// Answering a partner that proposes 1000 messages in blocks of five, all of
// them already held, against a ZABU.BID of 20 000 lines, through the
// station's BID table (what the program uses). items_per_second counts
// proposals.
#include <benchmark/benchmark.h>

#include "forward/fbb.h"
#include "forward/testing/forward_fixture.h"

namespace zabu::forward {
namespace {

constexpr int kBidLines = 20000;
constexpr int kProposals = 1000;

void bid_file_write(testing::ForwardFixture& f) {
    std::string text;
    for (int i = 0; i < kBidLines; ++i) text += string_printf("852508800 QQ5XYZ_%d\r\n", i);
    f.fx.dir.write("ZABU.BID", text);
}

// The proposals take IDs from the end of the file, where a scan finds them last.
void script(testing::ScriptedLink& link) {
    for (int i = 0; i < kProposals; ++i) {
        link.line(string_printf("FB B QQ5XYZ JPN ALL QQ5XYZ_%d 100", kBidLines - 1 - i));
        if (i % 5 == 4) link.line("F>");
    }
}

void BM_Proposals(benchmark::State& state) {
    testing::ForwardFixture f;
    bid_file_write(f);
    for (auto _ : state) {
        f.link = testing::ScriptedLink();
        script(f.link);
        FbbDialogue d(*f.services, f.link, f.state);
        for (int block = 0; block < kProposals / 5; ++block) d.slave_turn();
        if (f.link.sent.find('+') != std::string::npos) state.SkipWithError("a known ID was taken");
        benchmark::DoNotOptimize(f.link.sent);
    }
    state.SetItemsProcessed(state.iterations() * kProposals);
}

BENCHMARK(BM_Proposals)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zabu::forward

BENCHMARK_MAIN();
