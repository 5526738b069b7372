/*
 * Carries the forwarding dialogue over whichever port is current. Reads and waits run in short
 * slices against a monotonic deadline, so a quit request is seen while the line is silent. Input
 * already received is looked at before a gone line is reported, which lets a partner's last line
 * through. The built-in prompt wait runs on the line reader and so shares its rules.
 */
#include "forward/ports_link.h"

#include "common/text.h"
#include "link/identify.h"
#include "link/line_read.h"
#include "link/tnc.h"

namespace zabu::forward {

namespace {
constexpr std::size_t kLineMax = 1024;      // a longer line keeps what fits
constexpr std::int64_t kSliceUs = 500'000;  // the quit request is seen this often
}  // namespace

void PortsLink::send(std::string_view text) { ports_.port_send_text(text); }

Charset PortsLink::charset() { return link::partner_charset(ports_); }

// On a time-out out is untouched and the part taken so far is discarded: after "half" times out, a
// later " a line" is returned alone.
ReadStatus PortsLink::read_line(std::string& out, int seconds) {
    const int port = ports_.current_port();
    std::int64_t deadline = ports_.hub().clock().monotonic_us() + std::int64_t{seconds} * 1'000'000;
    std::string so_far;
    for (;;) {
        if (quit_.pending()) return ReadStatus::kLost;
        std::int64_t now = ports_.hub().clock().monotonic_us();
        std::int64_t slice = std::min(deadline, now + kSliceUs);
        std::string piece;
        // A line that comes in slices still fits the one buffer.
        int n = link::line_read(ports_, port, piece, kLineMax - so_far.size(), true, slice);
        if (n == link::kLineNotInUse) return ReadStatus::kFailed;
        if (n == link::kLineAborted) return ReadStatus::kLost;
        if (n == link::kLineTimedOut) {
            // The next read gets only the room left: 700 characters held leave 324 of 1024.
            so_far += piece;
            if (ports_.line_drained(port)) return ReadStatus::kLost;
            if (ports_.hub().clock().monotonic_us() >= deadline) return ReadStatus::kTimeout;
            continue;
        }
        out = strip_crlf(so_far + piece);
        // Empty text on a drained line is the end of the link, not a blank line.
        if (out.empty() && ports_.line_drained(port)) return ReadStatus::kLost;
        if (link::link_check(ports_, out) < 0) return ReadStatus::kLost;
        return ReadStatus::kLine;
    }
}

ReadStatus PortsLink::wait_data(int seconds) {
    const int port = ports_.current_port();
    auto& clock = ports_.hub().clock();
    std::int64_t deadline = clock.monotonic_us() + std::int64_t{seconds} * 1'000'000;
    for (;;) {
        if (quit_.pending()) return ReadStatus::kLost;
        if (!ports_.in_use(port)) return ReadStatus::kFailed;
        const link::PortDriver* d = ports_.driver(port);
        // Bytes are counted, not taken, so the next read_line still gets them.
        if (d && d->count() > 0) return ReadStatus::kLine;
        if (ports_.line_gone(port)) {
            if (ports_.rx_empty(port)) return ReadStatus::kLost;
            continue;  // its last bytes came in
        }
        if (link::f10_pressed(ports_)) {
            link::f10_abort(ports_);
            return ReadStatus::kLost;
        }
        std::int64_t now = clock.monotonic_us();
        if (now >= deadline) return ReadStatus::kTimeout;
        // Wakes within 5 frames so that quit and f10 are noticed without input.
        ports_.wait_input(std::min(deadline, now + 5 * platform::kFrameUs));
    }
}

PromptResult PortsLink::wait_prompt() {
    if (prompt_) return prompt_->prompt_wait();
    for (;;) {
        std::string line;
        // The 180 s start again with each line, so they limit silence, not the whole wait.
        switch (read_line(line, 180)) {
            case ReadStatus::kLine:
                if (!line.empty() && line.back() == '>') return PromptResult::kPrompt;
                break;
            case ReadStatus::kTimeout:
                // After mere silence the link may still be up, so it is ended here.
                drop();
                return PromptResult::kLost;
            case ReadStatus::kLost:
                return PromptResult::kLost;
            case ReadStatus::kFailed:
                return PromptResult::kFailed;
        }
    }
}

void PortsLink::drop() { link::link_disconnect(ports_); }

// Time for what was sent to go out before the disconnect; a line whose
// link sends it all before it ends needs none.
void PortsLink::pause() {
    if (link::tnc_ends_link_after_sending(ports_.record(ports_.current_port()).tnc)) return;
    ports_.hub().frame_wait(50);
}

}  // namespace zabu::forward
