// The message list on a real terminal (tmux) over the demo configuration:
// windows opened over Japanese list lines leave the characters beside their
// edges as they were, and a terminal of 24 rows shows all but the labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frame/testing/test_support.h"
#include "platform/text_codec.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using testing::Tmux;

// Subjects that run past the right edge of the key help. With and without
// a letter in front, their characters stand on both sides of the edge; 障
// (8F E1) has a lead byte as its second half and 害 (8A 51) the letter Q.
const char* const kSubjects[] = {
    "430MHz帯レピータ障害情報のお知らせ",
    "週末の移動運用のお知らせ皆様へ障害情報",
    "A週末の移動運用のお知らせ皆様へ障害情",
    "表示ソフト配布のご案内障害情報のお知ら",
};

// The demo station with 20 bulletins, the subjects in turn.
void station_make(const testing::TempDir& dir) {
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("ZABU.CFG", testing::demo_config());
    std::vector<testing::IndexEntry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back(
            {testing::bulletin_record(platform::utf8_to_sjis(kSubjects[i % 4])), "text\r\n"});
    testing::index_write(dir, "", std::move(entries));
}

std::vector<std::string> lines_of(const std::string& screen) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The terminal column at which the byte offset of a UTF-8 line stands.
int column_of(const std::string& line, std::size_t offset) {
    std::wstring w(offset + 1, L'\0');
    std::size_t n = std::mbstowcs(w.data(), line.substr(0, offset).c_str(), w.size());
    if (n == static_cast<std::size_t>(-1)) return -1;
    return ::wcswidth(w.c_str(), n);
}

TEST(ListOnATerminal, WindowsOverTheListLeaveTheTextBesideThemAlone) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    station_make(dir);
    Tmux t("screen");
    ASSERT_TRUE(t.start(ZABU_BINARY " -N", dir.path().string()));
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
    std::vector<std::string> before = lines_of(t.screen());

    t.keys("F11");  // HELP: the key help over the middle of the list
    ASSERT_TRUE(t.wait_for("Key-Help")) << t.screen();
    std::string screen = t.screen();
    std::vector<std::string> after = lines_of(screen);
    ASSERT_EQ(after.size(), before.size()) << screen;

    // Every list line beside the window ends in the part of its subject
    // right of the window's edge: one character at most, the one the edge
    // cut, is a blank; no byte is paired with another.
    int first_col = 80, last_col = -1, rows = 0;
    for (std::size_t r = 1; r + 2 < after.size(); ++r) {
        if (after[r] == before[r]) continue;
        const char* subject = nullptr;
        for (const char* s : kSubjects)
            if (before[r].find(s) != std::string::npos) subject = s;
        if (!subject) continue;  // a frame row
        std::string line = after[r].substr(0, after[r].find_last_not_of(' ') + 1);
        std::size_t at = line.rfind(' ') + 1;
        std::string tail = line.substr(at);
        std::string whole = subject;
        ASSERT_FALSE(tail.empty()) << screen;
        EXPECT_TRUE(whole.size() >= tail.size() &&
                    whole.compare(whole.size() - tail.size(), tail.size(), tail) == 0)
            << "row " << r << " shows \"" << tail << "\" for \"" << subject << "\"\n"
            << screen;
        int col = column_of(line, at);
        first_col = std::min(first_col, col);
        last_col = std::max(last_col, col);
        ++rows;
    }
    EXPECT_GE(rows, 10) << screen;
    // Uncut lines go on right after the edge, cut ones one column later.
    EXPECT_EQ(last_col - first_col, 1) << screen;

    t.keys("Escape");
    ASSERT_TRUE(t.wait_gone("Key-Help")) << t.screen();
    EXPECT_EQ(lines_of(t.screen()), before) << t.screen();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=")) << t.screen();
}

// On 24 rows the function-key labels are left out and every other row keeps
// its place: the title on row 0, the list from row 1, the key hint on row 23.
TEST(ListOnATerminal, TwentyFourRowsShowEverythingButTheLabels) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    station_make(dir);
    Tmux t("rows24");
    ASSERT_TRUE(t.start(ZABU_BINARY " -N", dir.path().string(), 24));
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
    std::vector<std::string> rows = lines_of(t.screen());
    ASSERT_EQ(rows.size(), 24u) << t.screen();
    EXPECT_NE(rows[0].find("ZABU Version"), std::string::npos) << t.screen();
    EXPECT_EQ(rows[1].find("    20 B "), 0u) << t.screen();
    EXPECT_EQ(rows[20].find("     1 B "), 0u) << t.screen();
    EXPECT_NE(rows[23].find("[HELP]:ヘルプ  [ESC]:終了"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("needed"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("初期化"), std::string::npos) << t.screen();

    // The list works there: a window opens and closes over it.
    t.keys("F11");
    ASSERT_TRUE(t.wait_for("Key-Help")) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.wait_gone("Key-Help")) << t.screen();
    EXPECT_EQ(lines_of(t.screen()), rows) << t.screen();

    // Growing to 25 rows brings the labels back on the last row.
    t.command("resize-window -x 80 -y 25");
    ASSERT_TRUE(t.wait_for("初期化")) << t.screen();
    EXPECT_NE(t.row(24).find("初期化"), std::string::npos) << t.screen();
    EXPECT_EQ(t.row(0), rows[0]) << t.screen();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=")) << t.screen();
}

}  // namespace
}  // namespace zabu
