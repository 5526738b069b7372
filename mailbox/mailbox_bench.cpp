// A caller's list commands over a store of 2999 bulletins whose subjects
// hold 60 letters a:
//   BM_CatastrophicSubjectPattern: LT (a*)*b, which backtracks on every
//   subject; the command ends when its matching budget is spent, so one
//   iteration (the whole command) stays near the budget instead of growing
//   with the store.
//   BM_PlainSubjectPattern: LT A*, which matches every subject, for scale.
#include <benchmark/benchmark.h>

#include "common/text.h"
#include "forward/testing/forward_fixture.h"
#include "mailbox/session.h"
#include "mailbox/testing/quiet_parts.h"

namespace zabu::mailbox {
namespace {

constexpr int kRecords = 2999;

using testing::LinkWait;
using testing::NoForwarding;
using testing::QuietHost;

struct Store {
    forward::testing::ForwardFixture ff;
    UserFile users{ff.fx.files, ff.fx.dir.file("ZABU.EUR")};
    Store() {
        users.open();
        for (int i = 0; i < kRecords; ++i) {
            store::IndexRecord r;
            ff.fx.index->record_new(r, "QQ5XYZ");
            r.type = 'B';
            store::field_set(r.to, "ALL");
            store::field_set(r.from, "QQ5XYZ");
            store::field_set(r.subject, std::string(60, 'a'));
            r.receive_date = static_cast<std::uint32_t>(ff.fx.clock.unix_time());
            ff.fx.index->record_append(r, {ff.fx.no_distribution, false});
        }
    }
    // One session: the list command, then B.
    std::string run(const char* command) {
        ff.link.sent.clear();
        ff.link.steps.clear();
        ff.link.dropped = false;
        ff.link.line(command);
        ff.link.line("B");
        LinkWait wait(ff.link);
        NoForwarding forwarding;
        QuietHost host;
        session::SecureRandom random;
        forward::LinkState state;
        MailboxParts parts{ff.fx.cfg, *ff.fx.index, ff.fx.clock, users,  ff.link, state,
                           wait,      forwarding,   host,        random, {}};
        MailboxSession(parts, "JA1ABC", "JA1ABC").run();
        return ff.link.sent;
    }
};

// `expect` is a text the answer must hold, or the figure measures nothing.
void list_bench(benchmark::State& state, const char* command, const std::string& expect) {
    Store s;
    for (auto _ : state) {
        std::string sent = s.run(command);
        if (sent.find(expect) == std::string::npos) {
            state.SkipWithError("the list did not answer as expected");
            break;
        }
    }
}

void BM_CatastrophicSubjectPattern(benchmark::State& state) {
    list_bench(state, "LT (a*)*b", sj("*** 検索に時間がかかりすぎるため打ち切りました\n"));
}
void BM_PlainSubjectPattern(benchmark::State& state) {
    list_bench(state, "LT A*", sj("*** 2999 個のアクティブ・メッセージがあります\n"));
}

BENCHMARK(BM_CatastrophicSubjectPattern)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainSubjectPattern)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zabu::mailbox

BENCHMARK_MAIN();
