#include "platform/linux/terminal_picture.h"

#include <cstdio>

namespace zabu::platform {

namespace {

void sgr_colour(std::string& out, int layer, std::uint32_t rgb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\033[%d;2;%u;%u;%um", layer, (rgb >> 16) & 0xFFu,
                  (rgb >> 8) & 0xFFu, rgb & 0xFFu);
    out += buf;
}

}  // namespace

std::string picture_escapes(int col, int row, const Picture& picture, int cols, int rows) {
    std::string out;
    int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || picture.rgb.size() < static_cast<std::size_t>(w) * h) return out;
    auto pixel = [&](int x, int y) -> std::uint32_t {
        // An odd last row has black under it.
        return y < h ? picture.rgb[static_cast<std::size_t>(y) * w + x] : 0;
    };
    int x0 = col < 0 ? -col : 0;
    int x1 = w < cols - col ? w : cols - col;
    if (x0 >= x1) return out;
    for (int y = 0; 2 * y < h; ++y) {
        int r = row + y;
        if (r < 0 || r >= rows) continue;
        char buf[32];
        std::snprintf(buf, sizeof buf, "\033[%d;%dH", r + 1, col + x0 + 1);
        out += buf;
        std::uint32_t fg = 0x1000000, bg = 0x1000000;  // nothing set yet on this row
        for (int x = x0; x < x1; ++x) {
            std::uint32_t up = pixel(x, 2 * y), down = pixel(x, 2 * y + 1);
            if (up != fg) sgr_colour(out, 38, fg = up);
            if (down != bg) sgr_colour(out, 48, bg = down);
            out += "\u2580";
        }
    }
    if (!out.empty()) out += "\033[0m";
    return out;
}

}  // namespace zabu::platform
