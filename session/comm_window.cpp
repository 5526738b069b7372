#include "session/comm_window.h"

#include "frame/report.h"
#include "platform/keys.h"
#include "platform/text_codec.h"

namespace zabu::session {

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
void combination_release_wait(ui::Toolkit& tk) {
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

void HeadlessCommWindow::line_out(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (err_) {
        std::fprintf(err_, "%s\n", platform::sjis_to_utf8(line).c_str());
        std::fflush(err_);
    }
    frame::report_sink().log("COM", frame::kLogMaskScreen, line);
}

void HeadlessCommWindow::show(int, std::string_view text) {
    pending_ += text;
    std::size_t start = 0, nl;
    while ((nl = pending_.find('\n', start)) != std::string::npos) {
        line_out(std::string_view(pending_).substr(start, nl - start));
        start = nl + 1;
    }
    pending_.erase(0, start);
}

void HeadlessCommWindow::flush() {
    if (pending_.empty()) return;
    std::string rest = std::move(pending_);
    pending_.clear();
    line_out(rest);
}

}  // namespace zabu::session
