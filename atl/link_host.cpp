#include "atl/link_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "link/tnc.h"
#include "platform/text_codec.h"

namespace zabu::atl {
namespace {

constexpr std::size_t kLineBuffer = 1024;
constexpr int kBeepFrames = 6;

}  // namespace

std::int64_t LinkHost::now_us() { return ports_.hub().clock().monotonic_us(); }
void LinkHost::frame_wait(int n) { ports_.hub().frame_wait(n); }
// A quit request ends a script as f10 does.
bool LinkHost::abort_held() {
    return ports_.hub().quit_raised() || ports_.hub().keyboard().key_held(link::kScanF10);
}

bool LinkHost::rx_waiting(int port) {
    return (ports_.port_status(port) & link::kStatusRxData) != 0;
}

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
void LinkHost::secret_send(std::string_view text) {
    ports_.port_send_secret(ports_.current_port(), text);
}
void LinkHost::tnc_escape() { link::tnc_escape(ports_, ports_.current_port()); }
void LinkHost::tnc_converse() { link::tnc_converse(ports_, ports_.current_port()); }

// The wait-form read has no time-out of its own: f10 or a quit request ends
// a silent peer, and a line that is gone with nothing left ends it at once.
// The held keys are the link reader's (f10 disconnects and waits for the key
// to come up; sensing a key takes its press, so nothing here may look first).
int LinkHost::line_read(std::string& line, std::int64_t deadline_us) {
    int port = ports_.current_port();
    if (!ports_.in_use(port)) {
        line.clear();
        return kReadLineGone;
    }
    // Without DSR a SERIALFBB line reads as the disconnect text.
    const bool fbb = ports_.record(port).tnc == link::kTncSerialFbb;
    auto gone = [&] { return !fbb && !rx_waiting(port) && ports_.line_drained(port); };
    if (gone()) {
        line.clear();
        return kReadLineGone;
    }
    int n = link::line_read(ports_, port, line, kLineBuffer, true, deadline_us);
    if (n == link::kLineTimedOut) {
        line.clear();
        return kReadTimedOut;
    }
    if (n == 0 && line.empty() && gone()) return kReadLineGone;
    return n;
}

int LinkHost::line_read_timed(std::string& line, std::uint32_t seconds, std::int64_t deadline_us) {
    int port = ports_.current_port();
    int n = link::line_read_timed(ports_, port, line,
                                  static_cast<int>(std::min<std::uint32_t>(seconds, INT32_MAX)),
                                  kLineBuffer, deadline_us);
    if (n == link::kLineTimedOut) {
        line.clear();
        return kReadTimedOut;
    }
    if (n == link::kLineAborted) return n;
    // The read ends at once on a port not in use or a line that is gone: say
    // so, or a script's prompt loop spins until its run limit.
    if (n < 0) {
        line.clear();
        return kReadLineGone;
    }
    if (n == 0 && ports_.line_drained(port)) return kReadLineGone;
    return n;
}

int LinkHost::link_connected(std::string_view line) { return link::link_connected(ports_, line); }
void LinkHost::link_disconnect() { link::link_disconnect(ports_); }
void LinkHost::linked_station_set(const std::string& s) { ports_.session().linked_station = s; }
void LinkHost::forward_id_set(const std::string& id) { ports_.session().forward_id = id; }

int LinkHost::bbs_type_find(std::string_view name) { return side_.bbs.bbs_type_find(name); }

std::string LinkHost::text_expand(std::string_view text) { return side_.expand.text_expand(text); }

void LinkHost::comm_print(int attr, std::string_view text) { side_.comm.show(attr, text); }

void LinkHost::wait_show(std::string_view title, std::string_view heading, std::string_view text) {
    side_.wait.wait_show(title, heading, text);
}
void LinkHost::wait_close() { side_.wait.wait_close(); }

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

void LinkHost::shell_run(const std::string& command) { processes_.shell(command); }

void LinkHost::console_error(std::string_view text) {
    std::fputs(platform::sjis_to_utf8(text).c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace zabu::atl
