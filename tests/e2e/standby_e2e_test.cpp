// zabu -a on the demo configuration as a service would run it: the scheduled
// access to the peer's home BBS on a shortened schedule, an incoming connect
// handed over, a presence query answered, a mail-arrival beacon fetching the
// personal mail, and SIGTERM ending it in order.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "common/time_text.h"
#include "frame/testing/test_support.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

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
    std::string cfg = testing::demo_config();
    ASSERT_TRUE(
        testing::replace_first(cfg, "@POLLING-INTERVAL=AFTER 60", "@POLLING-INTERVAL=AFTER 15s"));
    cfg +=
        "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
        testing::peer_command("--tnc --scenario S.json --transcript peer.jsonl --exit-after 120") +
        "\r\n";
    dir.write("ZABU.CFG", cfg);

    testing::Child zabu(testing::zabu_start(dir, "-a"));
    auto transcript = [&] { return dir.read("peer.jsonl"); };
    // The scheduled access reaches the BBS and ends; the caller came and went.
    bool done = testing::wait_until(
        [&] {
            std::string t = transcript();
            return t.find("\"bbs_session\"") != std::string::npos &&
                   t.find("JA1ABC") != std::string::npos &&
                   dir.read("ZABU.LOG").find("\x89\xF1\x90\xFC\x90\xD8\x92\x66") !=
                       std::string::npos &&  // 回線切断
                   t.find("L> QQ0AAA") != std::string::npos &&
                   second_session_end(t);
        },
        60);
    std::string t = transcript();
    EXPECT_TRUE(done) << t << dir.read("out.txt");
    EXPECT_EQ(zabu.stop(10), 0) << "SIGTERM did not end the standby run in order\n"
                                << dir.read("out.txt");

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

// A mailbox session from before second 45 of a minute into the next minute
// holds the standby loop across cron's second: that minute's rules run when
// the session ends, the next minute's at its own second 45, each once.
TEST(StandbyService, CronRunsTheMinuteASessionHeldOnceAndLate) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", "{\"mycall\": \"QQ0AAA\", \"tnc\": {\"connect_delay\": 0.1}}");
    std::string cfg = testing::demo_config();
    cfg += "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
           testing::peer_command(
               "--tnc --scenario S.json --transcript peer.jsonl --control ctl.sock "
               "--exit-after 240") +
           "\r\n[cron]\r\n";
    // Each minute's rule leaves a line in a file of its own.
    for (int m = 0; m < 60; ++m)
        cfg +=
            "* * * * " + std::to_string(m) + " :LIST.OUT -a -oM" + std::to_string(m) + ".TXT\r\n";
    dir.write("ZABU.CFG", cfg);
    testing::Child zabu(testing::zabu_start(dir, "-a"));
    ASSERT_TRUE(testing::standby_wait(dir)) << dir.read("out.txt");

    auto local_now = [] { return local_tm(std::time(nullptr)); };
    // The caller comes at second 40 at the latest and stays until second 8
    // of the next minute.
    std::tm tm = local_now();
    if (tm.tm_sec > 40) {
        std::this_thread::sleep_for(std::chrono::seconds(61 - tm.tm_sec));
        tm = local_now();
    }
    const int held = tm.tm_min, next = (tm.tm_min + 1) % 60;
    const int stay = 68 - tm.tm_sec;
    std::string req =
        "{\"caller\": {\"call\": \"JA1ABC\", \"timeout\": 120, \"script\": "
        "[{\"expect\": \"*>\"}, {\"sleep\": " +
        std::to_string(stay) + "}, {\"send\": \"B\", \"wait\": false}]}}";
    ASSERT_TRUE(testing::peer_control(dir, req));
    const std::string held_file = "M" + std::to_string(held) + ".TXT";
    const std::string next_file = "M" + std::to_string(next) + ".TXT";
    // The held minute's line comes once the session has ended; the next
    // minute's at its second 45.
    EXPECT_TRUE(testing::wait_until([&] { return dir.exists(held_file); }, stay + 20))
        << dir.read("out.txt");
    EXPECT_EQ(local_now().tm_min, next) << "it ran on time, not after the session";
    EXPECT_TRUE(testing::wait_until([&] { return dir.exists(next_file); }, 75))
        << dir.read("out.txt");
    // Past the next minute's second 45 nothing has run twice.
    tm = local_now();
    if (tm.tm_min == next && tm.tm_sec < 48)
        std::this_thread::sleep_for(std::chrono::seconds(48 - tm.tm_sec));
    EXPECT_EQ(testing::file_lines(dir, held_file).size(), 1u);
    EXPECT_EQ(testing::file_lines(dir, next_file).size(), 1u);
    EXPECT_NE(dir.read("ZABU.LOG").find("\x90\xDA\x91\xB1\x8E\xF3 JA1ABC"),
              std::string::npos);  // 接続受
    EXPECT_EQ(zabu.stop(10), 0);
}

// On a terminal: f10 in standby brings the operator back to the message list,
// where f2 ends the program.
TEST(StandbyOnATerminal, F10ReturnsToTheMessageList) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", "{\"mycall\": \"QQ0AAA\"}");
    std::string cfg = testing::demo_config();
    cfg +=
        "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
        testing::peer_command("--tnc --scenario S.json --transcript peer.jsonl --exit-after 60") +
        "\r\n";
    dir.write("ZABU.CFG", cfg);
    testing::Tmux t("standby");
    ASSERT_TRUE(t.start(ZABU_BINARY " -a", dir.path().string()));
    ASSERT_TRUE(testing::standby_wait(dir)) << t.screen();
    ASSERT_TRUE(t.wait_for("ZABU Version")) << t.screen();
    EXPECT_EQ(t.row_of("[CR]:読む"), -1) << t.screen();
    // The TNC has answered the standby set: nothing comes on the line.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    t.keys("F10");
    EXPECT_TRUE(t.wait_for("[CR]:読む")) << t.screen();
    // Standby's leave set went to the TNC.
    EXPECT_TRUE(testing::wait_file(dir.file("peer.jsonl"), "\"line\": \"CONOK OFF\""))
        << dir.read("peer.jsonl");
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0", 30)) << t.screen();
}

}  // namespace
}  // namespace zabu
