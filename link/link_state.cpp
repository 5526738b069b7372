// Command and converse mode, connect and disconnect recognition, the
// link-state query and ending a link.
#include "link/link_state.h"

#include <optional>

#include "common/callsign.h"
#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "link/identify.h"
#include "link/line_read.h"

namespace zabu::link {

namespace {

constexpr std::int64_t kEndLinkUs = 60'000'000;
// A TNC that never answers the link-state query: after this long the link
// counts as down (the only answer that lets the caller go on safely).
constexpr std::int64_t kQueryGiveUpUs = 60'000'000;
constexpr std::int64_t kKeyPollUs = 5 * platform::kFrameUs;
constexpr int kNoLine = -100;

bool contains(std::string_view s, std::string_view t) { return s.find(t) != s.npos; }

// The wildcard match without letter folding: '*' stands for the rest, '?'
// for one character.
bool match_exact_case(std::string_view pattern, std::string_view text) {
    std::size_t i = 0;
    for (char c : pattern) {
        if (c == '*') return true;
        if (i >= text.size()) return false;
        if (c != '?' && c != text[i]) return false;
        ++i;
    }
    return i == text.size();
}

// Tried at every position of the line.
bool matches_somewhere(std::string_view pattern, std::string_view line) {
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (match_exact_case(pattern, line.substr(i))) return true;
    return false;
}

bool cd_up(Ports& p) { return p.port_status(p.current_port()) & kStatusCd; }

// One line from the current port, waiting at most until the deadline.
// kNoLine when the deadline passed or the line is gone.
int line_until(Ports& p, std::string& out, std::size_t size, std::int64_t deadline) {
    auto& clock = p.hub().clock();
    const int port = p.current_port();
    for (;;) {
        // A quit request raised during the wait shortens it too.
        deadline = p.hub().quit_bound(deadline);
        out.clear();
        // The deadline reaches into the line too: a peer that stops in mid-line
        // must not hold a wait that f10 cannot end (a disconnect's).
        int n = line_read(p, port, out, size, false, deadline);
        if (n == kLineTimedOut) return kNoLine;
        if (n != 0 || !out.empty()) return n;
        std::int64_t now = clock.monotonic_us();
        if (now >= deadline || p.line_drained(port)) return kNoLine;
        p.wait_input(std::min(deadline, now + kKeyPollUs));
        if (f10_pressed(p)) {
            f10_abort(p);
            return kLineAborted;
        }
    }
}

}  // namespace

void tnc_escape(Ports& p, int port) {
    if (!p.in_use(port)) return;
    const int type = p.record(port).tnc;
    if (!tnc_ends_link_after_sending(type)) p.hub().frame_wait(10);
    if (tnc_has_command_mode(type)) p.port_send_char(port, 0x03);
    p.hub().frame_wait(p.record(port).wait_cmd);
}

void tnc_converse(Ports& p, int port) {
    if (!p.in_use(port) || !tnc_has_command_mode(p.record(port).tnc)) return;
    p.port_send_text(port,
                     "\x03"
                     "CONVERS\n");
}

int link_connected(Ports& p, std::string_view line) {
    if (!contains(line, "*** CONNECTED to")) return 0;
    std::string_view cut = line.substr(0, line.find_first_of("\r\n"));
    auto words = split_words(cut, " \t");
    bool found = false;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (ascii_iequal(words[i], "TO")) {
            identify_partner(p, words[i + 1]);
            found = true;
            break;
        }
    }
    if (!found)
        frame::notice(kYellow, 65, "%s",
                      sjc("TNCからのコネクト通知文字列が不正で、正確な判断ができません"));
    if (p.record(p.current_port()).dcd == 1) return cd_up(p) ? 1 : -1;
    return callsign_check(p.session().linked_station) ? 1 : -1;
}

int link_check(Ports& p, std::string_view line) {
    const PortRecord& r = p.record(p.current_port());
    if (r.dcd == 1) return cd_up(p) ? 1 : -1;
    switch (r.tnc) {
        case kTncSerial:
        case kTncBridge:
            return contains(line, "*** DISCONNECTED") ? -1 : 1;
        case kTncTnc2:
        case kTncKpc2:
        case kTncKpc4:
            return contains(line, "*** DISCONNECTED") ? link_query(p) : 1;
        case kTncTnc2_114:
            return line.ends_with("*** DISCONNECTED") ? link_query(p) : 1;
        case kTncSerialFbb:
            return (p.port_status(p.current_port()) & kStatusDsr) ? 1 : -1;
        default:
            return 1;
    }
}

int link_query(Ports& p) {
    const int port = p.current_port();
    if (!p.in_use(port)) return -1;
    const PortRecord& r = p.record(port);
    if (r.dcd == 1) return cd_up(p) ? 1 : -1;
    if (!tnc_has_command_mode(r.tnc)) return -1;
    if (p.line_gone(port)) return -1;
    tnc_escape(p, port);
    p.port_send_text(port, "C\n");
    std::int64_t deadline = p.hub().clock().monotonic_us() + kQueryGiveUpUs;
    std::string line;
    for (;;) {
        int n = line_until(p, line, 250, deadline);
        if (n == kNoLine || n == kLineAborted) return -1;  // aborted: disconnected already
        if (matches_somewhere("Link state is: CONNECTED to*", line)) {
            tnc_converse(p, port);
            return 1;
        }
        if (matches_somewhere("Link state is: DISCONNECTED*", line)) return -1;
        if (f10_pressed(p)) {
            f10_abort(p);
            return -1;
        }
    }
}

namespace {

// Reads lines until link_check says the link is down or the time is up.
// True when it went down.
bool wait_link_down(Ports& p, std::int64_t deadline) {
    std::string line;
    for (;;) {
        int n = line_until(p, line, 256, deadline);
        if (n == kNoLine) return p.line_gone(p.current_port());
        if (n == kLineAborted) return true;
        if (link_check(p, line) < 0) return true;
    }
}

}  // namespace

void link_disconnect(Ports& p) {
    const int port = p.current_port();
    if (!p.in_use(port)) return;
    // A quit request ends the link once, from the first reader that sees it;
    // the readers after it end without another wait for the link to fall.
    if (p.hub().quit_raised()) {
        if (p.quit_link_ended) return;
        p.quit_link_ended = true;
    }
    const int type = p.record(port).tnc;
    if (type == kTncSerial) {
        p.port_send_text(port, "\n*** DISCONNECTED\n");
        return;
    }
    if (type == kTncSerialFbb) {
        p.port_set_rts(port, false);
        return;
    }
    bool was_busy = p.f10_busy;
    p.f10_busy = true;  // f10 during this wait means nothing more
    tnc_escape(p, port);
    p.port_send_text(port, "D\n");
    wait_link_down(p, p.hub().clock().monotonic_us() + kEndLinkUs);
    p.f10_busy = was_busy;
}

void link_bye(Ports& p) {
    const int port = p.current_port();
    if (!p.in_use(port)) return;
    if (p.record(port).tnc == kTncSerialFbb) {
        p.port_set_rts(port, false);
        return;
    }
    if (p.cfg().bbs_bye_cmd) {
        link_disconnect(p);
        return;
    }
    p.port_send_text(port, "B\n");
    if (!wait_link_down(p, p.hub().clock().monotonic_us() + kEndLinkUs)) link_disconnect(p);
    tnc_escape(p, port);
}

void tnc_drain(Ports& p, int port) {
    if (!p.in_use(port)) return;
    p.hub().frame_wait(1);
    // Bounded: a stream that keeps coming does not hold the drain.
    const PortDriver* d = p.driver(port);
    std::size_t n = d ? d->size() + 4096 : 0;
    while (n-- > 0 && p.port_read_char(port) >= 0) {
    }
}

void tnc_drain_all(Ports& p) {
    for (int port = 0; port < kPortCount; ++port) tnc_drain(p, port);
}

}  // namespace zabu::link
