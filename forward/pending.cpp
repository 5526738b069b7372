/*
 * Scans the index upward from record 1 and collects the messages due for one partner, stopping
 * once the list is full.
 */
#include "forward/pending.h"

#include "common/text.h"
#include "forward/slots.h"

namespace zabu::forward {

std::vector<unsigned> pending_list(store::Index& index, std::string_view forward_id, bool fbb_mode,
                                   std::uint32_t now, ForwardView* view) {
    std::size_t limit = fbb_mode ? kPendingFbb : kPendingMax;
    if (view) {
        view->open(sj(" 送信メッセージ検索中 "));
        view->show("just a moment");
    }
    std::vector<unsigned> out;
    store::IndexRecord r;
    for (unsigned n = 1; n <= index.count() && out.size() < limit; ++n) {
        // An unreadable record is passed over and the scan goes on.
        if (index.record_read(n, r) != 0) continue;
        if (!slot_pending(slot_flags(r, forward_id))) continue;
        if (r.status & (store::kStatusKilled | store::kStatusHeld)) continue;
        // A time equal to now is already due.
        if (r.forward_after > now) continue;
        out.push_back(n);
    }
    if (view) view->close();
    return out;
}

}  // namespace zabu::forward
