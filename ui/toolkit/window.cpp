// Window slots, the window stack, the owner map and drawing frames.
#include <algorithm>
#include <new>

#include "common/sjis.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::ui {

using platform::Cell;
using platform::kScreenCols;
using platform::kScreenRows;
using platform::text_cells;

namespace {

constexpr std::size_t kMaxText = 100;

std::string cut_text(std::string_view text) { return width_cut(text, kMaxText); }

std::uint8_t attr_byte(int colour) { return static_cast<std::uint8_t>(colour & 0xFF); }

}  // namespace

Toolkit::Toolkit(platform::CellScreen& screen, platform::InputHub& hub, platform::Buzzer& buzzer)
    : screen_(screen), hub_(hub), buzzer_(buzzer) {
    owner_.fill(-1);
}

int Toolkit::fail(int code) {
    last_error_ = code;
    return -1;
}

Window* Toolkit::open_window(int slot) {
    if (slot < 0 || slot >= kWindowSlots || !windows_[static_cast<std::size_t>(slot)].in_use)
        return nullptr;
    return &windows_[static_cast<std::size_t>(slot)];
}

const Window* Toolkit::window(int slot) const {
    if (slot < 0 || slot >= kWindowSlots || !windows_[static_cast<std::size_t>(slot)].in_use)
        return nullptr;
    return &windows_[static_cast<std::size_t>(slot)];
}

int Toolkit::owner(int col, int row) const {
    if (col < 0 || col >= kScreenCols || row < 0 || row >= kScreenRows) return -1;
    return owner_[static_cast<std::size_t>(row * kScreenCols + col)];
}

int Toolkit::win_open(int left, int top, int right, int bottom, bool cursor_visible, int tab,
                      int text_colour, int frame_colour, std::string_view bottom_text,
                      std::string_view title) {
    if (bottom < top || right < left) return fail(kWinErrPosition);
    int slot = -1;
    for (int i = 0; i < kWindowSlots; ++i) {
        if (!windows_[static_cast<std::size_t>(i)].in_use) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return fail(kWinErrNoSlot);
    Window w;
    w.left = left;
    w.top = top;
    w.right = right;
    w.bottom = bottom;
    w.width = right - left + 1;
    w.height = bottom - top + 1;
    w.title = cut_text(title);
    w.bottom_text = cut_text(bottom_text);
    w.frame_colour = frame_colour | 1;
    w.text_colour = text_colour | 1;
    w.tab = tab > 0 ? tab : 8;
    w.cursor_visible = cursor_visible;
    try {
        w.cells.assign(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height),
                       Cell{' ', attr_byte(w.text_colour)});
    } catch (const std::bad_alloc&) {
        return fail(kWinErrMemory);
    }
    w.in_use = true;
    windows_[static_cast<std::size_t>(slot)] = std::move(w);
    return slot;
}

int Toolkit::win_close(int slot) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    // A caller that forgot to hide must not leave a freed slot on the stack.
    if (w->shown) win_hide(slot);
    if (slot == main_slot_) main_slot_ = -1;
    *w = Window{};
    return 0;
}

void Toolkit::mark_owner(int slot) {
    const Window& w = windows_[static_cast<std::size_t>(slot)];
    int c0 = std::max(w.left - 1, 0), c1 = std::min(w.right + 1, kScreenCols - 1);
    int r0 = std::max(w.top - 1, 0), r1 = std::min(w.bottom + 1, kScreenRows - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            owner_[static_cast<std::size_t>(r * kScreenCols + c)] = static_cast<std::int8_t>(slot);
}

void Toolkit::owner_rebuild() {
    owner_.fill(-1);
    for (int s : stack_) mark_owner(s);
}

// Writes the cells of one row piece that the window owns, in owned runs.
static void put_owned(platform::CellScreen& screen, const std::int8_t* owner_row, int slot, int row,
                      int first_col, const Cell* cells, int n) {
    int i = 0;
    while (i < n) {
        int c = first_col + i;
        if (c < 0 || c >= kScreenCols || owner_row[c] != slot) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && first_col + j < kScreenCols && owner_row[first_col + j] == slot) ++j;
        screen.put_run(c, row, std::span<const Cell>(cells + i, static_cast<std::size_t>(j - i)));
        i = j;
    }
}

void Toolkit::draw_frame_text(int slot, int row, std::string_view text) {
    const Window& w = windows_[static_cast<std::size_t>(slot)];
    if (text.empty() || text.size() >= 80 || row < 0 || row >= kScreenRows) return;
    int col = w.left + (w.width - static_cast<int>(text.size())) / 2;
    if (col < 0) {
        // Starts left of the screen: drop whole characters until it fits.
        std::size_t skip = 0;
        while (col + static_cast<int>(skip) < 0 && skip < text.size())
            skip += sjis_char_len(text, skip);
        col += static_cast<int>(skip);
        text.remove_prefix(skip);
    }
    std::string shown = width_cut(text, static_cast<std::size_t>(kScreenCols - col));
    std::vector<Cell> cells = text_cells(shown, attr_byte(w.frame_colour | 4));
    put_owned(screen_, &owner_[static_cast<std::size_t>(row * kScreenCols)], slot, row, col,
              cells.data(), static_cast<int>(cells.size()));
}

void Toolkit::draw_frame(int slot) {
    const Window& w = windows_[static_cast<std::size_t>(slot)];
    Cell blank{' ', attr_byte(w.frame_colour | 4)};
    Cell row_buf[kScreenCols];
    std::fill(std::begin(row_buf), std::end(row_buf), blank);
    int c0 = std::max(w.left - 1, 0), c1 = std::min(w.right + 1, kScreenCols - 1);
    for (int r : {w.top - 1, w.bottom + 1}) {
        if (r < 0 || r >= kScreenRows || c1 < c0) continue;
        put_owned(screen_, &owner_[static_cast<std::size_t>(r * kScreenCols)], slot, r, c0, row_buf,
                  c1 - c0 + 1);
    }
    for (int r = std::max(w.top, 0); r <= std::min(w.bottom, kScreenRows - 1); ++r) {
        for (int c : {w.left - 1, w.right + 1}) {
            if (c < 0 || c >= kScreenCols) continue;
            put_owned(screen_, &owner_[static_cast<std::size_t>(r * kScreenCols)], slot, r, c,
                      row_buf, 1);
        }
    }
    draw_frame_text(slot, w.top - 1, w.title);
    draw_frame_text(slot, w.bottom + 1, w.bottom_text);
}

void Toolkit::draw_interior_rows(int slot, int first_row, int last_row) {
    Window& w = windows_[static_cast<std::size_t>(slot)];
    for (int r = std::max(first_row, 0); r <= std::min(last_row, w.height - 1); ++r) {
        int sr = w.top + r;
        if (sr < 0 || sr >= kScreenRows) continue;
        put_owned(screen_, &owner_[static_cast<std::size_t>(sr * kScreenCols)], slot, sr, w.left,
                  &w.at(0, r), w.width);
    }
}

void Toolkit::cursor_from_top(bool at_print_position) {
    int top = top_window();
    if (top < 0) {
        cursor_hide();
        return;
    }
    const Window& w = windows_[static_cast<std::size_t>(top)];
    if (!w.cursor_visible) {
        cursor_hide();
        return;
    }
    if (at_print_position)
        cursor_place(w.left + std::min(w.col, w.width - 1), w.top + w.row);
    else
        cursor_place(w.left, w.top);
    cursor_show();
}

int Toolkit::win_show(int slot) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    if (w->shown) return fail(kWinErrShown);
    if (stack_.size() >= kWindowSlots) return fail(kWinErrNoSlot);
    mark_owner(slot);
    for (int s : stack_) windows_[static_cast<std::size_t>(s)].active = false;
    stack_.push_back(slot);
    w->shown = true;
    w->active = true;
    draw_frame(slot);
    draw_interior_rows(slot, 0, w->height - 1);
    cursor_from_top(false);
    screen_.flush();
    return 0;
}

int Toolkit::win_hide(int slot) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    if (!w->shown) return fail(kWinErrNotShown);
    std::erase(stack_, slot);
    w->shown = false;
    w->active = false;
    if (!stack_.empty()) windows_[static_cast<std::size_t>(stack_.back())].active = true;
    owner_rebuild();
    // Only the cells the hidden window covered are drawn again: text put
    // straight on the screen elsewhere (a status on a frame row, the clock)
    // must keep standing.
    const auto owners = owner_;
    int c0 = std::max(w->left - 1, 0), c1 = std::min(w->right + 1, kScreenCols - 1);
    int r0 = std::max(w->top - 1, 0), r1 = std::min(w->bottom + 1, kScreenRows - 1);
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c)
            if (r < r0 || r > r1 || c < c0 || c > c1)
                owner_[static_cast<std::size_t>(r * kScreenCols + c)] = -1;
    for (int s : stack_) {
        draw_frame(s);
        draw_interior_rows(s, 0, windows_[static_cast<std::size_t>(s)].height - 1);
    }
    owner_ = owners;
    cursor_from_top(true);
    screen_.flush();
    return 0;
}

void Toolkit::redraw_all() {
    for (int s : stack_) {
        draw_frame(s);
        draw_interior_rows(s, 0, windows_[static_cast<std::size_t>(s)].height - 1);
    }
    cursor_from_top(true);
    screen_.flush();
}

int Toolkit::win_refresh(int slot) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    draw_interior_rows(slot, 0, w->height - 1);
    screen_.flush();
    return 0;
}

int Toolkit::win_set_title(int slot, std::string_view text) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    w->title = cut_text(text);
    return 0;
}

int Toolkit::win_set_bottom(int slot, std::string_view text) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    w->bottom_text = cut_text(text);
    return 0;
}

int Toolkit::win_set_colours(int slot, int text_colour, int frame_colour) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    for (platform::Cell& c : w->cells)
        if (c.attr == w->text_colour) c.attr = static_cast<std::uint8_t>(text_colour);
    w->text_colour = text_colour;
    w->frame_colour = frame_colour;
    if (w->shown) {
        draw_frame(slot);
        draw_interior_rows(slot, 0, w->height - 1);
        screen_.flush();
    }
    return 0;
}

int Toolkit::win_goto(int slot, int col, int row) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    if (col < 0 || col >= kScreenCols || row < 0 || row >= kScreenRows)
        return fail(kWinErrPosition);
    w->col = col;
    w->row = row;
    w->pending_lead = -1;
    return 0;
}

int Toolkit::win_set_wrap(int slot, bool on) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    w->wrap = on;
    return 0;
}

void Toolkit::scroll_buffer_up(Window& w) {
    auto width = static_cast<std::size_t>(w.width);
    std::move(w.cells.begin() + static_cast<std::ptrdiff_t>(width), w.cells.end(), w.cells.begin());
    std::fill(w.cells.end() - static_cast<std::ptrdiff_t>(width), w.cells.end(),
              Cell{' ', attr_byte(w.text_colour)});
}

int Toolkit::win_scroll_up(int slot) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    scroll_buffer_up(*w);
    draw_interior_rows(slot, 0, w->height - 1);
    screen_.flush();
    return 0;
}

int Toolkit::win_scroll_down(int slot) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    auto width = static_cast<std::ptrdiff_t>(w->width);
    std::move_backward(w->cells.begin(), w->cells.end() - width, w->cells.end());
    std::fill(w->cells.begin(), w->cells.begin() + width, Cell{' ', attr_byte(w->text_colour)});
    draw_interior_rows(slot, 0, w->height - 1);
    screen_.flush();
    return 0;
}

int Toolkit::win_clear(int slot) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    std::fill(w->cells.begin(), w->cells.end(), Cell{' ', attr_byte(w->text_colour)});
    w->col = w->row = 0;
    w->pending_lead = -1;
    draw_interior_rows(slot, 0, w->height - 1);
    screen_.flush();
    return 0;
}

}  // namespace zabu::ui
