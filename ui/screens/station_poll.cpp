#include "ui/screens/station_poll.h"

#include <string>

#include "link/line_read.h"
#include "standby/station_message.h"

namespace zabu::screens {

namespace {

// A line begun on the air is waited for this long before it is dropped.
constexpr std::int64_t kLineDeadlineUs = 5'000'000;
constexpr std::int64_t kKeyPollUs = 1'000'000;

bool rx_data(link::Ports& p, int port) {
    return p.in_use(port) && (p.port_status(port) & link::kStatusRxData) != 0;
}

}  // namespace

bool station_messages_poll(session::Station& st) {
    if (!st.config.async_msg_always) return false;
    link::Ports& p = st.ports;
    const int before = p.current_port();
    bool more = false;
    for (int port = 0; port < link::kPortCount; ++port) {
        if (!rx_data(p, port)) continue;
        p.set_current_port(port);
        std::string line;
        int r = link::line_read(p, port, line, 1024, false,
                                st.platform.clock.monotonic_us() + kLineDeadlineUs);
        if (r > 0 && line.starts_with(standby::kMessageMark))
            st.handoffs.messages->station_message_receive(line, port);
        more = more || rx_data(p, port);
    }
    p.set_current_port(before);
    return more;
}

int key_wait_polling(session::Station& st) {
    platform::InputHub& hub = st.hub;
    platform::Keyboard& kb = hub.keyboard();
    st.toolkit.flush();
    for (;;) {
        if (st.quit.pending()) return -1;
        if (kb.key_waiting()) {
            int k = kb.key_read();
            if (k >= 0) return k;
        }
        if (kb.key_closed()) return platform::kKeyEsc;
        if (station_messages_poll(st)) continue;
        hub.wait_until(hub.clock().monotonic_us() + kKeyPollUs);
    }
}

}  // namespace zabu::screens
