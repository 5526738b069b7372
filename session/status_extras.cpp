/*
 * Collects into one value what the status report needs from the ports, the friend count and the
 * toolkit.
 */
#include "session/status_extras.h"

#include "link/port.h"

namespace zabu::session {

store::StatusExtras status_extras(Station& st) {
    store::StatusExtras x;
    x.current_port = st.ports.current_port();
    x.friends = st.handoffs.friends->friend_count();
    const std::int64_t last_key = st.toolkit.last_key_time();
    x.last_operation_time = static_cast<std::uint32_t>(last_key > 0 ? last_key : st.run_start);
    for (int p = 0; p < link::kPortCount; ++p) {
        const link::PortRecord& r = st.ports.record(p);
        store::PortStatus& s = x.ports[static_cast<std::size_t>(p)];
        s.in_use = r.in_use;
        // An unused port keeps the default PortStatus, so settings left in its record don't reach
        // the report.
        if (!r.in_use) continue;
        s.speed = r.line.speed;
        s.soft_flow = r.soft_flow != 0;
        s.hard_flow = true;  // every port opens with RTS/CTS flow
        s.tnc = link::tnc_type_name(r.tnc);
        // A serial port leaves line empty, and the report then shows its speed.
        if (link::line_is_virtual(r.device)) s.line = r.device;
    }
    return x;
}

}  // namespace zabu::session
