// The README's demo station from demo/run.sh with the built zabu: one
// scheduled access to the test peer's home BBS, then the stored messages as
// list lines without a terminal, or the message list on one.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "frame/testing/test_support.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

const char* const kRun = "sh " ZABU_SOURCE_DIR "/demo/run.sh " ZABU_BINARY " ";

// Subjects of the demo BBS's messages, as the list lines show them.
const char* const kSubjects[] = {"お久しぶりです", "ハムフェア2026 開催案内",
                                 "DX NEWS: QQ0XX expedition", "非常通信訓練 実施要領"};

TEST(Demo, HeadlessItPrintsTheDownloadedMessagesAsListLines) {
    testing::TempDir dir;
    pid_t pid = testing::spawn("sh", {"sh", ZABU_SOURCE_DIR "/demo/run.sh", ZABU_BINARY, "."},
                               "out.txt", testing::Output::kReplace, dir.path().string());
    ASSERT_EQ(testing::finish(pid, 120), 0) << dir.read("out.txt");
    std::string out = dir.read("out.txt");
    EXPECT_NE(out.find("zabu -t ended with exit code 0"), std::string::npos) << out;
    // The list lines after their heading: number, date, From, To, subject.
    std::size_t at = out.find("Msg#  Date        From   To     Subject\n");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream lines(out.substr(at));
    std::string line;
    std::getline(lines, line);
    int listed = 0;
    while (std::getline(lines, line) && !line.empty() && line[0] >= '1' && line[0] <= '9') ++listed;
    EXPECT_EQ(listed, 12) << out;
    EXPECT_EQ(testing::index_records(dir).size(), 12u);
    for (const char* s : kSubjects) EXPECT_NE(out.find(s), std::string::npos) << s;
    EXPECT_NE(out.find("QQ1ABC QQ0AAA お久しぶりです"), std::string::npos) << out;
}

// The demo station's timer run without a terminal, its @LOG-MODE changed:
// each mask bit writes its own areas' lines. What the run would have shown
// on a screen (communication-window lines, notices) has a bit of its own.
TEST(Demo, LogModeWritesOnlyTheChosenAreas) {
    // clang-format off
    struct { const char* mode; std::vector<const char*> written, left_out; } cases[] = {
        {"65535", {"***", "ACS", "COM", "NTC"}, {}},
        {"1", {"***"}, {"ACS", "COM", "NTC", "RX "}},       // program and store
        {"8", {"ACS"}, {"***", "COM", "NTC"}},              // home-BBS access
        {"512", {"COM", "NTC"}, {"***", "ACS"}},            // the screen
    };
    // clang-format on
    for (const auto& c : cases) {
        testing::TempDir dir;
        std::filesystem::create_directory(dir.path() / "MAIL");
        std::string cfg = testing::demo_config();
        ASSERT_TRUE(
            testing::replace_first(cfg, "@LOG-MODE=65535", std::string("@LOG-MODE=") + c.mode));
        cfg += "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
               testing::peer_command("--tnc --scenario " ZABU_SOURCE_DIR
                                     "/tests/peer/scenarios/demo.json --exit-after 60") +
               "\r\n";
        dir.write("ZABU.CFG", cfg);
        ASSERT_EQ(testing::zabu_run(dir, 60), 0) << dir.read("out.txt");
        ASSERT_EQ(testing::index_records(dir).size(), 12u) << c.mode;
        std::string log = dir.read("ZABU.LOG");
        // "%y%m%d/%H%M CAT: text": the category after the stamp.
        auto has = [&](const char* category) {
            return log.find(std::string(" ") + category + ": ") != std::string::npos;
        };
        for (const char* cat : c.written) EXPECT_TRUE(has(cat)) << c.mode << " " << cat << log;
        for (const char* cat : c.left_out) EXPECT_FALSE(has(cat)) << c.mode << " " << cat << log;
    }
}

// The demo station on a terminal, in standby: a caller's chat request plays
// the demo's tune long enough for the operator to answer it with SPACE, and
// the two chat.
TEST(Demo, OnATerminalTheOperatorAnswersAChatRequest) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", "{\"mycall\": \"QQ0AAA\"}");
    dir.write("ZABU.CFG",
              testing::demo_config() + "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
                  testing::peer_command("--tnc --scenario S.json --transcript "
                                        "peer.jsonl --control ctl.sock --exit-after 90") +
                  "\r\n");
    testing::Tmux t("chat");
    ASSERT_TRUE(t.start(ZABU_BINARY " -a", dir.path().string()));
    ASSERT_TRUE(testing::standby_wait(dir)) << t.screen();
    ASSERT_TRUE(t.wait_for("ZABU Version")) << t.screen();
    // The caller talks once the operator's terminal is open.
    ASSERT_TRUE(testing::peer_control(
        dir,
        "{\"caller\": {\"call\": \"JA1ABC\", \"timeout\": 40, \"script\": [\"T\", "
        "{\"expect\": \"*CHAT MODE*\"}, {\"sleep\": 2}, "
        "{\"send\": \"hello from JA1ABC\", \"wait\": false}, {\"sleep\": 3}]}}"));
    ASSERT_TRUE(t.wait_for("からチャットの要求です")) << t.screen();
    t.keys("Space");
    // The caller was taken into the chat, and its line reached the operator.
    EXPECT_TRUE(testing::wait_file(dir.file("peer.jsonl"), "CHAT MODE")) << dir.read("peer.jsonl");
    EXPECT_TRUE(t.wait_for("hello from JA1ABC")) << t.screen();
    EXPECT_EQ(dir.read("peer.jsonl").find("SYSOP"), std::string::npos) << dir.read("peer.jsonl");
    // The terminal's menu ends the chat; f2 in standby ends the program.
    t.keys("F12");
    ASSERT_TRUE(t.wait_for("簡易ターミナルメニュー")) << t.screen();
    t.keys("Q");
    ASSERT_TRUE(t.wait_gone("簡易ターミナルメニュー")) << t.screen();
    // The link is ended and the TNC set for standby before standby looks at
    // the keys again; its clock on the top line shows it is back.
    ASSERT_TRUE(t.wait_for("( 0)[")) << t.screen();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0", 30)) << t.screen();
}

TEST(Demo, OnATerminalItEndsOnTheMessageList) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    testing::Tmux t("demo");
    ASSERT_TRUE(t.start(kRun + dir.path().string()));
    // The list is up when its hint and its twelve numbered lines are.
    auto listed = [&t] {
        std::string screen = t.screen();
        if (screen.find("[CR]:読む") == std::string::npos) return false;
        std::istringstream lines(screen);
        std::set<int> numbers;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            if (int n = 0; words >> n && n >= 1 && n <= 12) numbers.insert(n);
        }
        return numbers.size() == 12;
    };
    ASSERT_TRUE(testing::wait_until(listed, 90)) << t.screen();
    // The free space and count on the top line stay after the start-up's
    // last notice, hidden under the list, has had its time.
    EXPECT_TRUE(t.wait_for("[  12/  12]", 10)) << t.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_NE(t.screen().find("[  12/  12]"), std::string::npos) << t.screen();
    for (const char* s : kSubjects) EXPECT_TRUE(t.wait_for(s)) << s << t.screen();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0", 30)) << t.screen();
}

}  // namespace
}  // namespace zabu
