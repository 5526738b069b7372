// The standby's hand-offs: a station no module has given a piece reaches the
// stand-ins, each visible in the log or on the screen; a module's piece
// replaces its stand-in, and taking it away brings the stand-in back.
#include "session/handoffs.h"

#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "session/testing/station_fixture.h"

namespace zabu::session {
namespace {

using Fixture = testing::BareStationFixture;

TEST(Handoffs, WithoutModulesEverySlotIsAStandInThatSaysWhatIsMissing) {
    Fixture r;
    zabu::testing::RecordingSink sink;
    Handoffs& h = r.st.handoffs;
    for (bool stand_in :
         {h.mailbox.stand_in(), h.beacon.stand_in(), h.cron.stand_in(), h.friends.stand_in(),
          h.icon.stand_in(), h.tunes.stand_in(), h.caller.stand_in(), h.messages.stand_in()})
        EXPECT_TRUE(stand_in);

    // No ports: the mailbox stand-in only logs that the link was ended.
    EXPECT_EQ(h.mailbox->mailbox_run(r.st), LoopResult::kNext);
    EXPECT_TRUE(sink.logged("PMB", "no mailbox session built in: link ended"));
    EXPECT_EQ(h.beacon->beacon_access(r.st), LoopResult::kNext);
    EXPECT_TRUE(sink.noticed("mail-arrival access: not built into this program"));

    // Pieces called every minute or every pass say it once.
    for (int i = 0; i < 3; ++i) {
        h.cron->cron_run(r.st, 0);
        EXPECT_FALSE(h.friends->friend_find(r.st, "QQ6NGY"));
        h.icon->icon_draw(r.st, 0, 0, true);
        h.tunes->alert_play(r.st);
        h.messages->station_message_send('I', "AR", "PUBLIC", "");
    }
    for (const char* what :
         {"no cron rules built in", "no friend database built in", "no screen saver icons built in",
          "no tunes built in", "no station messages built in"}) {
        int times = 0;
        for (const auto& l : sink.logs) times += l.text == what;
        EXPECT_EQ(times, 1) << what;
    }

    // A caller is waited for without the operator; a chat request is told.
    r.st.link.linked_station = "QQ1ABC";
    EXPECT_EQ(h.caller->caller_wait(r.st), 0);
    EXPECT_FALSE(h.caller->chat_request(r.st));
    EXPECT_TRUE(sink.noticed("QQ1ABC からチャット要求"));
}

TEST(Handoffs, AModulesPieceReplacesTheStandInUntilTakenAway) {
    struct Cron : CronRules {
        void cron_run(Station&, std::int64_t) override { ++runs; }
        int runs = 0;
    } cron;
    Fixture r;
    zabu::testing::RecordingSink sink;
    HandoffSlot<CronRules>& slot = r.st.handoffs.cron;
    slot = &cron;
    EXPECT_FALSE(slot.stand_in());
    EXPECT_EQ(&slot.get(), &cron);
    slot->cron_run(r.st, 0);
    EXPECT_EQ(cron.runs, 1);
    EXPECT_TRUE(sink.logs.empty());

    slot = nullptr;
    EXPECT_TRUE(slot.stand_in());
    slot->cron_run(r.st, 0);
    EXPECT_EQ(cron.runs, 1);
    EXPECT_TRUE(sink.logged("SYS", "no cron rules built in"));
}

}  // namespace
}  // namespace zabu::session
