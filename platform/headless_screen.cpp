#include "platform/headless_screen.h"

#include "platform/sjis_byte.h"
#include "platform/text_codec.h"

namespace zabu::platform {

HeadlessScreen::HeadlessScreen() { cells_.fill(Cell{' ', 0}); }

void HeadlessScreen::put(int col, int row, Cell cell) {
    if (col < 0 || col >= kScreenCols || row < 0 || row >= kScreenRows) return;
    cells_[static_cast<std::size_t>(row * kScreenCols + col)] = cell;
}

Cell HeadlessScreen::get(int col, int row) const {
    if (col < 0 || col >= kScreenCols || row < 0 || row >= kScreenRows) return Cell{' ', 0};
    return cells_[static_cast<std::size_t>(row * kScreenCols + col)];
}

void HeadlessScreen::cursor_set(int col, int row, bool visible) {
    cursor_col_ = col;
    cursor_row_ = row;
    cursor_visible_ = visible;
}

void HeadlessScreen::picture_show(int col, int row, const Picture& picture) {
    picture_ = Shown{col, row, picture};
}

std::string HeadlessScreen::row_bytes(int row) const {
    std::string s;
    if (row < 0 || row >= kScreenRows) return std::string(kScreenCols, ' ');
    const Cell* cells = &cells_[static_cast<std::size_t>(row * kScreenCols)];
    for (int c = 0; c < kScreenCols; ++c) {
        if (cells_paired(cells, kScreenCols, c)) {
            s.push_back(static_cast<char>(cells[c].ch));
            s.push_back(static_cast<char>(cells[c + 1].ch));
            ++c;
        } else if (cells[c].part != kCellWhole || sjis_lead_byte(cells[c].ch)) {
            s.push_back(' ');  // half a character, or a lead byte standing alone
        } else {
            s.push_back(static_cast<char>(cells[c].ch));
        }
    }
    return s;
}

std::string HeadlessScreen::dump() const {
    std::string out;
    for (int r = 0; r < kScreenRows; ++r) {
        std::string row = row_bytes(r);
        for (char& c : row) {
            if (c == 0) c = ' ';
        }
        out += sjis_to_utf8(row);
        if (r + 1 < kScreenRows) out.push_back('\n');
    }
    return out;
}

}  // namespace zabu::platform
