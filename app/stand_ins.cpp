#include "app/stand_ins.h"

#include "common/colors.h"
#include "frame/report.h"
#include "platform/keys.h"
#include "session/station.h"

namespace zabu::app {
namespace {

// The key that ends the wait, or -1 when the run is to end without one.
int wait_key(session::Station& st, bool until_key_closed) {
    platform::InputHub& hub = st.hub;
    platform::Keyboard& kb = hub.keyboard();
    for (;;) {
        if (st.quit.pending()) return -1;
        if (kb.key_waiting()) return kb.key_read();
        if (until_key_closed && kb.key_closed()) return -1;
        hub.wait_until(hub.clock().monotonic_us() + 1'000'000);
    }
}

}  // namespace

session::LoopResult NoStandby::standby_run(session::Station& st) {
    st.toolkit.main_print(kCyan, "[standby] (ESC: end)\n");
    int key = wait_key(st, false);
    return key < 0 || key == platform::kKeyEsc ? session::LoopResult::kQuit
                                               : session::LoopResult::kNext;
}

session::LoopResult NoListScreen::list_run(session::Station& st) {
    st.toolkit.main_print(kCyan, "[message list] (any key: standby, ESC: end)\n");
    int key = wait_key(st, true);
    return key < 0 || key == platform::kKeyEsc ? session::LoopResult::kQuit
                                               : session::LoopResult::kNext;
}

session::LoopResult NoAccess::access_run(session::Station&, session::AccessKind kind) {
    ++runs;
    frame::notice(kRed, 100, "access run %d: not built into this program", static_cast<int>(kind));
    return session::LoopResult::kNext;
}

}  // namespace zabu::app
