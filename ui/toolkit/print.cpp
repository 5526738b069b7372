// Printing into windows (tabs, wrap, double-byte rules, scrolling), direct
// drawing and the function-key label row.
#include <algorithm>
#include <climits>
#include <cstdarg>

#include "common/sjis.h"
#include "common/text.h"
#include "platform/keys.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::ui {

using platform::Cell;
using platform::kScreenCols;
using platform::kScreenRows;
using platform::text_cells;

namespace {

// Label texts of the seven sets, f1 to f10; nullptr is a key without a label.
// clang-format off
const char* const kLabels[7][10] = {
    {" 待機 ", " 終了 ", "サ-バ-", " 選択 ", " 検索 ", " 手紙 ", " 投稿 ", "チﾔｯト", " 拡張 ", "初期化"},
    {"Sｾｰﾊﾞｰ", " 終了 ", " 一覧 ", "  MH  ", "Info変", " ｺﾈｸﾄ ", " 優先 ", "P-MAIL", " 安眠 ", " 復帰 "},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, " 中止 "},
    {" Yes  ", "  No  ", " はい ", "いいえ", " USER ", "文字列", "click ", "チｬｯト", nullptr, " 中止 "},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {" 終了 ", " 中止 ", nullptr, nullptr, nullptr, " 選択 ", " 優先 ", " 保留 ", " 検索 ", " 解除 "},
    {" 終了 ", " 削除 ", " 印字 ", "ｽﾍﾟｼｬﾙ", " 編集 ", "Reply ", "Follow", "補助出", " 情報 ", " ﾌｧｲﾙ "},
};
// clang-format on
constexpr int kLabelCols[10] = {4, 11, 18, 25, 32, 42, 49, 56, 63, 70};

}  // namespace

void Toolkit::newline(Window& w, bool& all_dirty) {
    w.col = 0;
    ++w.row;
    if (w.row >= w.height) {
        scroll_buffer_up(w);
        w.row = w.height - 1;
        all_dirty = true;
    }
}

// The cells of a window a print changed, row by row.
struct Toolkit::Dirty {
    std::vector<int> lo, hi;
    bool all = false;
    explicit Dirty(int rows)
        : lo(static_cast<std::size_t>(rows), INT_MAX), hi(static_cast<std::size_t>(rows), -1) {}
    void mark(int row, int col) {
        auto r = static_cast<std::size_t>(row);
        lo[r] = std::min(lo[r], col);
        hi[r] = std::max(hi[r], col);
    }
};

int Toolkit::print_text(int slot, int colour, std::string_view text, bool stop_at_edge) {
    Window* wp = open_window(slot);
    if (!wp) return fail(kWinErrNotOpen);
    Window& w = *wp;
    auto a = static_cast<std::uint8_t>((colour == 0 ? w.text_colour : colour) & 0xFF);
    Dirty dirty(w.height);
    // A print position below the interior (win_goto allows it) scrolls first.
    while (w.row >= w.height) {
        scroll_buffer_up(w);
        --w.row;
        dirty.all = true;
    }
    text_place(w, a, text, stop_at_edge, dirty);
    if (dirty.all)
        draw_interior_rows(slot, 0, w.height - 1);
    else
        for (int r = 0; r < w.height; ++r) row_changes_draw(slot, w, r, dirty);
    if (slot == top_window() && w.cursor_visible)
        cursor_place(w.left + std::min(w.col, w.width - 1), w.top + w.row);
    screen_.flush();
    return static_cast<int>(text.size());
}

// The text into the window's cells from the print position on: new lines,
// tabs, wrap at the edge (or a stop there), double-byte characters whole.
void Toolkit::text_place(Window& w, std::uint8_t attr, std::string_view text, bool stop_at_edge,
                         Dirty& dirty) {
    auto put = [&](std::uint8_t ch, std::uint8_t part = platform::kCellWhole) {
        w.at(w.col, w.row) = Cell{ch, attr, part};
        dirty.mark(w.row, w.col);
        ++w.col;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            newline(w, dirty.all);
            ++i;
            continue;
        }
        if (sjis_lead(b) && i + 1 < text.size()) {
            if (w.col + 2 > w.width) {
                if (stop_at_edge || !w.wrap) break;  // never split; wrap off stops the print
                newline(w, dirty.all);
            }
            put(b, platform::kCellLead);
            put(static_cast<std::uint8_t>(text[i + 1]), platform::kCellTrail);
            i += 2;
            continue;
        }
        // A one-byte character or a tab past the edge: wrap off drops it.
        if (w.col >= w.width) {
            if (stop_at_edge) break;
            if (!w.wrap) {
                ++i;
                continue;
            }
            newline(w, dirty.all);
        }
        if (b == '\t') {
            int stop = std::min((w.col / w.tab + 1) * w.tab, w.width);
            while (w.col < stop) put(' ');
        } else {
            put(b);
        }
        ++i;
    }
}

// Row r's changed piece, in the runs of screen cells the window owns.
void Toolkit::row_changes_draw(int slot, Window& w, int r, const Dirty& dirty) {
    auto ri = static_cast<std::size_t>(r);
    if (dirty.hi[ri] < 0) return;
    int sr = w.top + r;
    if (sr < 0 || sr >= kScreenRows) return;
    // Redraw the piece from the cell before it so that a double-byte
    // character split by the change is redrawn whole.
    int c0 = std::max(dirty.lo[ri] - 1, 0);
    int n = std::min(dirty.hi[ri] + 2, w.width) - c0;
    const std::int8_t* orow = &owner_[static_cast<std::size_t>(sr * kScreenCols)];
    const Cell* cells = &w.at(c0, r);
    int k = 0;
    while (k < n) {
        int c = w.left + c0 + k;
        if (c < 0 || c >= kScreenCols || orow[c] != slot) {
            ++k;
            continue;
        }
        int j = k;
        while (j < n && w.left + c0 + j < kScreenCols && orow[w.left + c0 + j] == slot) ++j;
        screen_.put_run(c, sr, std::span<const Cell>(cells + k, static_cast<std::size_t>(j - k)));
        k = j;
    }
}

int Toolkit::win_print(int slot, int colour, std::string_view text) {
    return print_text(slot, colour, text, false);
}

int Toolkit::win_printf(int slot, int colour, const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string text = string_vprintf(fmt, ap);
    va_end(ap);
    if (print_text(slot, colour, text, false) < 0) return -1;
    return static_cast<int>(text.size());
}

int Toolkit::win_print_line(int slot, int colour, std::string_view text) {
    // A character that would pass the right edge ends the whole print: the
    // rest of the text, later lines included, is dropped.
    if (print_text(slot, colour, text, true) < 0) return -1;
    return static_cast<int>(text.size());
}

int Toolkit::win_print_centred(int slot, int colour, std::string_view text) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    int pad = std::max((w->width - static_cast<int>(text.size())) / 2, 0);
    std::string line(static_cast<std::size_t>(pad), ' ');
    line.append(text);
    line.push_back('\n');
    return print_text(slot, colour, line, false);
}

int Toolkit::win_put_char(int slot, int colour, int byte) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    auto b = static_cast<char>(byte & 0xFF);
    if (w->pending_lead >= 0) {
        char pair[2] = {static_cast<char>(w->pending_lead), b};
        w->pending_lead = -1;
        return print_text(slot, colour, std::string_view(pair, 2), false) < 0 ? -1 : 1;
    }
    if (sjis_lead(b)) {
        w->pending_lead = byte & 0xFF;
        return 1;
    }
    return print_text(slot, colour, std::string_view(&b, 1), false) < 0 ? -1 : 1;
}

int Toolkit::win_read_char(int slot, int colour) {
    Window* w = open_window(slot);
    if (!w) return fail(kWinErrNotOpen);
    cursor_place(w->left + std::min(w->col, w->width - 1), w->top + w->row);
    screen_.flush();
    int ch = platform::key_char(key_wait());
    if (ch != 0) win_put_char(slot, colour, ch);
    return ch;
}

std::string Toolkit::win_input_line(int slot, int colour, std::size_t max_len) {
    std::string buf;
    Window* w = open_window(slot);
    if (!w) {
        fail(kWinErrNotOpen);
        return buf;
    }
    const int start_col = w->col, start_row = w->row;
    auto redraw = [&](std::size_t erased) {
        w->col = start_col;
        w->row = start_row;
        print_text(slot, colour, buf + std::string(erased, ' '), false);
        w->col = start_col;
        w->row = start_row;
        print_text(slot, colour, buf, false);
    };
    for (;;) {
        cursor_place(w->left + std::min(w->col, w->width - 1), w->top + w->row);
        cursor_show();
        screen_.flush();
        int key = key_wait();
        int ch = platform::key_char(key);
        // ESC also ends it: a keyboard that is gone answers ESC for ever.
        if (key == platform::kKeyEsc || ch == '\r') break;
        if (ch == 0x08) {
            if (buf.empty()) {
                error_beep(2);
                continue;
            }
            std::size_t last = 0;
            for (std::size_t i = 0; i < buf.size(); i += sjis_char_len(buf, i)) last = i;
            std::size_t erased = buf.size() - last;
            buf.resize(last);
            redraw(erased);
            continue;
        }
        if (ch == 0) continue;
        if (sjis_lead(static_cast<unsigned char>(ch))) {
            int second = platform::key_char(key_wait());
            if (buf.size() + 2 > max_len || second == 0) {
                error_beep(2);
                continue;
            }
            char pair[2] = {static_cast<char>(ch), static_cast<char>(second)};
            buf.append(pair, 2);
            print_text(slot, colour, std::string_view(pair, 2), false);
            continue;
        }
        if (buf.size() >= max_len) {
            error_beep(2);
            continue;
        }
        buf.push_back(static_cast<char>(ch));
        print_text(slot, colour, std::string(1, static_cast<char>(ch)), false);
    }
    return buf;
}

void Toolkit::print_at(int col, int row, int colour, std::string_view text) {
    auto a = static_cast<std::uint8_t>((colour == 0 ? 225 : colour) & 0xFF);
    std::size_t i = 0;
    auto next_row = [&] {
        col = 0;
        ++row;
    };
    while (i < text.size() && row < kScreenRows) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            next_row();
            ++i;
            continue;
        }
        if (col >= kScreenCols) next_row();
        if (row >= kScreenRows) break;
        if (b == '\t') {
            int stop = std::min((col / 8 + 1) * 8, kScreenCols);
            while (col < stop) screen_.put(col++, row, Cell{' ', a});
            ++i;
            continue;
        }
        if (sjis_lead(b) && i + 1 < text.size()) {
            if (col >= kScreenCols - 1) {
                next_row();
                if (row >= kScreenRows) break;
            }
            screen_.put(col++, row, Cell{b, a, platform::kCellLead});
            screen_.put(col++, row,
                        Cell{static_cast<std::uint8_t>(text[i + 1]), a, platform::kCellTrail});
            i += 2;
            continue;
        }
        screen_.put(col++, row, Cell{b, a});
        ++i;
    }
    screen_.flush();
}

void Toolkit::fill_row(int first_col, int last_col, int row, int colour) {
    if (row < 0 || row >= kScreenRows) return;
    auto a = static_cast<std::uint8_t>(colour & 0xFF);
    for (int c = std::max(first_col, 0); c <= std::min(last_col, kScreenCols - 1); ++c)
        screen_.put(c, row, Cell{' ', a});
    screen_.flush();
}

void Toolkit::fkey_labels(int set) {
    if (set >= 0 && set < 7) fkey_set_ = set;
    Cell blank[kScreenCols];
    std::fill(std::begin(blank), std::end(blank), Cell{' ', 225});
    screen_.put_run(0, kScreenRows - 1, blank);
    for (int k = 0; k < 10; ++k) {
        const char* label = kLabels[fkey_set_][k];
        std::vector<Cell> cells = text_cells(label ? sj(label) : std::string(6, ' '), 229);
        screen_.put_run(kLabelCols[k], kScreenRows - 1, cells);
    }
    screen_.flush();
}

}  // namespace zabu::ui
