// The simple terminal on a terminal (in tmux), reached from the message
// list's terminal menu, on a direct (SERIAL) line to the test peer's BBS: the
// connect text starts the BBS's session, its answer is shown, a capture
// writes each CR LF as one line end, and an upload sends each LF as CR.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "frame/testing/test_support.h"

namespace zabu {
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
    Tmux() { socket_ = "zabu-term-" + std::to_string(std::random_device{}()); }
    ~Tmux() { run(tmux() + " kill-server 2>/dev/null"); }
    std::string tmux() const { return "tmux -L " + socket_ + " -f /dev/null"; }
    bool start(const std::string& dir, const std::string& command) {
        return run(tmux() + " new-session -d -x 80 -y 25 -c " + dir +
                   " 'export TERM=tmux-256color LC_ALL=C.UTF-8; " + command +
                   "; echo program-ended; sleep 30' 2>&1")
            .empty();
    }
    std::string screen() const { return run(tmux() + " capture-pane -p"); }
    void keys(const std::string& args) const { run(tmux() + " send-keys " + args); }
    bool wait_for(const std::string& what) const {
        for (int i = 0; i < 300; ++i) {
            if (screen().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool wait_gone(const std::string& what) const {
        for (int i = 0; i < 300; ++i) {
            if (screen().find(what) == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // An item of the terminal's menu (GRPH is F12).
    bool menu(const std::string& key) const {
        keys("F12");
        if (!wait_for("簡易ターミナルメニュー")) return false;
        keys(key);
        return true;
    }

  private:
    std::string socket_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void replace(std::string& s, const std::string& from, const std::string& to) {
    std::size_t at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

const char* const kScenario = R"({
 "mycall": "QQ0AAA",
 "bbs": [{"call": "QQ2BBS", "type": "W0RLI", "eol": "crlf",
          "messages": [{"number": 4101, "type": "B", "to": "ALL", "at": "JPN", "from": "QQ1ABC",
                        "subject": "terminal test", "body": "hello"}]}]
})";

bool wait_file(testing::TempDir& dir, const std::string& name, const std::string& what) {
    for (int i = 0; i < 300; ++i) {
        if (dir.read(name).find(what) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(SimpleTerminal, SerialLineConnectCaptureAndUpload) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", kScenario);
    dir.write("up.txt", "H\nL\n");
    std::string cfg = read_file(ZABU_SOURCE_DIR "/demo/ZABU.CFG");
    replace(cfg, "@TEMP-DIR=A:\\", "@TEMP-DIR=" + dir.path().string() + "/");
    cfg += "[port-a]\r\n@TNC=SERIAL\r\n@DEVICE=exec:python3 " ZABU_SOURCE_DIR
           "/tests/peer/zabupeer.py --direct QQ2BBS --scenario S.json --transcript peer.jsonl "
           "--exit-after 120\r\n";
    dir.write("ZABU.CFG", cfg);

    Tmux t;
    ASSERT_TRUE(t.start(dir.path().string(), ZABU_BINARY));
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();  // the list
    t.keys("F8");
    ASSERT_TRUE(t.wait_for("Port")) << t.screen();
    t.keys("A");
    // The connect text went out and the BBS answered it.
    ASSERT_TRUE(t.wait_for("QQ0AAA de QQ2BBS")) << t.screen();
    EXPECT_NE(dir.read("peer.jsonl").find("*** CONNECTED to QQ0AAA"), std::string::npos);

    // Capture to the preset file.
    ASSERT_TRUE(t.menu("D")) << t.screen();
    ASSERT_TRUE(t.wait_for("ZABU.DWN")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_gone("ダウンロードファイル名")) << t.screen();
    t.keys("L Enter");
    ASSERT_TRUE(t.wait_for("terminal test")) << t.screen();

    // Upload: each LF goes out as CR.
    ASSERT_TRUE(t.menu("U")) << t.screen();
    ASSERT_TRUE(t.wait_for("アップロードファイル名")) << t.screen();
    t.keys("-l " + (dir.path() / "up.txt").string());
    t.keys("Enter");
    ASSERT_TRUE(wait_file(dir, "peer.jsonl", "Commands:")) << dir.read("peer.jsonl");
    std::string transcript = dir.read("peer.jsonl");
    EXPECT_NE(transcript.find("\"data\": \"H\\r"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("H\\n"), std::string::npos) << transcript;
    ASSERT_TRUE(t.wait_for("4 バイトのファイルをアップロードしました")) << t.screen();

    // Capture off, then the terminal and the program end.
    ASSERT_TRUE(t.wait_gone("バイトのファイル")) << t.screen();
    ASSERT_TRUE(t.menu("D")) << t.screen();
    ASSERT_TRUE(t.wait_for("中止します")) << t.screen();
    ASSERT_TRUE(t.wait_gone("中止します")) << t.screen();
    ASSERT_TRUE(t.menu("Q")) << t.screen();
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("program-ended")) << t.screen();

    std::string captured = dir.read("ZABU.DWN");
    EXPECT_NE(captured.find("terminal test"), std::string::npos) << captured;
    EXPECT_EQ(captured.find('\r'), std::string::npos);
    EXPECT_EQ(captured.find("\n\n\n"), std::string::npos);
    // The BBS's CR LF lines: one line end each.
    EXPECT_NE(captured.find("\nQQ0AAA de QQ2BBS"), std::string::npos) << captured;
}

}  // namespace
}  // namespace zabu
