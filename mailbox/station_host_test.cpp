// The mailbox's side of the station: what a caller's commands reach.
#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "mailbox/module.h"
#include "session/station_sound.h"
#include "session/testing/station_fixture.h"
#include "store/text_field.h"

namespace zabu::mailbox {
namespace {

// A caller's D runs the automatic reorganisation, which ends like every
// other in the station's log rotation.
TEST(StationHost, ReorganiseExpiresAndRotatesTheLog) {
    session::testing::StoreStationFixture r;
    testing::RecordingSink sink;
    r.st.config.expire_logfile = 1;
    r.st.config.old_day_bull = 10 * 86400;
    store::IndexRecord m;
    r.st.index.record_new(m, "QQ1ABC");
    r.st.index.record_append(m, {store::NoDistribution{}, false});
    r.clock.advance_s(11 * 86400);
    r.st.log.write("SYS", 1, "before");
    session::NoQsoLog no_qso;
    StationHost host(r.st, no_qso);
    host.reorganise();
    ASSERT_EQ(r.st.index.count(), 1u);  // the expired bulletin went, the log came
    ASSERT_EQ(r.st.index.record_read(1), 0);
    EXPECT_EQ(store::field_get(r.st.index.buffer().subject), "system log file");
    EXPECT_FALSE(r.dir.exists("ZABU.LOG"));
    EXPECT_TRUE(sink.logged("SYS", "ZABU.IDXの整理終了"));
}

// The caller's Morse plays while the session goes on: the greeting's
// prompt does not wait for the local speaker.
TEST(StationHost, TheMorseOfACallerPlaysWhileTheSessionGoesOn) {
    session::testing::BareStationFixture r;
    session::NoQsoLog no_qso;
    StationHost host(r.st, no_qso);
    const std::int64_t start = r.clock.monotonic_us();
    host.morse_announce("QQ1ABC");
    EXPECT_EQ(r.clock.monotonic_us(), start);
    sound::Sound& sound = session::station_sound(r.st);
    ASSERT_TRUE(sound.busy());
    sound.play_wait(r.hub);  // the waits that follow play it to its end
    EXPECT_GT(r.clock.monotonic_us() - start, 3'000'000);
}

// A received message's subject and text lines are each read after the
// operator's caller wait; its -1 (180 s, or the operator's f10) ends the
// read as a time-out without reading the line.
TEST(OperatorWaitLink, TheCallerWaitComesBeforeEachLine) {
    struct Lines : forward::PartnerLink {
        std::vector<std::string> lines{"subject", "text"};
        std::vector<std::string>* log = nullptr;
        void send(std::string_view) override {}
        forward::ReadStatus read_line(std::string& out, int) override {
            log->push_back("read");
            out = lines.front();
            lines.erase(lines.begin());
            return forward::ReadStatus::kLine;
        }
        forward::ReadStatus wait_data(int) override { return forward::ReadStatus::kLine; }
        forward::PromptResult wait_prompt() override { return forward::PromptResult::kPrompt; }
        void drop() override {}
        void pause() override {}
    };
    struct Operator : session::CallerOperator {
        std::vector<int> results;
        std::vector<std::string>* log = nullptr;
        int caller_wait(session::Station&) override {
            log->push_back("wait");
            int r = results.front();
            results.erase(results.begin());
            return r;
        }
        bool chat_request(session::Station&) override { return false; }
    };
    session::testing::BareStationFixture r;
    std::vector<std::string> log;
    Lines lines;
    lines.log = &log;
    Operator op;
    op.log = &log;
    op.results = {0, -1};
    r.st.handoffs.caller = &op;
    OperatorWaitLink link(r.st, lines);
    std::string got;
    EXPECT_EQ(link.read_line(got, 120), forward::ReadStatus::kLine);
    EXPECT_EQ(got, "subject");
    EXPECT_EQ(link.read_line(got, 120), forward::ReadStatus::kTimeout);
    EXPECT_EQ(log, (std::vector<std::string>{"wait", "read", "wait"}));
    r.st.handoffs.caller = nullptr;
}

}  // namespace
}  // namespace zabu::mailbox
