// The picture's terminal bytes: half-block cells, colour changes only where
// the colour changes, clipping at every screen edge.
#include "platform/linux/terminal_picture.h"

#include <gtest/gtest.h>

#include <regex>

namespace zabu::platform {
namespace {

// Counts the half blocks drawn after each cursor move, by screen row.
std::vector<std::pair<std::string, int>> cells_by_move(const std::string& out) {
    std::vector<std::pair<std::string, int>> rows;
    std::regex move("\033\\[(\\d+);(\\d+)H");
    auto begin = std::sregex_iterator(out.begin(), out.end(), move);
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        std::size_t from = static_cast<std::size_t>(it->position() + it->length());
        auto next = std::next(it);
        std::size_t to = next == std::sregex_iterator()
                             ? out.size()
                             : static_cast<std::size_t>(next->position());
        std::string run = out.substr(from, to - from);
        int n = 0;
        for (std::size_t at = 0; (at = run.find("\u2580", at)) != std::string::npos; at += 3) ++n;
        rows.emplace_back((*it)[1].str() + ";" + (*it)[2].str(), n);
    }
    return rows;
}

Picture gradient(int w, int h) {
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.rgb.push_back(static_cast<std::uint32_t>((y << 16) | x));
    return p;
}

TEST(PictureEscapes, TwoPixelRowsACellUpperAsForegroundLowerAsBackground) {
    Picture p{1, 2, {0x102030, 0xA0B0C0}};
    EXPECT_EQ(picture_escapes(4, 2, p, 80, 25),
              "\033[3;5H\033[38;2;16;32;48m\033[48;2;160;176;192m\u2580\033[0m");
    // Runs of one colour set it once; an odd last row has black below.
    Picture run{3, 1, {0xFF0000, 0xFF0000, 0x00FF00}};
    EXPECT_EQ(picture_escapes(0, 0, run, 80, 25),
              "\033[1;1H\033[38;2;255;0;0m\033[48;2;0;0;0m\u2580\u2580\033[38;2;0;255;0m\u2580"
              "\033[0m");
}

TEST(PictureEscapes, ClippedToTheScreen) {
    struct Case {
        int col, row;
        std::vector<std::pair<std::string, int>> want;
    };
    const Case cases[] = {
        {0, 0, {{"1;1", 4}, {"2;1", 4}}},
        {78, 0, {{"1;79", 2}, {"2;79", 2}}},  // right edge
        {10, 24, {{"25;11", 4}}},             // bottom row only
        {-1, -1, {{"1;1", 3}}},               // above and left of the screen
        {80, 0, {}},                          // wholly off the screen
    };
    Picture p = gradient(4, 4);
    for (const Case& c : cases) {
        std::string out = picture_escapes(c.col, c.row, p, 80, 25);
        EXPECT_EQ(cells_by_move(out), c.want) << c.col << "," << c.row;
        if (c.want.empty()) {
            EXPECT_EQ(out, "");
        }
    }
    // The cell left of the screen is dropped, not shifted: the first one
    // drawn is pixel column 1 of pixel rows 2 and 3.
    EXPECT_NE(
        picture_escapes(-1, -1, p, 80, 25).find("\033[1;1H\033[38;2;2;0;1m\033[48;2;3;0;1m\u2580"),
        std::string::npos);
}

}  // namespace
}  // namespace zabu::platform
