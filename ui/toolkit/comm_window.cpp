#include "ui/toolkit/comm_window.h"

#include "frame/report.h"
#include "platform/keys.h"
#include "platform/text_codec.h"

namespace zabu::ui {

void TerminalCommWindow::show(int attr, std::string_view text) {
    // The print draws the cells the window owns; the screen shows them at
    // its own pace.
    if (slot_ >= 0 && tk_.window(slot_)) {
        tk_.win_print(slot_, attr, text);
        return;
    }
    tk_.main_print(attr, text);
}

namespace {

// CTRL and SHIFT are sensed from the presses they come with, and a key kept
// down repeats: none of those presses is the key the window waits for. The
// window waits for the combination to be let go, and so does its end, so
// that a closing key typed with it does not open the window again.
void combination_release_wait(Toolkit& tk) {
    platform::Keyboard& kb = tk.hub().keyboard();
    while (!kb.key_closed() && kb.key_down(platform::kScanCtrl) &&
           kb.key_down(platform::kScanShift))
        tk.frame_wait(1);
    tk.key_flush();
}

}  // namespace

void TerminalCommWindow::debug_window(std::string_view text) {
    int w = tk_.win_open(10, 6, 69, 17, false, 8, 225, 161, link::kDebugWindowPrompt,
                         link::kDebugWindowTitle);
    if (w < 0) {
        show(0, text);
        return;
    }
    tk_.win_show(w);
    tk_.win_print(w, 0, text);
    tk_.win_refresh(w);
    combination_release_wait(tk_);
    tk_.key_wait();
    combination_release_wait(tk_);
    tk_.win_hide(w);
    tk_.win_close(w);
}

int TerminalCommWindow::take(int slot) {
    int previous = slot_;
    slot_ = slot;
    return previous;
}

namespace {

constexpr int kHeadlessSource = 0x4300;  // the input hub's id for the batches
constexpr int kLinesPerCheck = 16;

}  // namespace

HeadlessCommWindow::HeadlessCommWindow(platform::InputHub& hub, std::FILE* err)
    : hub_(hub), err_(err), next_out_us_(hub.clock().monotonic_us() + platform::kFrameUs) {
    hub_.source_add(kHeadlessSource, -1, {}, [this] { held_out(); });
}

HeadlessCommWindow::~HeadlessCommWindow() {
    flush();
    hub_.source_remove(kHeadlessSource);
}

void HeadlessCommWindow::line_out(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (err_) {
        // Into the stream's buffer, in order with everything else written
        // to it; held_out() flushes it.
        utf8_.clear();
        platform::sjis_to_utf8_append(line, utf8_);
        utf8_ += '\n';
        std::fwrite(utf8_.data(), 1, utf8_.size(), err_);
    }
    frame::report_sink().log_held("COM", frame::kLogMaskScreen, line);
    log_held_ = true;
}

void HeadlessCommWindow::held_out() {
    if (err_) std::fflush(err_);
    if (log_held_) frame::report_sink().log_release();
    log_held_ = false;
    next_out_us_ = hub_.clock().monotonic_us() + platform::kFrameUs;
}

void HeadlessCommWindow::show(int, std::string_view text) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
        pending_ += text;
        return;
    }
    do {
        if (pending_.empty()) {
            line_out(text.substr(0, nl));
        } else {
            pending_ += text.substr(0, nl);
            line_out(pending_);
            pending_.clear();
        }
        text.remove_prefix(nl + 1);
        nl = text.find('\n');
    } while (nl != std::string_view::npos);
    pending_ += text;
    // The clock is asked every few lines: a flood goes out about once a
    // frame, and slower lines at the wait before the next one.
    if (++lines_unchecked_ >= kLinesPerCheck) {
        lines_unchecked_ = 0;
        if (hub_.clock().monotonic_us() >= next_out_us_) held_out();
    }
}

void HeadlessCommWindow::flush() {
    if (!pending_.empty()) {
        std::string rest = std::move(pending_);
        pending_.clear();
        line_out(rest);
    }
    held_out();
}

}  // namespace zabu::ui
