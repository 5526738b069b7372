// The real terminal: the cell screen and the keyboard over ncursesw.
// The grid is kept here as Shift-JIS cells and converted to UTF-8 glyphs
// only when a changed row is drawn. On a terminal of exactly 24 rows the
// grid's last row (the function-key labels) is left out and every other row
// keeps its place; a terminal smaller than 80x24 shows a notice instead of
// the grid until it is made large enough again.
// The terminal is restored on every way out: destruction, exit(),
// terminal_restore() (for the fatal-error path) and fatal signals.
// A terminal shows presses, never releases: held keys are emulated from the
// presses (see Keyboard::key_held and key_down).
// Drawing keeps the frame pace: what flush() asks for is drawn by the next
// wait (screen_settle: the program has done its work, the screen is whole),
// at most once a frame; a program busy for a frame without waiting gets it
// from a flush then. A stream of prints costs one draw a frame.
#pragma once
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/linux/terminal_glyphs.h"
#include "platform/linux/terminal_keys.h"
#include "platform/screen.h"

namespace zabu::platform {

class Terminal : public CellScreen, public Keyboard {
  public:
    // The terminal on standard input and output (or the given descriptors),
    // or nullptr when they are not a terminal or curses cannot start (run
    // headless then).
    static std::unique_ptr<Terminal> open(Clock& clock, int in_fd = 0, int out_fd = 1);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void put(int col, int row, Cell cell) override;
    Cell get(int col, int row) const override;
    void put_run(int col, int row, std::span<const Cell> cells) override;
    void cursor_set(int col, int row, bool visible) override;
    void flush() override;
    void suspend() override;
    void resume() override;
    bool interactive() const override { return true; }
    void picture_show(int col, int row, const Picture& picture) override;
    void picture_hide() override;

    int key_read() override;
    bool key_waiting() override;
    bool key_held(int scan) override;
    bool key_down(int scan) override;
    std::int64_t screen_settle() override;
    int wait_fd() const override { return wait_fd_; }
    bool key_closed() const override { return closed_; }

  private:
    // A decoded key and when it arrived.
    struct Press {
        TermKey key;
        std::int64_t at_us;
    };

    Terminal(Clock& clock, int in_fd, int out_fd) : clock_(clock), in_fd_(in_fd), out_fd_(out_fd) {}
    bool start();
    void input_pump();
    // A press leaves the input: the key was down at its arrival.
    void press_note(const Press& p);
    // Takes the presses of the key that are still held out of the input.
    bool presses_take(int scan);
    bool modifier_held(int scan);
    // Takes a pending resize; true when there was one.
    bool resize_check();
    // Draws the changed rows now.
    void draw();
    bool draw_wanted() const;
    void draw_row(int row);
    void draw_too_small();
    // Makes curses repaint the rows the picture covers.
    void picture_uncover();
    void picture_draw();

    Clock& clock_;
    int in_fd_, out_fd_;
    std::array<Cell, kScreenCols * kScreenRows> cells_{};
    std::array<bool, kScreenRows> dirty_{};
    GlyphTable glyphs_;
    KeyDecoder decoder_;
    std::deque<Press> input_;
    std::array<std::int64_t, 128> pressed_us_{};  // last press taken, per scan code
    std::int64_t shift_us_ = -1'000'000'000, ctrl_us_ = -1'000'000'000;
    std::int64_t last_byte_us_ = 0;
    int cursor_col_ = 0, cursor_row_ = 0;
    bool cursor_visible_ = false;
    bool too_small_ = false;
    int shown_rows_ = kScreenRows;  // grid rows the terminal has room for
    bool draw_wanted_ = false;      // a flush was held back for the frame pace
    std::int64_t drawn_us_ = -1'000'000'000;
    std::int64_t wanted_us_ = 0;  // since when a flush is held back
    bool suspended_ = false;
    bool closed_ = false;
    int wait_fd_ = -1;  // epoll over standard input and the resize pipe
    std::optional<Picture> picture_;
    int picture_col_ = 0, picture_row_ = 0;
    bool picture_dirty_ = false;
};

// Puts the terminal back as it was before the program started. Safe to
// call more than once and when no terminal was opened.
void terminal_restore();

}  // namespace zabu::platform
