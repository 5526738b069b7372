// How a row of Shift-JIS cells is shown on a UTF-8 terminal: one glyph per
// character, a double-byte character over two cells. Characters a terminal
// shows one cell wide (①, ※, α) get a blank after them, and a lone or broken
// half of a double-byte character shows as a blank, so a glyph never spills
// into its neighbour's cell. Cells pair by their half marks only (see Cell).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace zabu::platform {

struct Glyph {
    wchar_t wc;  // what to show
    int col;     // first cell
    int cells;   // 1 or 2 (a wide character)
    std::uint8_t attr;
};

class GlyphTable {
  public:
    // The glyph of a single byte.
    wchar_t single(std::uint8_t b) const;
    // The character of a double-byte code and its display width (1 or 2),
    // or width 0 when the code is not a character.
    wchar_t pair(std::uint8_t lead, std::uint8_t trail, int* width);

  private:
    std::vector<std::int32_t> cache_;  // lead*256+trail -> wc | width << 24; -1 unknown
};

// Appends the glyphs of a row of cells (n cells from column 0) to out.
void row_glyphs(const Cell* cells, int n, GlyphTable& table, std::vector<Glyph>& out);

}  // namespace zabu::platform
