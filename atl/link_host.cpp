#include "atl/link_host.h"

#include <algorithm>
#include <cstdio>

#include "link/tnc.h"
#include "platform/text_codec.h"

namespace zabu::atl {
namespace {

constexpr std::size_t kLineBuffer = 1024;
// How long one wait for the first byte lasts before f10 is sensed again.
constexpr std::int64_t kKeyPollUs = 5 * platform::kFrameUs;
constexpr int kBeepFrames = 6;

}  // namespace

std::int64_t LinkHost::now_us() { return ports_.hub().clock().monotonic_us(); }
void LinkHost::frame_wait(int n) { ports_.hub().frame_wait(n); }
bool LinkHost::abort_held() { return ports_.hub().keyboard().key_held(link::kScanF10); }

void LinkHost::ports_drain() { link::tnc_drain_all(ports_); }

void LinkHost::port_select(int port) {
    ports_.set_current_port(port);
    link::tnc_setup(ports_, link::SetupPhase::kPortSelect);
}

int LinkHost::port_status() { return static_cast<int>(ports_.port_status(ports_.current_port())); }
void LinkHost::port_set_control(int flags) {
    ports_.port_set_control(ports_.current_port(), static_cast<unsigned>(flags));
}
void LinkHost::text_send(std::string_view text) { ports_.port_send_text(text); }
void LinkHost::tnc_escape() { link::tnc_escape(ports_, ports_.current_port()); }
void LinkHost::tnc_converse() { link::tnc_converse(ports_, ports_.current_port()); }

// f10, GRPH (forced release) or CTRL with SHIFT (debug window): the link
// reader acts on them even before a byte has come.
bool LinkHost::keys_for_reader() {
    auto& kb = ports_.hub().keyboard();
    return kb.key_held(link::kScanF10) || kb.key_held(link::kScanGrph) ||
           (kb.key_held(link::kScanCtrl) && kb.key_held(link::kScanShift));
}

// The wait-form read has no time-out of its own; until the first byte is
// there this waits here, so that a silent peer ends at the run deadline and a
// line that is gone ends at once. The held keys are left to the link reader
// (f10 disconnects and waits for the key to come up).
int LinkHost::line_read(std::string& line, std::int64_t deadline_us) {
    int port = ports_.current_port();
    if (!ports_.in_use(port)) {
        line.clear();
        return kReadLineGone;
    }
    const bool fbb = ports_.record(port).tnc == link::kTncSerialFbb;
    for (;;) {
        unsigned status = ports_.port_status(port);
        bool data = (status & link::kStatusRxData) != 0;
        // Without DSR a SERIALFBB line reads as the disconnect text at once.
        bool fbb_down = fbb && !(status & link::kStatusDsr);
        if (data || fbb_down || keys_for_reader()) {
            int n = link::line_read(ports_, port, line, kLineBuffer, true, deadline_us);
            if (n == link::kLineTimedOut) {
                line.clear();
                return kReadTimedOut;
            }
            return n;
        }
        if (ports_.line_gone(port)) {
            line.clear();
            return kReadLineGone;
        }
        std::int64_t now = now_us();
        if (now >= deadline_us) {
            line.clear();
            return kReadTimedOut;
        }
        ports_.wait_input(std::min(deadline_us, now + kKeyPollUs));
    }
}

int LinkHost::line_read_timed(std::string& line, std::uint32_t seconds) {
    int port = ports_.current_port();
    int n = link::line_read_timed(ports_, port, line, static_cast<int>(seconds), kLineBuffer);
    // The read ends at once on a port not in use or a line that is gone: say
    // so, or a script's prompt loop spins until its run limit.
    if (n < 0) {
        line.clear();
        return kReadLineGone;
    }
    if (n == 0 && ports_.line_gone(port)) return kReadLineGone;
    return n;
}

int LinkHost::link_connected(std::string_view line) { return link::link_connected(ports_, line); }
void LinkHost::link_disconnect() { link::link_disconnect(ports_); }
void LinkHost::linked_station_set(const std::string& s) { ports_.set_linked_station(s); }
void LinkHost::forward_id_set(const std::string& id) { ports_.set_forward_id(id); }

int LinkHost::bbs_type_find(std::string_view name) {
    return hooks_.bbs_type_find ? hooks_.bbs_type_find(name) : -1;
}

std::string LinkHost::text_expand(std::string_view text) {
    return hooks_.text_expand ? hooks_.text_expand(text) : std::string(text);
}

void LinkHost::comm_print(int attr, std::string_view text) {
    if (hooks_.comm_print)
        hooks_.comm_print(attr, text);
    else if (ports_.view())
        ports_.view()->show(attr, text);
}

void LinkHost::wait_show(std::string_view title, std::string_view heading, std::string_view text) {
    if (hooks_.wait_show) hooks_.wait_show(title, heading, text);
}
void LinkHost::wait_close() {
    if (hooks_.wait_close) hooks_.wait_close();
}

void LinkHost::beep() {
    buzzer_.tone_set(ports_.cfg().beep_tone);
    buzzer_.on();
    frame_wait(kBeepFrames);
    buzzer_.off();
}
void LinkHost::buzzer_set(bool on) {
    if (on) {
        buzzer_.tone_set(ports_.cfg().beep_tone);
        buzzer_.on();
    } else
        buzzer_.off();
}

void LinkHost::shell_run(const std::string& command) {
    processes_.shell(command);
    if (hooks_.redraw) hooks_.redraw();
}

void LinkHost::console_error(std::string_view text) {
    std::fputs(platform::sjis_to_utf8(text).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace zabu::atl
