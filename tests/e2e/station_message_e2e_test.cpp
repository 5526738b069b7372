// Two stations on the test peer's shared radio channel, each its own program
// in standby on its own TNC: the operator of one (on a terminal, in tmux)
// pings PUBLIC and sends a chat line; the other, running unattended, answers
// the ping with UP and confirms the chat line with RE.
#include <gtest/gtest.h>

#include <string>

#include "frame/testing/test_support.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

// The demo configuration for one station, its TNC joining the channel.
void make_station(testing::TempDir& dir, const std::string& call, const std::string& channel) {
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", "{\"mycall\": \"" + call + "\"}");
    std::string cfg = testing::demo_config();
    ASSERT_TRUE(testing::replace_first(cfg, "@MYCALL=QQ0AAA", "@MYCALL=" + call));
    cfg += "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
           testing::peer_command(
               "--tnc --scenario S.json --transcript peer.jsonl --exit-after 120 --channel " +
               channel) +
           "\r\n";
    dir.write("ZABU.CFG", cfg);
}

bool wait_file(testing::TempDir& dir, const std::string& name, const std::string& what) {
    return testing::wait_file(dir.file(name), what);
}

TEST(StationMessagesOnTheChannel, PingAndChatLineBetweenTwoStations) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir a, b;
    // A short path: the channel is a Unix socket.
    std::string channel = (a.path() / "ch").string();
    make_station(a, "QQ0AAA", channel);
    make_station(b, "QQ0BBB", channel);

    // B runs unattended, as a service would start it.
    testing::Child zabu_b(testing::zabu_start(b, "-a"));
    // B is in standby once its TNC took the standby set.
    ASSERT_TRUE(testing::standby_wait(b)) << b.read("out.txt");

    testing::Tmux t("msg");
    ASSERT_TRUE(t.start(ZABU_BINARY " -a", a.path().string()));
    ASSERT_TRUE(t.wait_for("ZABU Version")) << t.screen();
    ASSERT_TRUE(testing::standby_wait(a));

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
    ASSERT_TRUE(t.wait_gone("QQ0BBB system up now")) << t.screen();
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

    // f10 brings A's operator back to the message list, f2 ends the program.
    t.keys("F10");
    EXPECT_TRUE(t.wait_for("[CR]:読む")) << t.screen();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0", 30)) << t.screen();
}

}  // namespace
}  // namespace zabu
