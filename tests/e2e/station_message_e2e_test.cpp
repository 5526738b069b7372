// Two stations on the test peer's shared radio channel, each its own program
// in standby on its own TNC: the operator of one (on a terminal, in tmux)
// pings PUBLIC and sends a chat line; the other, running unattended, answers
// the ping with UP and confirms the chat line with RE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    Tmux() { socket_ = "zabu-msg-" + std::to_string(std::random_device{}()); }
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
    bool wait_for(const std::string& what, int tenths = 150) const {
        for (int i = 0; i < tenths * 2; ++i) {
            if (screen().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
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

// The demo configuration for one station, its TNC joining the channel.
void make_station(testing::TempDir& dir, const std::string& call, const std::string& channel) {
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", "{\"mycall\": \"" + call + "\"}");
    std::string cfg = read_file(ZABU_SOURCE_DIR "/demo/ZABU.CFG");
    std::size_t at = cfg.find("@MYCALL=QQ0AAA");
    ASSERT_NE(at, std::string::npos);
    cfg.replace(at, 14, "@MYCALL=" + call);
    cfg += "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:python3 " ZABU_SOURCE_DIR
           "/tests/peer/zabupeer.py --tnc --scenario S.json --transcript peer.jsonl "
           "--exit-after 120 --channel " +
           channel + "\r\n";
    dir.write("ZABU.CFG", cfg);
}

bool wait_file(testing::TempDir& dir, const std::string& name, const std::string& what) {
    for (int i = 0; i < 300; ++i) {
        if (dir.read(name).find(what) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(StationMessagesOnTheChannel, PingAndChatLineBetweenTwoStations) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
    testing::TempDir a, b;
    // A short path: the channel is a Unix socket.
    std::string channel = (a.path() / "ch").string();
    make_station(a, "QQ0AAA", channel);
    make_station(b, "QQ0BBB", channel);

    // B runs unattended, as a service would start it.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(b.path().c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl(ZABU_BINARY, "zabu", "-a", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            ::kill(pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    } reaper{pid};
    // B is in standby once its TNC took the standby set.
    ASSERT_TRUE(wait_file(b, "peer.jsonl", "CONOK ON")) << b.read("err.txt");

    Tmux t;
    ASSERT_TRUE(t.start(a.path().string(), ZABU_BINARY " -a"));
    ASSERT_TRUE(t.wait_for("ZABU Version")) << t.screen();
    ASSERT_TRUE(wait_file(a, "peer.jsonl", "CONOK ON"));

    // The station-message menu, P: a presence query to PUBLIC.
    t.keys("U");
    ASSERT_TRUE(t.wait_for("ping")) << t.screen();
    t.keys("P");
    ASSERT_TRUE(t.wait_for("QQ0BBB system up now")) << t.screen();
    // B heard the query and answered A with UP.
    EXPECT_TRUE(wait_file(b, "peer.jsonl", "#ZABU-MSGCPSQQ0AAAPUBLIC")) << b.read("peer.jsonl");
    EXPECT_TRUE(wait_file(a, "peer.jsonl", "#ZABU-MSGCUPQQ0BBBQQ0AAA")) << a.read("peer.jsonl");

    // M: a chat line to B, who confirms it with RE.
    // The notice stands for its time (a key would end it early).
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    t.keys("M");
    ASSERT_TRUE(t.wait_for("Message:")) << t.screen();
    t.keys("QQ0BBB Down");
    t.keys("-l 'hello from A'");
    t.keys("Enter");
    EXPECT_TRUE(wait_file(b, "peer.jsonl", "#ZABU-MSGPSEQQ0AAAQQ0BBB")) << b.read("peer.jsonl");
    EXPECT_TRUE(wait_file(a, "peer.jsonl", "#ZABU-MSGPREQQ0BBBQQ0AAA")) << a.read("peer.jsonl");
    EXPECT_NE(b.read("peer.jsonl").find("hello from A"), std::string::npos);
    // A's operator sees the arrival confirmed: "...(QQ0BBB)".
    EXPECT_TRUE(t.wait_for("QQ0BBB)")) << t.screen();

    t.keys("F10");
    t.keys("F2");
}

}  // namespace
}  // namespace zabu
