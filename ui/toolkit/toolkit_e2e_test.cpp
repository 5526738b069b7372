// The toolkit demo on a real terminal: tmux on its own socket, keys sent
// with send-keys, the screen read back with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

class Tmux {
  public:
    Tmux() {
        std::random_device rd;
        socket_ = "zabu-toolkit-" + std::to_string(rd());
    }
    ~Tmux() {
        run(tmux() + " kill-server 2>/dev/null");
        if (!socket_path_.empty()) std::remove(socket_path_.c_str());
    }
    std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
    bool start(const std::string& program) {
        std::string cmd = tmux() + " new-session -d -x 80 -y 25 'env TERM=tmux-256color " +
                          "LC_ALL=C.UTF-8 " + program + "; sleep 30' 2>&1";
        if (!run(cmd).empty()) return false;
        socket_path_ = run(tmux() + " display-message -p '#{socket_path}'");
        while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
        return true;
    }
    std::string screen() const { return run(tmux() + " capture-pane -p"); }
    void keys(const std::string& args) const { run(tmux() + " send-keys " + args); }
    void text(const std::string& s) const { run(tmux() + " send-keys -l '" + s + "'"); }
    // Polls the screen until it holds the text (at most about ten seconds).
    bool wait_for(const std::string& what) const {
        for (int i = 0; i < 200; ++i) {
            if (screen().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::string socket_;
    std::string socket_path_;
};

TEST(ToolkitDemo, WindowFormAndMenuOnARealTerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    Tmux t;
    ASSERT_TRUE(t.start(TOOLKIT_DEMO));
    ASSERT_TRUE(t.wait_for("Name:")) << t.screen();
    std::string s = t.screen();
    // The window with Japanese text: wide characters in two cells each,
    // kana in one, an ambiguous-width circle padded to its two cells.
    EXPECT_NE(s.find("日本語の窓です ｶﾀｶﾅ ① ②  ↑↓"), std::string::npos) << s;
    EXPECT_NE(s.find("Toolkit Demo"), std::string::npos);
    EXPECT_NE(s.find("局の登録"), std::string::npos);
    EXPECT_NE(s.find(" 待機 "), std::string::npos);  // the label row

    t.text("qq1xyz");
    t.keys("Down");
    t.text("太郎 ab");
    t.keys("BSpace");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("FORM=0")) << t.screen();
    EXPECT_NE(t.screen().find("FORM=0 CALL=QQ1XYZ NAME=太郎 a"), std::string::npos) << t.screen();

    ASSERT_TRUE(t.wait_for("gamma")) << t.screen();
    t.keys("Down");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("CHOSEN=beta")) << t.screen();

    // Too small a terminal shows a message, and the grid comes back after.
    t.keys("");
    run(t.tmux() + " resize-window -x 60 -y 20");
    ASSERT_TRUE(t.wait_for("80x25 needed")) << t.screen();
    run(t.tmux() + " resize-window -x 80 -y 25");
    ASSERT_TRUE(t.wait_for("CHOSEN=beta")) << t.screen();

    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("demo ended")) << t.screen();
}

}  // namespace
