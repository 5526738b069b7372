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

namespace zabu::mailbox {
namespace {

constexpr int kRecords = 2999;

class Wait : public CallerWait {
  public:
    explicit Wait(forward::PartnerLink& l) : l_(l) {}
    forward::ReadStatus caller_wait(std::string& line, int s) override {
        return l_.read_line(line, s);
    }

  private:
    forward::PartnerLink& l_;
};

class NoForwarding : public MailboxForwarding {
  public:
    session::SessionResult receive_entry(std::string_view, forward::LinkState&) override {
        return session::SessionResult::kFailed;
    }
    session::SessionResult send_up(forward::LinkState&) override {
        return session::SessionResult::kFailed;
    }
    void fbb_slave(forward::LinkState&) override {}
};

class QuietHost : public MailboxHost {
  public:
    void window_open(std::string_view) override {}
    void window_title(std::string_view) override {}
    void window_show(std::string_view) override {}
    void window_close() override {}
    void qso_open(std::string_view, std::string_view) override {}
    void qso_close(std::int64_t) override {}
    void morse_announce(std::string_view) override {}
    std::string urgent_get() override { return {}; }
    void urgent_set(const std::string&) override {}
    void urgent_alert() override {}
    bool chat_request(std::string_view) override { return false; }
    void reorganise() override {}
    bool status_report(const std::string&) override { return false; }
    std::vector<std::string> help_lines() override { return {}; }
    std::int64_t free_bytes() override { return 1 << 30; }
    void quit_request(session::QuitCause) override {}
    bool quit_pending() override { return false; }
};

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
        Wait wait(ff.link);
        NoForwarding forwarding;
        QuietHost host;
        SecureRandom random;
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
