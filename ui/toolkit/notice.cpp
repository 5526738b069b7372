// Notices, message windows, beeps, the main window, the cursor and keys.
#include <algorithm>

#include "frame/report.h"
#include "platform/keys.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::ui {

namespace {
constexpr std::size_t kNoticeMax = 1024;
constexpr std::int64_t kKeyPollUs = 1'000'000;
constexpr int kLingerSource = 0x4E00;  // the input hub's id for the lingering notice
}  // namespace

namespace {

// The one-row centred notice window; the wait decides whether a key ends it.
template <class Wait>
void notice_window(Toolkit& tk, int frame_colour, std::string_view text, Wait wait) {
    if (text.size() > kNoticeMax) text = text.substr(0, kNoticeMax);
    int n = static_cast<int>((text.size() + 1) / 2);
    int slot = tk.win_open(40 - n, 12, 40 + n, 12, false, 4, 229, frame_colour, "", "");
    if (slot < 0) frame::fatal_error(1);
    tk.win_show(slot);
    tk.win_print(slot, 0, text);
    wait();
    tk.win_hide(slot);
    tk.win_close(slot);
}

}  // namespace

void Toolkit::notice_show(int frame_colour, int frames, std::string_view text) {
    notice_settle();
    notice_window(*this, frame_colour, text, [&] { hub_.frame_wait_key(frames); });
}

void Toolkit::notice_linger(int frame_colour, int frames, std::string_view text) {
    if (text.size() > kNoticeMax) text = text.substr(0, kNoticeMax);
    const std::int64_t until =
        hub_.clock().monotonic_us() + platform::kFrameUs * std::max(frames, 0);
    if (linger_slot_ >= 0 && text == linger_text_) {
        linger_until_ = until;
        hub_.wake_at(until);
        return;
    }
    notice_settle();
    int n = static_cast<int>((text.size() + 1) / 2);
    int slot = win_open(40 - n, 12, 40 + n, 12, false, 4, 229, frame_colour, "", "");
    if (slot < 0) frame::fatal_error(1);
    win_show(slot);
    win_print(slot, 0, text);
    linger_slot_ = slot;
    linger_until_ = until;
    linger_text_ = std::string(text);
    hub_.wake_at(until);
    // Every wait ends with the pumps: the notice goes when its time is up or
    // a key waits.
    hub_.source_add(kLingerSource, -1, [this] {
        if (linger_slot_ < 0) return;
        if (hub_.clock().monotonic_us() >= linger_until_ || hub_.keyboard().key_waiting())
            linger_end();
    });
}

Toolkit::~Toolkit() { hub_.source_remove(kLingerSource); }

void Toolkit::notice_settle() {
    if (linger_slot_ < 0) return;
    std::int64_t now = hub_.clock().monotonic_us();
    if (linger_until_ > now)
        hub_.frame_wait_key(
            static_cast<int>((linger_until_ - now + platform::kFrameUs - 1) / platform::kFrameUs));
    linger_end();
}

void Toolkit::linger_end() {
    if (linger_slot_ < 0) return;
    int slot = linger_slot_;
    linger_slot_ = -1;
    linger_text_.clear();
    hub_.source_remove(kLingerSource);
    win_hide(slot);
    win_close(slot);
}

void Toolkit::notice_hold(int frame_colour, int frames, std::string_view text) {
    notice_window(*this, frame_colour, text, [&] { hub_.frame_wait(frames); });
}

int Toolkit::message_window_open(int centre_col, int row, std::string_view text,
                                 std::string_view title, std::string_view bottom_text,
                                 int frame_colour, int text_colour) {
    int len = std::max(static_cast<int>(text.size()), 1);
    int left = centre_col - len / 2;
    int right = left + len - 1;
    if (left < 1 || left > 78) return fail(kWinErrPosition);
    int slot =
        win_open(left, row, right, row, false, 8, text_colour, frame_colour, bottom_text, title);
    if (slot < 0) return -1;
    win_set_wrap(slot, false);
    win_show(slot);
    win_print(slot, 0, text);
    return slot;
}

void Toolkit::message_window_close(int slot) {
    if (slot < 0) return;
    win_hide(slot);
    win_close(slot);
}

void Toolkit::error_beep(int frames) {
    if (beep_tone_ > 0) buzzer_.tone_set(beep_tone_);
    buzzer_.on();
    hub_.frame_wait(frames);
    buzzer_.off();
}

int Toolkit::main_window_open(std::string_view title, int frame_colour, int text_colour) {
    if (main_slot_ >= 0) return main_slot_;
    int slot = win_open(0, 1, 79, 22, false, 8, text_colour, frame_colour, "", title);
    if (slot < 0) return -1;
    win_show(slot);
    main_slot_ = slot;
    return slot;
}

void Toolkit::main_window_close() {
    if (main_slot_ < 0) return;
    int slot = main_slot_;
    win_close(slot);
}

void Toolkit::main_print(int colour, std::string_view text) {
    if (main_slot_ >= 0) win_print(main_slot_, colour, text);
}

void Toolkit::box_show(std::string_view title, const std::vector<std::string>& lines, int frames) {
    int w = static_cast<int>(title.size()) + 2;
    for (const auto& l : lines) w = std::max(w, static_cast<int>(l.size()) + 2);
    w = std::min(w, 78);
    int h = std::max(static_cast<int>(lines.size()), 1);
    int left = 40 - w / 2, top = 12 - h / 2;
    int slot = win_open(left, top, left + w - 1, top + h - 1, false, 8, 225, 161, "", title);
    if (slot < 0) frame::fatal_error(1);
    win_set_wrap(slot, false);
    win_show(slot);
    // Centred like win_print_centred, but without its newline: the last
    // line must not scroll the first one away.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int pad = std::max((w - static_cast<int>(lines[i].size())) / 2, 0);
        win_goto(slot, 0, static_cast<int>(i));
        win_print(slot, 0, std::string(static_cast<std::size_t>(pad), ' ') + lines[i]);
    }
    hub_.frame_wait_key(frames);
    win_hide(slot);
    win_close(slot);
}

void Toolkit::cursor_place(int col, int row) {
    cursor_col_ = std::clamp(col, 0, platform::kScreenCols - 1);
    cursor_row_ = std::clamp(row, 0, platform::kScreenRows - 1);
    screen_.cursor_set(cursor_col_, cursor_row_, cursor_on_);
}

void Toolkit::cursor_show() {
    cursor_on_ = true;
    screen_.cursor_set(cursor_col_, cursor_row_, true);
}

void Toolkit::cursor_hide() {
    cursor_on_ = false;
    screen_.cursor_set(cursor_col_, cursor_row_, false);
}

int Toolkit::key_wait() {
    platform::Keyboard& kb = hub_.keyboard();
    screen_.flush();
    for (;;) {
        if (kb.key_waiting()) {
            int k = kb.key_read();
            if (k >= 0) return key_taken(k);
        }
        // Nobody can answer, or the run is to end: the window is cancelled.
        if (kb.key_closed() || hub_.quit_raised()) return platform::kKeyEsc;
        hub_.wait_until(hub_.clock().monotonic_us() + kKeyPollUs);
    }
}

int Toolkit::key_poll() {
    platform::Keyboard& kb = hub_.keyboard();
    return kb.key_waiting() ? key_taken(kb.key_read()) : -1;
}

int Toolkit::key_taken(int key) {
    if (key >= 0) last_key_time_ = hub_.clock().unix_time();
    return key;
}

bool Toolkit::key_waiting() { return hub_.keyboard().key_waiting(); }

void Toolkit::key_flush() {
    platform::Keyboard& kb = hub_.keyboard();
    while (kb.key_waiting() && key_taken(kb.key_read()) >= 0) {
    }
}

}  // namespace zabu::ui
