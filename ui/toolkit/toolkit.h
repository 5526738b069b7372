// The text-screen toolkit: up to 20 overlapping framed windows on the 80x25
// cell screen, the function-key label row, notices, beeps and the cursor.
// Invariant: a window draws only into the screen cells whose owner (the
// topmost shown window covering the cell) it is; the owner map changes only
// in win_show and win_hide.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/buzzer.h"
#include "platform/input_hub.h"
#include "platform/screen.h"

namespace zabu::ui {

constexpr int kWindowSlots = 20;

// The last-error codes of a failing window call.
enum WinError {
    kWinErrNone = 0,
    kWinErrMemory = 1,
    kWinErrNoSlot = 2,
    kWinErrNotOpen = 3,
    kWinErrShown = 4,
    kWinErrNotShown = 5,
    kWinErrPosition = 6,
};

// Function-key label sets.
enum LabelSet {
    kLabelsList = 0,
    kLabelsStandby = 1,
    kLabelsBusy = 2,
    kLabelsMailbox = 3,
    kLabelsNone = 4,
    kLabelsSelect = 5,
    kLabelsPager = 6,
};

struct Window {
    bool in_use = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string title, bottom_text;
    int frame_colour = 0, text_colour = 0, tab = 8;
    int col = 0, row = 0;  // print position; col may equal width (wrap pending)
    bool cursor_visible = false;
    bool wrap = true;
    bool shown = false;
    bool active = false;
    int width = 0, height = 0;
    std::vector<platform::Cell> cells;  // height rows of width cells
    int pending_lead = -1;              // win_put_char: first byte waiting for its second
    platform::Cell& at(int c, int r) { return cells[static_cast<std::size_t>(r * width + c)]; }
};

class Toolkit {
  public:
    Toolkit(platform::CellScreen& screen, platform::InputHub& hub, platform::Buzzer& buzzer);
    ~Toolkit();
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    // --- windows (failing calls return -1 and set last_error) ---
    int win_open(int left, int top, int right, int bottom, bool cursor_visible, int tab,
                 int text_colour, int frame_colour, std::string_view bottom_text,
                 std::string_view title);
    int win_close(int slot);
    int win_show(int slot);
    int win_hide(int slot);
    int win_set_title(int slot, std::string_view text);
    int win_set_bottom(int slot, std::string_view text);
    // New colours for an open window, its contents kept: what stands in the
    // old text colour takes the new one; a shown window is drawn again.
    int win_set_colours(int slot, int text_colour, int frame_colour);
    int win_goto(int slot, int col, int row);
    int win_print(int slot, int colour, std::string_view text);
    int win_printf(int slot, int colour, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    int win_print_line(int slot, int colour, std::string_view text);
    int win_print_centred(int slot, int colour, std::string_view text);
    int win_put_char(int slot, int colour, int byte);
    int win_scroll_up(int slot);
    int win_scroll_down(int slot);
    int win_set_wrap(int slot, bool on);
    int win_refresh(int slot);
    void redraw_all();
    // Reads one key's character without echo and prints it at the print position.
    int win_read_char(int slot, int colour);
    // Reads a line at the print position (at most max_len bytes), echoing it.
    std::string win_input_line(int slot, int colour, std::size_t max_len = 255);
    // Clears the interior to blanks in the text colour; print position (0, 0).
    int win_clear(int slot);

    int last_error() const { return last_error_; }
    const Window* window(int slot) const;
    // The top of the window stack, or -1.
    int top_window() const { return stack_.empty() ? -1 : stack_.back(); }
    int owner(int col, int row) const;

    // --- direct drawing ---
    void print_at(int col, int row, int colour, std::string_view text);
    void fill_row(int first_col, int last_col, int row, int colour);
    void fkey_labels(int set);
    int fkey_set() const { return fkey_set_; }

    // --- notices and beeps ---
    // One-row centred window for `frames` frame waits, ended early by a key
    // (which stays unread). A window that cannot be opened is fatal error 1.
    void notice_show(int frame_colour, int frames, std::string_view text);
    // The same window, left up for `frames` frame waits while the program
    // goes on (a session on a line must not stand still for it): a key
    // (left unread) or its time ends it. Another notice with the same text
    // gives it its time again; one with another text, or notice_show, comes
    // after it has had its time.
    void notice_linger(int frame_colour, int frames, std::string_view text);
    // Waits out a lingering notice and takes it down.
    void notice_settle();
    // The same window, waiting its full time without looking at the keyboard.
    void notice_hold(int frame_colour, int frames, std::string_view text);
    int message_window_open(int centre_col, int row, std::string_view text, std::string_view title,
                            std::string_view bottom_text, int frame_colour, int text_colour);
    void message_window_close(int slot);
    // Buzzer on for `frames` frame waits (10 the long form, 2 the field editor's).
    void error_beep(int frames = 10);
    // A pitch of its own for the toolkit's beeps; without one (0) they sound
    // at the pitch the station set from @BEEP-TONE.
    void beep_tone_set(int divider) { beep_tone_ = divider; }

    // --- the main window of a program: rows 1-22 under a title frame ---
    int main_window_open(std::string_view title, int frame_colour = 37, int text_colour = 225);
    void main_window_close();
    int main_window() const { return main_slot_; }
    // Prints into the main window (colour 0: its text colour); nothing when none is open.
    void main_print(int colour, std::string_view text);
    // A framed box of lines for `frames` frame waits or until a key.
    void box_show(std::string_view title, const std::vector<std::string>& lines, int frames);

    // --- cursor and console ---
    void cursor_place(int col, int row);
    void cursor_show();
    void cursor_hide();
    void console_fkey_line(bool on) { console_fkey_line_ = on; }
    bool console_fkey_line_on() const { return console_fkey_line_; }

    // --- keys, all waiting through the input hub ---
    // Next key; ESC when the keyboard can never deliver one (headless).
    int key_wait();
    // A waiting key, or -1.
    int key_poll();
    bool key_waiting();
    // Discards every key typed ahead.
    void key_flush();
    // Unix time the operator last typed a key this toolkit read; 0 before any.
    std::int64_t last_key_time() const { return last_key_time_; }
    // Key-group sense: is the key with this scan code held down?
    bool key_held(int scan) { return hub_.keyboard().key_held(scan); }
    void frame_wait(int n) { hub_.frame_wait(n); }

    platform::CellScreen& screen() { return screen_; }
    platform::InputHub& hub() { return hub_; }
    void flush() { screen_.flush(); }

  private:
    // Notes when the operator typed key (a key read, not -1); key.
    int key_taken(int key);
    Window* open_window(int slot);
    int fail(int code);
    void mark_owner(int slot);
    void owner_rebuild();
    void draw_frame(int slot);
    void draw_frame_text(int slot, int row, std::string_view text);
    void draw_interior_rows(int slot, int first_row, int last_row);
    void cursor_from_top(bool at_print_position);
    int print_text(int slot, int colour, std::string_view text, bool stop_at_edge);
    struct Dirty;
    void text_place(Window& w, std::uint8_t attr, std::string_view text, bool stop_at_edge,
                    Dirty& dirty);
    void row_changes_draw(int slot, Window& w, int r, const Dirty& dirty);
    void scroll_buffer_up(Window& w);
    void newline(Window& w, bool& all_dirty);
    void linger_end();

    platform::CellScreen& screen_;
    platform::InputHub& hub_;
    platform::Buzzer& buzzer_;
    std::int64_t last_key_time_ = 0;
    std::array<Window, kWindowSlots> windows_;
    std::vector<int> stack_;
    std::array<std::int8_t, platform::kScreenCols * platform::kScreenRows> owner_{};
    int last_error_ = kWinErrNone;
    int fkey_set_ = kLabelsNone;
    int beep_tone_ = 0;
    int main_slot_ = -1;
    int cursor_col_ = 0, cursor_row_ = 0;
    bool cursor_on_ = false;
    bool console_fkey_line_ = true;
    int linger_slot_ = -1;  // the lingering notice's window, or -1
    std::int64_t linger_until_ = 0;
    std::string linger_text_;
};

}  // namespace zabu::ui
