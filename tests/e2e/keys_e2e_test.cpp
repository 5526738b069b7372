// The keys a new operator tries first, on a real terminal (tmux) in the
// station started without a TNC (-N): End opens the key help as HELP does,
// f1 says there is no standby, ESC and f2 end the program; the operation
// report then stays on the shell's screen above what the shell prints next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/testing/test_support.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using testing::Tmux;

// The demo station with one bulletin, at its message list.
bool station_start(const testing::TempDir& dir, Tmux& t) {
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("ZABU.CFG", testing::demo_config());
    testing::index_write(dir, "", {{testing::bulletin_record("keys test"), "text\r\n"}});
    return t.start(ZABU_BINARY " -N", dir.path().string()) && t.wait_for("keys test");
}

// Every line of the report, whole, in order, and the shell's next line
// ("EXIT=0") below its last one.
void report_intact(const Tmux& t) {
    ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    const char* const kLines[] = {"  運用状況報告",   "\ta)  総経過時間",  "\tb)今回起動時間",
                                  "\tc)　総起動時間", "\td)  起動率(c/a)", "POOP Access:"};
    int last = -1;
    for (const char* line : kLines) {
        // tmux shows a tab as the blanks up to the next stop.
        std::string shown = line[0] == '\t' ? std::string(8, ' ') + (line + 1) : line;
        int row = t.row_of(shown);
        EXPECT_GT(row, last) << shown << "\n" << t.screen();
        EXPECT_EQ(t.row(row).rfind(shown, 0), 0u) << t.screen();
        last = row;
    }
    EXPECT_GT(t.row_of("EXIT=0"), last) << t.screen();
}

TEST(KeysOnATerminal, EndIsHelpF1StaysWithoutATncAndEscEnds) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    Tmux t("keys");
    ASSERT_TRUE(station_start(dir, t)) << t.screen();
    t.keys("End");
    ASSERT_TRUE(t.wait_for("Key-Help")) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.wait_gone("Key-Help")) << t.screen();

    t.keys("F1");
    ASSERT_TRUE(t.wait_for("非ＴＮＣモードでは待機モードに入れません")) << t.screen();
    EXPECT_TRUE(t.wait_gone("非ＴＮＣモードでは")) << t.screen();
    EXPECT_NE(t.screen().find("keys test"), std::string::npos) << t.screen();

    t.keys("Escape");
    report_intact(t);
}

TEST(KeysOnATerminal, F2LeavesTheReportAboveTheShellsNextLine) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    Tmux t("report");
    ASSERT_TRUE(station_start(dir, t)) << t.screen();
    t.keys("F2");
    report_intact(t);
}

}  // namespace
}  // namespace zabu
