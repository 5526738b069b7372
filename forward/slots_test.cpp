// Slot operations and the forwarded marks.
#include "forward/slots.h"

#include <gtest/gtest.h>

#include "store/text_field.h"

namespace zabu::forward {
namespace {

using store::IndexRecord;

// Walks one record through setting, merging and clearing.
TEST(Slots, SetFindAndClear) {
    IndexRecord r;
    slot_set(r, "HOME", store::kSlotToForward);
    slot_set(r, "QQ3CCC", store::kSlotToForward | store::kSlotPlus);
    // A second set for the same ID adds its bit to the existing slot, so QQ3CCC stays in slots[1]
    // and no third slot is used.
    slot_set(r, "HOME", store::kSlotReceivedFrom);
    EXPECT_EQ(slot_flags(r, "HOME"), store::kSlotToForward | store::kSlotReceivedFrom);
    EXPECT_EQ(store::field_get(r.slots[1].station), "QQ3CCC");
    EXPECT_EQ(slot_flags(r, "NOBODY"), 0);
    EXPECT_EQ(slot_pending_count(r), 1u);  // HOME is a sender, not a target
    // Only the named bit goes; the slot and its plus flag remain.
    slot_clear(r, "QQ3CCC", store::kSlotToForward);
    EXPECT_EQ(slot_flags(r, "QQ3CCC"), store::kSlotPlus);
    EXPECT_EQ(slot_pending_count(r), 0u);
    // An empty ID must not take the free slot at index 2.
    slot_set(r, "", store::kSlotToForward);
    EXPECT_EQ(r.slots[2].station[0], 0);
}

TEST(Slots, AFreedPlaceIsReusedAndAFullRecordIgnoresNewIds) {
    IndexRecord r;
    // Fills each slot with a different short ID, P0, P1 and so on, so the next new ID finds no
    // place.
    for (unsigned i = 0; i < store::kForwardSlots; ++i)
        slot_set(r, "P" + std::to_string(i), store::kSlotToForward);
    slot_set(r, "LATE", store::kSlotToForward);
    EXPECT_EQ(slot_find(r, "LATE"), nullptr);
    EXPECT_EQ(slot_pending_count(r), store::kForwardSlots);
    slots_clear_all(r);
    slot_set(r, "LATE", store::kSlotToForward);
    EXPECT_EQ(store::field_get(r.slots[0].station), "LATE");
}

// Setting, reading and marking with seven characters must all reach the one slot that holds the
// first six.
TEST(Slots, SevenCharacterIdMeetsItsSixCharacterSlot) {
    IndexRecord r;
    slot_set(r, "QQ3CCCX", store::kSlotToForward);
    EXPECT_EQ(store::field_get(r.slots[0].station), "QQ3CCC");
    EXPECT_EQ(slot_flags(r, "QQ3CCCX"), store::kSlotToForward);
    mark_forwarded(r, "QQ3CCCX", false);
    // The to-forward bit stays set after forwarding; the added forwarded bit is what ends the
    // pending state.
    EXPECT_EQ(slot_flags(r, "QQ3CCC"), store::kSlotToForward | store::kSlotForwarded);
    EXPECT_EQ(r.slots[1].station[0], 0);  // no second slot was added
}

// Each case starts from a waiting message with a sender slot and a HOME slot, then marks HOME as
// forwarded and checks the resulting status.
TEST(Slots, MarkForwardedStatusRules) {
    struct Case {
        const char* name;
        char type;
        bool plus;
        bool other_pending;
        bool kill_after_fwd;
        std::uint8_t status;  // expected, from W
    };
    // clang-format off
    const Case cases[] = {
        {"last pending slot",    'B', false, false, false, store::kStatusForwarded},
        {"another still waits",  'B', false, true,  false, store::kStatusWaiting},
        {"plus ends all",        'B', true,  true,  false, store::kStatusForwarded},
        {"personal killed",      'P', false, false, true,  store::kStatusForwarded | store::kStatusKilled},
        {"bulletin not killed",  'B', false, false, true,  store::kStatusForwarded},
        {"personal kept",        'P', false, false, false, store::kStatusForwarded},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexRecord r;
        r.type = c.type;
        r.status = store::kStatusWaiting;
        // A sender's slot is never pending, so it must not keep the message waiting.
        slot_set(r, "FROMX", store::kSlotReceivedFrom);
        slot_set(r, "HOME", store::kSlotToForward | (c.plus ? store::kSlotPlus : 0));
        // Without a plus flag on HOME, this slot keeps W set; with it, this slot is ended as well.
        if (c.other_pending) slot_set(r, "QQ3CCC", store::kSlotToForward);
        mark_forwarded(r, "HOME", c.kill_after_fwd);
        EXPECT_EQ(r.status, c.status);
        if (c.plus) {
            // every used slot is exactly "forwarded", the sender's too
            for (const char* id : {"FROMX", "HOME", "QQ3CCC"})
                EXPECT_EQ(slot_flags(r, id), store::kSlotForwarded) << id;
        }
    }
}

}  // namespace
}  // namespace zabu::forward
