// The forward slots of an index record: which partners a message came from,
// must go to, and has gone to.
//
// A forward ID has up to 7 characters where the link layer names a partner,
// but a slot keeps 6. Every slot operation compares and stores the ID cut to
// the slot's 6 characters, so a partner with a 7-character ID still finds
// the slots the distribution made for it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "store/index_record.h"

namespace zabu::forward {

constexpr std::size_t kSlotIdLength = store::kCallWidth - 1;

// The forward ID as a slot holds it.
std::string slot_key(std::string_view forward_id);

// Pending: to be forwarded, and neither received from nor forwarded to.
inline bool slot_pending(std::uint8_t flags) {
    return (flags & store::kSlotToForward) &&
           !(flags & (store::kSlotReceivedFrom | store::kSlotForwarded));
}

// The flag byte of the slot for the ID, or nullptr.
std::uint8_t* slot_find(store::IndexRecord& r, std::string_view forward_id);
std::uint8_t slot_flags(const store::IndexRecord& r, std::string_view forward_id);
// Sets bits in the ID's slot, adding the slot in the first free place; a
// record with all 35 slots used ignores a new ID. An empty ID is ignored.
void slot_set(store::IndexRecord& r, std::string_view forward_id, std::uint8_t bits);
void slot_clear(store::IndexRecord& r, std::string_view forward_id, std::uint8_t bits);
unsigned slot_pending_count(const store::IndexRecord& r);
void slots_clear_all(store::IndexRecord& r);

// The marks after a message went to a partner (or the partner refused it):
// forwarded for that ID; for a '+' slot, every used slot becomes exactly
// "forwarded". Nothing pending any more: W cleared, F set, and K for a
// personal message when kill_after_fwd.
void mark_forwarded(store::IndexRecord& r, std::string_view forward_id, bool kill_after_fwd);

}  // namespace zabu::forward
