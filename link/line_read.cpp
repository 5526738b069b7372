// Reading text lines from a port.
#include "link/line_read.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "frame/report.h"
#include "link/link_state.h"

namespace zabu::link {

namespace {

// How long one wait for data lasts before the held keys are sensed again.
constexpr std::int64_t kKeyPollUs = 5 * platform::kFrameUs;

// The most one read takes from the ring at once.
constexpr std::size_t kBlock = 512;

// Stored and shown as they are: 0x20 and above, TAB, ESC.
bool printable(std::uint8_t c) { return c >= 0x20 || c == '\t' || c == 0x1B; }

// Where the run of printable bytes from i ends. Text is mostly such runs, so
// eight bytes are looked at a time for the first below 0x20.
std::size_t printable_end(std::span<const std::uint8_t> s, std::size_t i) {
    const std::size_t n = s.size();
    for (;;) {
        while (std::endian::native == std::endian::little && i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            // The high bit of the first byte below 0x20 is set, and none
            // before it (a borrow only comes from such a byte).
            std::uint64_t low = (word - 0x2020202020202020u) & ~word & 0x8080808080808080u;
            if (low) {
                i += static_cast<std::size_t>(std::countr_zero(low)) / 8;
                break;
            }
            i += 8;
        }
        while (i < n && s[i] >= 0x20) ++i;
        if (i < n && printable(s[i])) {
            ++i;
            continue;
        }
        return i;
    }
}

bool ring_empty(Ports& p, int port) {
    const PortDriver* d = p.driver(port);
    return !d || d->count() == 0;
}

enum class Held { kNone, kF10, kGrph, kDebug };

Held held_keys(Ports& p) {
    auto& kb = p.hub().keyboard();
    if (f10_pressed(p)) return Held::kF10;
    if (kb.key_held(kScanGrph)) return Held::kGrph;
    if (kb.key_held(kScanCtrl) && kb.key_held(kScanShift)) return Held::kDebug;
    return Held::kNone;
}

// What the held keys do to a read that has `text` so far: a result to end
// the read with, or nothing when reading goes on.
std::optional<int> held_keys_act(Ports& p, const std::string& text) {
    switch (held_keys(p)) {
        case Held::kNone:
            break;
        case Held::kF10:
            f10_abort(p);
            return kLineAborted;
        case Held::kGrph:
            frame::notice(kWhite, 65, "%s", sjc("強制解除"));
            return static_cast<int>(text.size());
        case Held::kDebug:
            p.view().debug_window(string_printf("[%s]\n", text.c_str()));
            break;
    }
    return std::nullopt;
}

// Under a stream of blocks the clock is looked at once every this many: a
// clock read costs about what a short line's echo does.
constexpr int kSenseBlocks = 8;

// Senses the held keys at most once a frame (for all reads together), and
// always after a wait: a held key acts within a frame or two of its press,
// even behind a reader that takes a millisecond a line.
class HeldSense {
  public:
    explicit HeldSense(Ports& p) : p_(p) {}
    void now() {
        p_.keys_due_us = 0;
        p_.keys_blocks_left = 0;
    }
    std::optional<int> act(const std::string& text) {
        if (p_.keys_blocks_left > 0) {
            --p_.keys_blocks_left;
            return std::nullopt;
        }
        p_.keys_blocks_left = kSenseBlocks - 1;
        std::int64_t t = p_.hub().clock().monotonic_us();
        if (t < p_.keys_due_us) return std::nullopt;
        p_.keys_due_us = t + platform::kFrameUs;
        return held_keys_act(p_, text);
    }

  private:
    Ports& p_;
};

// The bytes of one block read go to the text, the communication window and
// the line log: XON, XOFF and LF dropped, printable runs shown in the
// receive colour with one call each, other control bytes stored and shown
// as the byte plus 0x40 in reverse. True when the block ended with the CR
// that ends the line (its line end is shown and logged then).
bool received_take(Ports& p, const PortRecord& r, std::span<const std::uint8_t> block,
                   std::string& text) {
    std::size_t i = 0;
    const std::size_t n = block.size();
    while (i < n) {
        std::size_t run = printable_end(block, i);
        if (run > i) {
            std::string_view piece(reinterpret_cast<const char*>(block.data()) + i, run - i);
            text.append(piece);
            p.show(r.rx_color, piece);
            p.line_log().write_received_run(piece);
            i = run;
            continue;
        }
        std::uint8_t c = block[i++];
        if (c == kXon || c == kXoff || c == 0x0A) continue;
        if (c == 0x0D) {
            p.show(r.rx_color, "\n");
            p.line_log().write_received(c);
            return true;
        }
        text += static_cast<char>(c);
        char shown = static_cast<char>(c + 0x40);
        p.show(r.rx_color | kReverse, std::string_view(&shown, 1));
        p.line_log().write_received(c);
    }
    return false;
}

// Drops a byte of the rest of a line cut at its buffer (the CR that ends it
// goes too). The first byte dropped tells.
void cut_rest_drop(Ports& p, int port, unsigned char c) {
    Ports::LineCut& cut = p.line_cut[port];
    p.line_log().write_received(c);
    if (c == 0x0D) {
        cut = {};
        return;
    }
    if (c == 0x0A || c == kXon || c == kXoff) return;
    if (!cut.dropping) {
        cut.dropping = true;
        frame::notice(kYellow, 65, sjc("%c ポートの行が長すぎます(%zuバイトまで)"),
                      port_letter(port), cut.kept);
        frame::log_event("ERR", 1, "port %c: a line longer than %zu bytes was cut there",
                         port_letter(port), cut.kept);
    }
}

}  // namespace

bool f10_pressed(Ports& p) {
    return !p.f10_busy && (p.hub().quit_raised() || p.hub().keyboard().key_held(kScanF10));
}

void f10_abort(Ports& p) {
    p.f10_busy = true;
    link_disconnect(p);
    p.hub().frame_wait(10);
    while (p.hub().keyboard().key_down(kScanF10)) p.hub().frame_wait(1);
    p.f10_busy = false;
}

namespace {

// One line_read: bytes go to the line as they come; between them the
// reader decides whether the line is over (the line gone, a prompt that
// ends without CR, the deadline) or waits.
class LineReader {
  public:
    LineReader(Ports& p, int port, std::string& out, std::size_t size, bool wait,
               std::int64_t deadline_us, const char* open_prompt)
        : p_(p),
          port_(port),
          r_(p.record(port)),
          out_(out),
          size_(size),
          wait_(wait),
          deadline_us_(deadline_us),
          open_prompt_(open_prompt),
          sense_(p) {}

    int run() {
        std::uint8_t block[kBlock];
        for (;;) {
            // Never more than the line still has room for: every byte taken
            // is stored or dropped, so a cut line leaves the rest in the ring.
            std::size_t room = std::min(sizeof block, size_ - 2 - text_.size());
            int got = p_.port_read_until(port_, block, room, 0x0D);
            bool waited = false;
            std::optional<int> end =
                got > 0 ? block_take(std::span(block, static_cast<std::size_t>(got)))
                        : quiet_take(waited);
            if (end) return *end;
            if (!waited) continue;
            sense_.now();  // a wait has passed: the keys are looked at again
            if (auto held = sense_.act(text_)) return line_give(*held);
        }
    }

  private:
    int line_give(int result) {
        out_ = std::move(text_);
        return result;
    }

    // A block read: the line's result once it is over.
    std::optional<int> block_take(std::span<const std::uint8_t> block) {
        if (p_.line_cut[port_].kept > 0) {
            for (std::uint8_t c : block) cut_rest_drop(p_, port_, c);
            if (auto end = sense_.act(text_)) return line_give(*end);
            return std::nullopt;
        }
        wait_ = true;
        bool line_end = received_take(p_, r_, block, text_);
        if (auto end = sense_.act(text_)) return line_give(*end);
        if (line_end) return line_give(static_cast<int>(text_.size()));
        if (text_.size() >= size_ - 2) {
            // The line stays one line: its rest is dropped, not read as the
            // next one.
            p_.line_cut[port_] = {size_ - 2, false};
            text_.resize(sjis_whole_len(text_));  // never half a double-byte character
            return line_give(static_cast<int>(text_.size()));
        }
        return std::nullopt;
    }

    // Nothing read: the line's result once it is over; waited when time
    // passed (or a wait was decided) before the next read.
    std::optional<int> quiet_take(bool& waited) {
        const bool dsr_lost = r_.tnc == kTncSerialFbb && !(p_.port_status(port_) & kStatusDsr);
        if (!wait_) {
            if (!dsr_lost) out_.clear();
            return 0;
        }
        if (dsr_lost) {
            if (!p_.rx_empty(port_)) return std::nullopt;  // what came before DSR fell
            out_ = "*** DISCONNECTED";
            return 16;
        }
        if (ring_empty(p_, port_) && p_.line_gone(port_)) {
            if (!p_.rx_empty(port_)) return std::nullopt;  // its last bytes came in
            // The far end is gone and said so already: nothing more comes.
            p_.line_cut[port_] = {};
            return line_give(static_cast<int>(text_.size()));
        }
        waited = true;
        const bool nul_end = !text_.empty() && text_.back() == '\0';
        const bool open = text_.ends_with("cmd:") || (open_prompt_ && text_.ends_with('>') &&
                                                      wildcard_match(text_, open_prompt_) == 0);
        if (ring_empty(p_, port_) && (open || nul_end)) {
            // A prompt ends without CR: give it as a line once the TNC has
            // been quiet for three frames.
            p_.hub().frame_wait(3);
            if (ring_empty(p_, port_) || nul_end)
                return line_give(static_cast<int>(text_.size()) + 1);
            return std::nullopt;
        }
        // A peer that stops in mid-line must not hold an unattended run.
        std::int64_t now = p_.hub().clock().monotonic_us();
        if (deadline_us_ > 0 && now >= deadline_us_) return line_give(kLineTimedOut);
        std::int64_t until = now + kKeyPollUs;
        if (deadline_us_ > 0) until = std::min(until, deadline_us_);
        p_.wait_input(until);
        return std::nullopt;
    }

    Ports& p_;
    const int port_;
    const PortRecord& r_;
    std::string& out_;
    const std::size_t size_;
    bool wait_;
    const std::int64_t deadline_us_;
    const char* const open_prompt_;
    HeldSense sense_;
    std::string text_;
};

}  // namespace

int line_read(Ports& p, int port, std::string& out, std::size_t size, bool wait,
              std::int64_t deadline_us, const char* open_prompt) {
    if (!p.in_use(port)) return kLineNotInUse;
    if (size < 2) frame::fatal_error(30);
    if (size == 2) {  // room for no byte: the line is cut before it starts
        out.clear();
        return 0;
    }
    return LineReader(p, port, out, size, wait, deadline_us, open_prompt).run();
}

int line_read_timed(Ports& p, int port, std::string& out, int seconds, std::size_t size,
                    std::int64_t deadline_us) {
    if (!p.in_use(port)) return kLineNotInUse;
    auto& clock = p.hub().clock();
    const std::int64_t quiet_us = static_cast<std::int64_t>(std::max(seconds, 0)) * 1'000'000;
    std::int64_t last = clock.monotonic_us();
    std::string text;
    // A line longer than the buffer keeps what fits; its rest is dropped.
    const std::size_t limit = size > 1 ? size - 1 : 1;
    int result = 0;
    HeldSense sense(p);
    std::uint8_t block[kBlock];
    for (;;) {
        std::size_t room = std::min(sizeof block, limit - text.size());
        int got = p.port_read_until(port, block, room, 0x0D);
        if (got > 0) {
            last = clock.monotonic_us();
            auto n = static_cast<std::size_t>(got);
            if (p.line_cut[port].kept > 0) {
                for (std::size_t i = 0; i < n; ++i) cut_rest_drop(p, port, block[i]);
                continue;
            }
            bool cr = block[n - 1] == 0x0D;
            if (cr) --n;
            for (std::size_t i = 0; i < n; ++i) {
                std::uint8_t c = block[i];
                if (c == 0 || c == 0x0A || c == kXon || c == kXoff) continue;
                text += static_cast<char>(c);
            }
            if (auto end = sense.act(text)) {
                result = *end == kLineAborted ? kLineAborted : 0;
                break;
            }
            if (cr) break;
            if (text.size() >= limit) {
                p.line_cut[port] = {limit, false};
                text.resize(sjis_whole_len(text));
                break;
            }
            continue;
        } else {
            std::int64_t now = clock.monotonic_us();
            if (now - last > quiet_us) break;
            if (ring_empty(p, port) && p.line_gone(port)) {
                if (p.rx_empty(port)) break;
                continue;  // its last bytes came in
            }
            if (deadline_us > 0 && now >= deadline_us) {
                result = kLineTimedOut;
                break;
            }
            std::int64_t until = std::min(last + quiet_us + 1, now + kKeyPollUs);
            if (deadline_us > 0) until = std::min(until, deadline_us);
            p.wait_input(until);
        }
        sense.now();
        if (auto end = sense.act(text)) {
            result = *end == kLineAborted ? kLineAborted : 0;
            break;
        }
    }
    p.show(p.record(port).rx_color, text);
    out = std::move(text);
    return result < 0 ? result : static_cast<int>(out.size());
}

}  // namespace zabu::link
