// The toolkit demo on a real terminal: tmux on its own socket, keys sent
// with send-keys, the screen read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "frame/testing/test_support.h"
#include "platform/testing/child.h"

namespace {

using zabu::testing::Tmux;

TEST(ToolkitDemo, WindowFormAndMenuOnARealTerminal) {
    ZABU_NEED_TOOL("tmux");
    Tmux t("toolkit");
    ASSERT_TRUE(t.start(TOOLKIT_DEMO));
    ASSERT_TRUE(t.wait_for("Name:")) << t.screen();
    std::string s = t.screen();
    // The window with Japanese text: wide characters in two cells each,
    // kana in one, an ambiguous-width circle padded to its two cells.
    EXPECT_NE(s.find("日本語の窓です ｶﾀｶﾅ ① ②  ↑↓"), std::string::npos) << s;
    EXPECT_NE(s.find("Toolkit Demo"), std::string::npos);
    EXPECT_NE(s.find("局の登録"), std::string::npos);
    EXPECT_NE(s.find(" 待機 "), std::string::npos);  // the label row

    // CTRL+C is a key like others, it does not end the program.
    t.keys("C-c");
    t.text("qq1xyz");
    t.keys("Down");
    t.text("太郎 ab");
    t.keys("BSpace");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("FORM=0")) << t.screen();
    EXPECT_NE(t.screen().find("FORM=0 CALL=QQ1XYZ NAME=太郎 a"), std::string::npos) << t.screen();

    ASSERT_TRUE(t.wait_for("gamma")) << t.screen();
    t.keys("Down");
    // The menu drops keys typed ahead, so Enter waits for the cursor (yellow) on beta.
    ASSERT_TRUE(t.wait_for_escaped("\x1b[33mbeta")) << t.screen(true);
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("CHOSEN=beta")) << t.screen();

    // A child program gets a cooked terminal; the grid is redrawn after it.
    t.text("c");
    ASSERT_TRUE(t.wait_for("CHILD-RUNNING")) << t.screen();
    EXPECT_EQ(t.screen().find("Toolkit Demo"), std::string::npos);
    t.text("hello");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("BACK rc=0")) << t.screen();
    // Nothing the child wrote is left inside the full-screen display.
    EXPECT_EQ(t.screen().find("got hello"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("CHILD-RUNNING"), std::string::npos);
    EXPECT_NE(t.screen().find("CHOSEN=beta"), std::string::npos);
    EXPECT_NE(t.screen().find("日本語の窓です"), std::string::npos);

    // Too small a terminal shows a message, and the grid comes back after.
    t.keys("");
    t.command("resize-window -x 60 -y 20");
    ASSERT_TRUE(t.wait_for("80x24 needed")) << t.screen();
    t.command("resize-window -x 80 -y 25");
    ASSERT_TRUE(t.wait_for("CHOSEN=beta")) << t.screen();

    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("demo ended")) << t.screen();
}

// Signals that end the program still leave the terminal as it was.
TEST(ToolkitDemo, FatalSignalsPutTheTerminalBack) {
    ZABU_NEED_TOOL("tmux");
    for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
        zabu::testing::TempDir dir;
        std::string before = dir.file("before"), after = dir.file("after");
        Tmux t("toolkit");
        ASSERT_TRUE(t.start("stty -g > " + before + "; " + TOOLKIT_DEMO + "; stty -g > " + after +
                            "; echo SHELL-BACK"));
        ASSERT_TRUE(t.wait_for("Name:")) << t.screen();
        std::string s = t.screen();
        std::size_t at = s.find("PID=");
        ASSERT_NE(at, std::string::npos) << s;
        int pid = std::atoi(s.c_str() + at + 4);
        ASSERT_GT(pid, 1);
        ASSERT_EQ(::kill(pid, sig), 0);
        ASSERT_TRUE(t.wait_for("SHELL-BACK")) << "signal " << sig << "\n" << t.screen();
        EXPECT_EQ(t.screen().find("Toolkit Demo"), std::string::npos) << "signal " << sig;
        EXPECT_FALSE(dir.read("before").empty());
        EXPECT_EQ(dir.read("after"), dir.read("before")) << "signal " << sig;
    }
}

}  // namespace
