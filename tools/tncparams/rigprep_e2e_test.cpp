// The rigprep program against the test peer's TNC on a pty: what the TNC
// receives, read back from the peer's transcript.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/testing/test_support.h"
#include "platform/testing/child.h"
#include "tools/tncparams/tncparams.h"

namespace zabu::tools {
namespace {

using testing::finish;
using testing::spawn;
using testing::Tmux;

// The "line" of every tnc_command record of a transcript (JSON lines).
std::vector<std::string> tnc_commands(const std::string& transcript) {
    std::vector<std::string> out;
    std::istringstream in(transcript);
    const std::string kind = "\"kind\": \"tnc_command\"", key = "\"line\": \"";
    for (std::string rec; std::getline(in, rec);) {
        if (rec.find(kind) == std::string::npos) continue;
        std::size_t at = rec.find(key);
        if (at == std::string::npos) continue;
        std::string line;
        for (std::size_t i = at + key.size(); i < rec.size() && rec[i] != '"'; ++i) {
            if (rec[i] == '\\' && i + 1 < rec.size()) ++i;
            line += rec[i];
        }
        out.push_back(line);
    }
    return out;
}

class RigPrepPeer : public ::testing::Test {
  protected:
    // The pty the peer's TNC listens on.
    std::string peer_start() {
        std::string script = std::string(ZABU_SOURCE_DIR) + "/tests/peer/zabupeer.py";
        peer_ = spawn("python3",
                      {"python3", script, "--pty", "--tnc", "--transcript", dir.file("tr.jsonl"),
                       "--info-file", dir.file("peer.info"), "--exit-after", "90"},
                      dir.file("peer.out"), testing::Output::kReplace);
        for (int i = 0; i < 200; ++i) {
            std::istringstream in(dir.exists("peer.info") ? dir.read("peer.info") : "");
            std::string kind, path;
            if (in >> kind >> path && kind == "pty") return path;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "zabupeer did not start";
        return "";
    }
    void TearDown() override {
        if (peer_ > 0) {
            ::kill(peer_, SIGTERM);
            if (finish(peer_, 5) < 0) ADD_FAILURE() << "the peer did not end";
        }
    }
    // The commands the peer has taken, once it has taken n of them (it reads
    // on in its own time after RIGPREP has closed the line).
    std::vector<std::string> peer_commands(std::size_t n) {
        std::vector<std::string> got;
        testing::wait_until([&] { return (got = tnc_commands(dir.read("tr.jsonl"))).size() >= n; });
        return got;
    }
    int rigprep(std::vector<std::string> args) {
        args.insert(args.begin(), RIGPREP_PROGRAM);
        return finish(spawn(args[0], args, dir.file("rig.out"), testing::Output::kReplace), 60);
    }

    testing::TempDir dir;
    pid_t peer_ = -1;
};

TEST_F(RigPrepPeer, SendsTheTableThenMyCall) {
    std::string pty = peer_start();
    ASSERT_FALSE(pty.empty());
    EXPECT_EQ(rigprep({"-a", "-s0", "9600", "-c0", "QQ0AAA-1", "-l0" + pty}), 0)
        << dir.read("rig.out");
    std::vector<std::string> want(tnc_param_lines().begin(), tnc_param_lines().end());
    want.push_back("my QQ0AAA-1");
    EXPECT_EQ(peer_commands(want.size()), want);
}

TEST_F(RigPrepPeer, RejectsPortThreeAndAMissingLine) {
    EXPECT_EQ(rigprep({"-a", "-s3", "9600", "-c0", "QQ0AAA-1"}), 1);
    EXPECT_EQ(dir.read("rig.out"), "回線速度設定のポート番号が不正です\n");
    std::string missing = dir.file("no-such-tty");
    EXPECT_EQ(rigprep({"-a", "-s0", "9600", "-l0" + missing}), 2);
    EXPECT_EQ(dir.read("rig.out"),
              "RS232C回線が異常です\nRIGPREP: " + missing + ": No such file or directory\n");
}

TEST_F(RigPrepPeer, MenusOnARealTerminal) {
    ZABU_NEED_TOOL("tmux");
    std::string pty = peer_start();
    ASSERT_FALSE(pty.empty());
    Tmux t("rigprep");
    ASSERT_TRUE(t.start(std::string(RIGPREP_PROGRAM) + " -c1QQ0AAA-7 -d1ON -l1" + pty));
    ASSERT_TRUE(t.wait_for("設 定 終 了")) << t.screen();
    EXPECT_NE(t.screen().find("TNC Initialize Utility  Version 9.17 (for TASCO TNC-22/23/24)"),
              std::string::npos);
    ASSERT_TRUE(t.keys_taken("Down")) << t.screen(true);
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("SPEED")) << t.screen();
    t.keys("Enter");  // 9600
    ASSERT_TRUE(t.wait_for("受信")) << t.screen();
    EXPECT_NE(t.screen().find("送信"), std::string::npos);
    // Back at the main menu once the port is done; ESC ends.
    ASSERT_TRUE(t.wait_for("MAIN MENU", 40)) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    std::vector<std::string> want(tnc_param_lines().begin(), tnc_param_lines().end());
    want.push_back("my QQ0AAA-7");
    want.push_back("softdcd on");
    EXPECT_EQ(peer_commands(want.size()), want);
}

}  // namespace
}  // namespace zabu::tools
