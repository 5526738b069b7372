/*
 * Keeps the per-partner flags in an index record's fixed slot table. Lookups go through slot_find,
 * which compares IDs in the shortened form from slot_key; slot_set adds a slot when none matches.
 * mark_forwarded builds on these and derives the message status from what is still pending.
 */
#include "forward/slots.h"

#include "store/text_field.h"

namespace zabu::forward {

using store::IndexRecord;

std::string slot_key(std::string_view forward_id) {
    return std::string(forward_id.substr(0, kSlotIdLength));
}

std::uint8_t* slot_find(IndexRecord& r, std::string_view forward_id) {
    std::string key = slot_key(forward_id);
    // An empty key would otherwise match a free slot.
    if (key.empty()) return nullptr;
    for (auto& s : r.slots)
        if (store::field_get(s.station) == key) return &s.state;
    return nullptr;
}

std::uint8_t slot_flags(const IndexRecord& r, std::string_view forward_id) {
    // The cast only lets slot_find be shared; nothing is written through the pointer.
    std::uint8_t* p = slot_find(const_cast<IndexRecord&>(r), forward_id);
    return p ? *p : 0;
}

void slot_set(IndexRecord& r, std::string_view forward_id, std::uint8_t bits) {
    if (std::uint8_t* p = slot_find(r, forward_id)) {
        *p |= bits;
        return;
    }
    std::string key = slot_key(forward_id);
    if (key.empty()) return;
    for (auto& s : r.slots) {
        // A zero first byte marks a free slot.
        if (s.station[0] != 0) continue;
        store::field_set(s.station, key);
        s.state = bits;
        return;
    }
}

void slot_clear(IndexRecord& r, std::string_view forward_id, std::uint8_t bits) {
    if (std::uint8_t* p = slot_find(r, forward_id)) *p &= static_cast<std::uint8_t>(~bits);
}

unsigned slot_pending_count(const IndexRecord& r) {
    unsigned n = 0;
    for (const auto& s : r.slots)
        if (s.station[0] != 0 && slot_pending(s.state)) ++n;
    return n;
}

void slots_clear_all(IndexRecord& r) { r.slots = {}; }

void mark_forwarded(IndexRecord& r, std::string_view forward_id, bool kill_after_fwd) {
    slot_set(r, forward_id, store::kSlotForwarded);
    // This must come before the pending count, because it ends the waiting of the other slots too.
    if (slot_flags(r, forward_id) & store::kSlotPlus) {
        for (auto& s : r.slots)
            if (s.state != 0) s.state = store::kSlotForwarded;
    }
    if (slot_pending_count(r) != 0) return;
    r.status =
        static_cast<std::uint8_t>((r.status & ~store::kStatusWaiting) | store::kStatusForwarded);
    if (r.type == 'P' && kill_after_fwd) r.status |= store::kStatusKilled;
}

}  // namespace zabu::forward
