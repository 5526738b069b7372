#include "frame/main_window.h"

#include <algorithm>

#include "common/colors.h"
#include "common/sjis.h"

namespace zabu::frame {

using platform::Cell;
using platform::kScreenCols;
using platform::kScreenRows;

void MainWindow::draw_text(int col, int row, int attr, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && col < kScreenCols; ++i, ++col)
        screen_.put(col, row,
                    Cell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr)});
}

void MainWindow::open(std::string_view title) {
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c) screen_.put(c, r, Cell{' ', kWhite});
    for (int c = 0; c < kScreenCols; ++c) screen_.put(c, 0, Cell{' ', kCyan | kReverse});
    std::string t = width_cut(title, kScreenCols - 2);
    draw_text((kScreenCols - static_cast<int>(t.size())) / 2, 0, kCyan | kReverse, t);
    open_ = true;
    col_ = 0;
    row_ = 1;
    screen_.flush();
}

void MainWindow::scroll() {
    for (int r = 1; r + 1 < kScreenRows; ++r)
        for (int c = 0; c < kScreenCols; ++c) screen_.put(c, r, screen_.get(c, r + 1));
    for (int c = 0; c < kScreenCols; ++c) screen_.put(c, kScreenRows - 1, Cell{' ', kWhite});
}

void MainWindow::put_char(int attr, std::string_view ch) {
    if (col_ + static_cast<int>(ch.size()) > kScreenCols) {
        col_ = 0;
        if (++row_ >= kScreenRows) {
            scroll();
            row_ = kScreenRows - 1;
        }
    }
    draw_text(col_, row_, attr, ch);
    col_ += static_cast<int>(ch.size());
}

void MainWindow::print(int attr, std::string_view text) {
    if (!open_) return;
    if (attr == 0) attr = kWhite;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n') {
            col_ = 0;
            if (++row_ >= kScreenRows) {
                scroll();
                row_ = kScreenRows - 1;
            }
            ++i;
        } else if (c == '\t') {
            int next = (col_ / 8 + 1) * 8;
            while (col_ < next && col_ < kScreenCols) put_char(attr, " ");
            ++i;
        } else {
            std::size_t n = sjis_char_len(text, i);
            put_char(attr, text.substr(i, n));
            i += n;
        }
    }
    screen_.flush();
}

void MainWindow::notice_show(int attr, int frames, std::string_view text) {
    std::string t = width_cut(text, kScreenCols - 4);
    int width = static_cast<int>(t.size()) + 4;
    int col = (kScreenCols - width) / 2;
    int row = kScreenRows / 2;
    Cell saved[kScreenCols];
    for (int c = 0; c < width; ++c) saved[c] = screen_.get(col + c, row);
    for (int c = 0; c < width; ++c)
        screen_.put(col + c, row, Cell{' ', static_cast<std::uint8_t>(attr | kReverse)});
    draw_text(col + 2, row, attr | kReverse, t);
    screen_.flush();
    if (hub_.frame_wait_key(frames)) hub_.keyboard().key_read();
    for (int c = 0; c < width; ++c) screen_.put(col + c, row, saved[c]);
    screen_.flush();
}

}  // namespace zabu::frame

namespace zabu::frame {

void MainWindow::box_show(std::string_view title, const std::vector<std::string>& lines,
                          int frames) {
    if (!screen_.interactive()) return;
    std::size_t width = title.size() + 4;
    for (const auto& l : lines) width = std::max(width, l.size() + 4);
    width = std::min<std::size_t>(width, kScreenCols);
    int w = static_cast<int>(width);
    int h = static_cast<int>(lines.size()) + 2;
    int col = (kScreenCols - w) / 2;
    int top = (kScreenRows - h) / 2;
    std::vector<Cell> saved;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) saved.push_back(screen_.get(col + c, top + r));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) screen_.put(col + c, top + r, Cell{' ', kWhite | kReverse});
    draw_text(col + 2, top, kCyan | kReverse, width_cut(title, width - 4));
    for (std::size_t i = 0; i < lines.size(); ++i)
        draw_text(col + 2, top + 1 + static_cast<int>(i), kWhite | kReverse,
                  width_cut(lines[i], width - 4));
    screen_.flush();
    if (hub_.frame_wait_key(frames)) hub_.keyboard().key_read();
    std::size_t k = 0;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) screen_.put(col + c, top + r, saved[k++]);
    screen_.flush();
}

}  // namespace zabu::frame
