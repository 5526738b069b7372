// Answering a partner that proposes 1000 messages in blocks of five, all of
// them already held, against a ZABU.BID of 20 000 lines.
//   BM_ProposalsFromMemo: the bulletin IDs held in memory (what the program
//   uses). BM_ProposalsScanningFile: the same with a file scan per proposal,
//   for comparison. items_per_second counts proposals.
#include <benchmark/benchmark.h>

#include "forward/fbb.h"
#include "forward/testing/forward_fixture.h"

namespace zabu::forward {
namespace {

constexpr int kBidLines = 20000;
constexpr int kProposals = 1000;

// Asks the file itself every time.
class ScanLookup : public BidLookup {
  public:
    explicit ScanLookup(store::BidFile& f) : f_(f) {}
    bool bid_known(std::string_view bid) override { return f_.bid_known(bid) == 1; }

  private:
    store::BidFile& f_;
};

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

void run_proposals(benchmark::State& state, bool scan) {
    testing::ForwardFixture f;
    bid_file_write(f);
    ScanLookup scanner(*f.fx.bid);
    ForwardServices services = *f.services;
    BidLookup& lookup = scan ? static_cast<BidLookup&>(scanner) : *f.memo;
    ForwardServices s{
        services.cfg,         services.index,   services.clock,   services.distribution,
        services.swaps,       services.friends, lookup,           services.choice,
        services.route_lines, services.texts,   services.handoff, services.view};
    for (auto _ : state) {
        f.link = testing::ScriptedLink();
        script(f.link);
        FbbDialogue d(s, f.link, f.state);
        for (int block = 0; block < kProposals / 5; ++block) d.slave_turn();
        if (f.link.sent.find('+') != std::string::npos) state.SkipWithError("a known ID was taken");
        benchmark::DoNotOptimize(f.link.sent);
    }
    state.SetItemsProcessed(state.iterations() * kProposals);
}

void BM_ProposalsFromMemo(benchmark::State& state) { run_proposals(state, false); }
void BM_ProposalsScanningFile(benchmark::State& state) { run_proposals(state, true); }

BENCHMARK(BM_ProposalsFromMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProposalsScanningFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zabu::forward

BENCHMARK_MAIN();
