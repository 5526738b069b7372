// The access kinds and the two guards that keep accesses from piling up.
#pragma once
#include <cstdint>
#include <optional>

#include "homebbs/message_list.h"
#include "session/loop_pieces.h"

namespace zabu::homebbs {

using session::AccessKind;

struct AccessKindInfo {
    const char* title;  // UTF-8; shown and logged in Shift-JIS
    const char* code;   // station status message code
    ListFilter filter;
    const char* forward_filter;  // nullptr: the forward ID typed in
};
const AccessKindInfo& access_kind_info(AccessKind kind);

// B accesses in one clock hour: from the fourth on they are refused in the
// evening (19:00 on). Only the hour is compared, not the day.
class SameHourGuard {
  public:
    bool pass(int hour);

  private:
    int hour_ = -1;
    int count_ = 0;
};

// Extra accesses at most once an hour, unless SHIFT is held.
class TemporaryAccessGuard {
  public:
    enum class Verdict { kPass, kRefused, kForced };
    // now: seconds; a pass or a forced access remembers it as the start.
    Verdict check(std::int64_t now, bool shift_held);

  private:
    std::optional<std::int64_t> last_;
};

}  // namespace zabu::homebbs
