// The pending list over a real index.
#include "forward/pending.h"

#include <gtest/gtest.h>

#include "forward/slots.h"
#include "store/reorg_plan.h"
#include "store/testing/store_fixture.h"

namespace zabu::forward {
namespace {

using store::IndexRecord;

// Opens a fresh store for a test and fills it with numbered records, so that the lists expected
// below can be given as plain record numbers.
class PendingTest : public ::testing::Test {
  protected:
    void SetUp() override { fx.open(); }
    // n records; each one's slots and status set by make.
    template <typename Make>
    void fill(unsigned n, Make make) {
        std::vector<IndexRecord> recs;
        for (unsigned i = 1; i <= n; ++i) {
            IndexRecord r;
            fx.index->record_new(r, "QQ0AAA");
            r.record_number = static_cast<std::uint16_t>(i);
            r.message_number = static_cast<std::uint16_t>(i);
            // Due ten seconds ago by default. make runs afterwards, so a test can override this or
            // any other field set above.
            r.forward_after = now() - 10;
            make(i, r);
            recs.push_back(r);
        }
        store::ReorgPlan plan;
        fx.index->index_replace(recs, plan);
    }
    std::uint32_t now() { return static_cast<std::uint32_t>(fx.clock.unix_time()); }
    testing::StoreFixture fx;
};

// Records 1 and 8 take the default branch and are the ones expected for HOME. Records 2 to 6 each
// carry a to-forward slot for HOME but have one thing that rules them out, so a failure points at
// a single condition.
TEST_F(PendingTest, OnlyPendingLiveDueRecordsInIndexOrder) {
    fill(8, [&](unsigned i, IndexRecord& r) {
        switch (i) {
            case 2:  // received from HOME: never pending for it
                slot_set(r, "HOME", store::kSlotReceivedFrom | store::kSlotToForward);
                break;
            case 3:  // already forwarded
                slot_set(r, "HOME", store::kSlotToForward | store::kSlotForwarded);
                break;
            case 4:
                slot_set(r, "HOME", store::kSlotToForward);
                // The slot is still pending here, so the status alone must keep the record out.
                r.status = store::kStatusKilled;
                break;
            case 5:
                slot_set(r, "HOME", store::kSlotToForward);
                r.status = store::kStatusHeld;
                break;
            case 6:  // not before its forward-after time
                slot_set(r, "HOME", store::kSlotToForward);
                // A minute ahead of the fixture clock, against the ten seconds past that fill gave
                // it.
                r.forward_after = now() + 60;
                break;
            case 7:  // for another partner
                slot_set(r, "QQ3CCC", store::kSlotToForward);
                break;
            default:
                slot_set(r, "HOME", store::kSlotToForward);
        }
    });
    EXPECT_EQ(pending_list(*fx.index, "HOME", false, now()), (std::vector<unsigned>{1, 8}));
    // Record 7 was missing from the HOME list because of its partner, and must turn up under its
    // own.
    EXPECT_EQ(pending_list(*fx.index, "QQ3CCC", false, now()), (std::vector<unsigned>{7}));
}

TEST_F(PendingTest, FbbModeTakesFiveOtherwiseFiveHundred) {
    // 503 is three more than the larger limit, so both calls have to stop early.
    fill(503, [](unsigned, IndexRecord& r) { slot_set(r, "HOME", store::kSlotToForward); });
    auto fbb = pending_list(*fx.index, "HOME", true, now());
    EXPECT_EQ(fbb, (std::vector<unsigned>{1, 2, 3, 4, 5}));
    auto all = pending_list(*fx.index, "HOME", false, now());
    ASSERT_EQ(all.size(), 500u);
    // The last entry is 500, not 503: the scan keeps the lowest record numbers and leaves the rest
    // for a later list.
    EXPECT_EQ(all.back(), 500u);
}

TEST_F(PendingTest, SevenCharacterPartnerGetsItsList) {
    // the link layer names the partner with all 7 characters; the slots the
    // distribution wrote hold 6
    fill(2, [](unsigned, IndexRecord& r) { slot_set(r, "QQ3CCC", store::kSlotToForward); });
    // The seventh character must not prevent the match with the six-character slot, so both
    // records are found.
    EXPECT_EQ(pending_list(*fx.index, "QQ3CCCX", false, now()), (std::vector<unsigned>{1, 2}));
}

}  // namespace
}  // namespace zabu::forward
