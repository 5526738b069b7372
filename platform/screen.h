// The text screen as an 80x25 grid of Shift-JIS bytes with PC-9801 attributes.
// A double-byte character takes two cells: lead byte, then trail byte, each
// marked as its half. A backend shows a character only where both marked
// halves stand side by side; a half whose partner was overwritten (a window
// edge cut the character) shows as a blank, and the bytes beside it are
// never paired anew.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/sjis_byte.h"

namespace zabu::platform {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

// Which part of a character a cell holds.
enum CellPart : std::uint8_t {
    kCellWhole = 0,  // a one-byte character
    kCellLead = 1,   // first half of a double-byte character
    kCellTrail = 2,  // second half
};

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0xE1;  // white, visible
    std::uint8_t part = kCellWhole;
};

// The cells at c and c + 1 of a row of n hold one whole double-byte character.
inline bool cells_paired(const Cell* row, int n, int c) {
    return c + 1 < n && row[c].part == kCellLead && row[c + 1].part == kCellTrail;
}

// The cells of a Shift-JIS text in one attribute, each double-byte character
// as its two marked halves (a lead byte at the very end stays a lone byte).
inline std::vector<Cell> text_cells(std::string_view text, std::uint8_t attr) {
    std::vector<Cell> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<std::uint8_t>(text[i]);
        if (sjis_lead_byte(b) && i + 1 < text.size()) {
            out.push_back(Cell{b, attr, kCellLead});
            out.push_back(Cell{static_cast<std::uint8_t>(text[++i]), attr, kCellTrail});
        } else {
            out.push_back(Cell{b, attr, kCellWhole});
        }
    }
    return out;
}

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
