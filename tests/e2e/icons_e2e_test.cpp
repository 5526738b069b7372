// The saver on a real terminal: zabu -a in an 80x25 tmux with the test peer
// as its TNC; after the saver interval the icon of ZABU.ICO is on the screen
// as half blocks in the record's 24-bit colours, and a key ends the saver.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "frame/testing/test_support.h"
#include "store/icon_record.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

// Left half red, right half green in the upper 16 pixel rows, blue below.
std::string icon_file() {
    store::IconRecord r;
    r.name = "E2E";
    auto set = [&](int i, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        r.palette[static_cast<std::size_t>(i * 4)] = blue;
        r.palette[static_cast<std::size_t>(i * 4 + 1)] = green;
        r.palette[static_cast<std::size_t>(i * 4 + 2)] = red;
    };
    set(1, 250, 10, 20);
    set(2, 30, 240, 40);
    set(3, 50, 60, 230);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) r.pixel_set(x, y, y < 16 ? (x < 16 ? 1 : 2) : 3);
    store::IconBytes b = store::icon_encode(r);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(SaverOnTerminal, DrawsTheIconInHalfBlocksAndAKeyEndsIt) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("ZABU.ICO", icon_file());
    dir.write("S.json", R"({"mycall": "QQ0AAA", "tnc": {"banner": false}, "bbs": []})");
    dir.write("ZABU.CFG",
              "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
              "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n[header]\r\n[download]\r\n"
              "[upload]\r\n[mailbox]\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n[tnc]\r\n"
              "[log]\r\n[friend]\r\n[system]\r\n@SCREEN-SAVER-INTERVAL=1\r\n"
              "@SCREEN-SAVER-ICON-INTERVAL=600\r\n[select-message]\r\nB * * * *\r\n"
              "[forward-identification]\r\n[distribution]\r\n[distribution-swap]\r\n[access]\r\n"
              "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
                  testing::peer_command("--tnc --scenario S.json --exit-after 120") + "\r\n");
    testing::Tmux t("icons");
    ASSERT_TRUE(t.start(ZABU_BINARY " -a", dir.path().string()));
    const std::string red = "\033[38;2;250;10;20m\033[48;2;250;10;20m";
    const std::string green = "\033[38;2;30;240;40m\033[48;2;30;240;40m";
    const std::string blue = "\033[38;2;50;60;230m\033[48;2;50;60;230m";
    ASSERT_TRUE(t.wait_for_escaped(blue, 20)) << t.screen(true);
    std::string screen = t.screen(true);

    // Find the icon's rows: 8 cell rows of red then green, 8 of blue, each 32
    // cells wide unless the right edge clips it.
    std::vector<std::string> rows;
    for (std::size_t at = 0, nl; at < screen.size(); at = nl + 1) {
        nl = screen.find('\n', at);
        if (nl == std::string::npos) nl = screen.size();
        rows.push_back(screen.substr(at, nl - at));
    }
    int top = -1;
    for (int r = 0; r < static_cast<int>(rows.size()) && top < 0; ++r)
        if (rows[static_cast<std::size_t>(r)].find(red) != std::string::npos) top = r;
    ASSERT_GE(top, 0) << screen;
    auto count = [](const std::string& s, const std::string& what) {
        return static_cast<int>(testing::count_of(s, what));
    };
    const std::string half = "\u2580";
    int width = count(rows[static_cast<std::size_t>(top)], half);
    EXPECT_GE(width, 21);  // column 59 at most: 21 cells are on the screen
    EXPECT_LE(width, 32);
    for (int r = top; r < std::min(top + 16, 25); ++r) {
        const std::string& row = rows[static_cast<std::size_t>(r)];
        EXPECT_EQ(count(row, half), width) << "row " << r;
        bool upper = r < top + 8;
        EXPECT_NE(row.find(upper ? red : blue), std::string::npos) << "row " << r;
        // Green stands right of red in the upper rows; the lower rows are blue only.
        bool green_seen = row.find(green) != std::string::npos;
        EXPECT_EQ(green_seen, upper && width > 16) << "row " << r;
        EXPECT_EQ(row.find(red) != std::string::npos, upper) << "row " << r;
    }
    // The clock beside it, outside the picture.
    std::string plain = t.screen();
    EXPECT_TRUE(std::regex_search(plain, std::regex("\\d\\d:\\d\\d"))) << plain;

    // A key ends the saver: the icon is gone and the standby screen is back.
    t.keys("x");
    EXPECT_TRUE(t.wait_gone(half, 10)) << t.screen(true);
    EXPECT_NE(t.screen().find("ZABU Version"), std::string::npos);
}

}  // namespace
}  // namespace zabu
