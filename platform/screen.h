// The text screen as an 80x25 grid of Shift-JIS bytes with PC-9801 attributes.
// A double-byte character takes two cells: lead byte, then trail byte.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace zabu::platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0xE1;  // white, visible
};

// A small picture in 24-bit colour laid over the grid (the saver icon). Cell
// (col + x, row + y) shows pixel rows 2y and 2y+1 of pixel column x as a half
// block; what falls outside the grid is clipped.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row from the top
};

class CellScreen {
  public:
    virtual ~CellScreen() = default;
    virtual void put(int col, int row, Cell cell) = 0;
    virtual Cell get(int col, int row) const = 0;
    // Writes a run of cells of one row from col on, clipped at the right edge.
    virtual void put_run(int col, int row, std::span<const Cell> cells) {
        for (const Cell& c : cells) put(col++, row, c);
    }
    virtual void cursor_set(int col, int row, bool visible) = 0;
    // Makes what was put visible.
    virtual void flush() = 0;
    // Gives the terminal to a child program and takes it back.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // One picture at a time: showing another replaces it; hiding uncovers
    // the cells under it.
    virtual void picture_show(int col, int row, const Picture& picture) = 0;
    virtual void picture_hide() = 0;
    // True when a real terminal shows the grid.
    virtual bool interactive() const = 0;
};

}  // namespace zabu::platform
