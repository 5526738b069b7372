// An in-memory 80x25 cell grid: the screen of tests and of runs without a terminal.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "platform/screen.h"

namespace zabu::platform {

class HeadlessScreen : public CellScreen {
  public:
    HeadlessScreen();
    void put(int col, int row, Cell cell) override;
    Cell get(int col, int row) const override;
    void cursor_set(int col, int row, bool visible) override;
    void flush() override { ++flushes_; }
    void suspend() override {}
    void resume() override {}
    bool interactive() const override { return false; }
    void picture_show(int col, int row, const Picture& picture) override;
    void picture_hide() override { picture_.reset(); }

    // The grid as 25 UTF-8 lines (trailing blanks kept), joined by '\n'.
    std::string dump() const;
    // One row as Shift-JIS bytes, as a terminal would show it: a half
    // character without its partner is a blank.
    std::string row_bytes(int row) const;
    std::uint8_t attr_at(int col, int row) const { return get(col, row).attr; }
    int cursor_col() const { return cursor_col_; }
    int cursor_row() const { return cursor_row_; }
    bool cursor_visible() const { return cursor_visible_; }
    long flushes() const { return flushes_; }
    // The picture shown, with its cell position.
    struct Shown {
        int col, row;
        Picture picture;
    };
    const std::optional<Shown>& picture() const { return picture_; }

  private:
    std::array<Cell, kScreenCols * kScreenRows> cells_;
    int cursor_col_ = 0, cursor_row_ = 0;
    bool cursor_visible_ = false;
    long flushes_ = 0;
    std::optional<Shown> picture_;
};

}  // namespace zabu::platform
