#include "mailbox/access.h"

#include "store/text_field.h"

namespace zabu::mailbox {

using store::field_get;

char access_window_letter(const std::vector<homebbs::AccessEntry>& entries,
                          std::string_view forward_id, int hour) {
    char letter = 0;
    for (const homebbs::AccessEntry& e : entries)
        if (e.forward_id == forward_id) letter = homebbs::access_letter(e, hour);
    return letter;
}

bool message_visible(const store::IndexRecord& r, std::string_view caller) {
    if (r.status & (store::kStatusKilled | store::kStatusHeld)) return false;
    if (r.type != 'P' && r.type != 'T') return true;
    return field_get(r.to) == caller || field_get(r.from) == caller;
}

bool message_readable(const store::IndexRecord& r, const Caller& caller) {
    if (caller.super()) return true;
    if (r.status & store::kStatusKilled) return false;
    return field_get(r.to) == caller.callsign || field_get(r.from) == caller.callsign ||
           r.type == 'B';
}

namespace {
void marks_clear(store::Index& index) {
    store::EnvFile& env = index.env();
    for (unsigned n = 1; n <= index.count(); ++n) env.active_set(n, false);
}
}  // namespace

CheckResult user_check(const config::Config& cfg, store::Index& index, UserFile& users,
                       std::uint32_t now, Caller& caller) {
    marks_clear(index);
    unsigned pos = users.find(caller.callsign);
    if (pos) {
        std::uint32_t since = users.read(pos).last_access;
        store::IndexRecord r;
        for (unsigned n = index.count(); n >= 1; --n) {
            if (index.record_read(n, r) != 0) continue;
            if (r.receive_date < since) break;
            if (message_visible(r, caller.callsign)) index.env().active_set(n, true);
        }
    } else if (cfg.reject_newuser) {
        return CheckResult::kRefusedUser;
    } else {
        pos = users.add(caller.callsign, now);
    }
    UserRecord u = users.read(pos);
    ++u.access_count;
    caller.user = pos;
    caller.previous_access = u.last_access;
    caller.flags = u.flags;
    caller.access_count = u.access_count;
    u.last_access = now;
    users.write(pos, u);
    if (u.flags & kUserExcluded) return CheckResult::kRefusedUser;
    return CheckResult::kAllowed;
}

void marks_all_visible(store::Index& index, std::string_view caller) {
    store::IndexRecord r;
    for (unsigned n = 1; n <= index.count(); ++n)
        if (index.record_read(n, r) == 0) index.env().active_set(n, message_visible(r, caller));
}

}  // namespace zabu::mailbox
