// zabu -a on the demo configuration as a service would run it: the scheduled
// access to the peer's home BBS on a shortened schedule, an incoming connect
// handed over, a presence query answered, a mail-arrival beacon fetching the
// personal mail, and SIGTERM ending it in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "frame/testing/test_support.h"

namespace zabu {
namespace {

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
 "tnc": {"banner": true, "connect_delay": 0.2},
 "bbs": [{"call": "QQ2BBS", "type": "W0RLI", "partners": ["QQ0AAA"],
          "messages": [{"number": 4101, "type": "P", "to": "QQ0AAA", "at": "JPN", "from": "QQ1ABC",
                        "subject": "standby test", "body": "hello"}]}],
 "stations": [{"call": "QQ1ABC", "info": "QRV", "answers": false}],
 "events": [
  {"trigger": "conok_on", "after": 2,
   "zabu_msg": {"from": "QQ1ABC", "kind": "C", "code": "PS", "to": "PUBLIC", "seq": 9}},
  {"trigger": "conok_on", "after": 4,
   "caller": {"call": "JA1ABC", "script": ["B"], "timeout": 20}},
  {"trigger": "conok_on", "after": 11,
   "beacon": {"from": "QQ2BBS", "to": "MAIL", "text": "Mail for: QQ0AAA"}}
 ]
})";

// Two home-BBS sessions ended: the beacon's and the scheduled one.
bool second_session_end(const std::string& t) {
    const std::string end = "\"state\": \"end\"";
    std::size_t first = t.find(end);
    return first != std::string::npos && t.find(end, first + 1) != std::string::npos;
}

TEST(StandbyService, PollsTakesAConnectAndEndsOnSigterm) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", kScenario);
    std::string cfg = read_file(ZABU_SOURCE_DIR "/demo/ZABU.CFG");
    replace(cfg, "@POLLING-INTERVAL=AFTER 60", "@POLLING-INTERVAL=AFTER 15s");
    cfg += "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:python3 " ZABU_SOURCE_DIR
           "/tests/peer/zabupeer.py --tnc --scenario S.json --transcript peer.jsonl "
           "--exit-after 120\r\n";
    dir.write("ZABU.CFG", cfg);

    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl(ZABU_BINARY, "zabu", "-a", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto transcript = [&] { return dir.read("peer.jsonl"); };
    // The scheduled access reaches the BBS and ends; the caller came and went.
    bool done = false;
    for (int i = 0; i < 600 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string t = transcript();
        done = t.find("\"bbs_session\"") != std::string::npos &&
               t.find("JA1ABC") != std::string::npos &&
               dir.read("ZABU.LOG").find("\x89\xF1\x90\xFC\x90\xD8\x92\x66") !=
                   std::string::npos &&  // 回線切断
               t.find("L> QQ0AAA") != std::string::npos &&
               second_session_end(t);
    }
    std::string t = transcript();
    EXPECT_TRUE(done) << t << dir.read("err.txt");
    ::kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 100 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "SIGTERM did not end the standby run";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read("err.txt");

    t = transcript();
    // The presence query was answered with the information text's frame.
    EXPECT_NE(t.find("#ZABU-MSGCUPQQ0AAAQQ1ABC"), std::string::npos) << t;
    // The caller was served by the mailbox and the link ended.
    EXPECT_NE(t.find("ZABU >"), std::string::npos);
    std::string log = dir.read("ZABU.LOG");
    EXPECT_NE(log.find("\x90\xDA\x91\xB1\x8E\xF3 JA1ABC"), std::string::npos) << log;  // 接続受
    EXPECT_NE(log.find("\x90\xB3\x8F\xED\x8F\x49\x97\xB9"), std::string::npos);  // 正常終了
    EXPECT_NE(dir.read("out.txt").find("運用状況報告"), std::string::npos);
    // The beacon's access asked the home BBS for personal mail only (the
    // scheduled one lists everything new).
    EXPECT_NE(t.find("\"line\": \"L> QQ0AAA\""), std::string::npos) << t;
    EXPECT_NE(log.find("\x83\x72\x81\x5B\x83\x52\x83\x93\x8E\xF3\x90\x4D"),
              std::string::npos);  // ビーコン受信
    // The personal message came down.
    EXPECT_NE(t.find("\"read\""), std::string::npos) << t;
}

}  // namespace
}  // namespace zabu
