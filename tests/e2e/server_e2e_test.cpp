// The station program (zabu -t) downloading from a home BBS played by the test
// peer: each stored message reaches the file server's rules and the friend
// database, and the connection leaves its HAMLOG line.
#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "store/index_record.h"
#include "store/text_field.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using store::field_get;

const char* const kScenario =
    R"({"mycall": "QQ0AAA", "tnc": {"banner": false, "connect_delay": 0.1},
"bbs": [{"call": "QQ2BBS", "type": "W0RLI", "fbb": false, "messages": [
{"number": 101, "type": "B", "to": "ALL", "at": "JPN", "from": "QQ1ABC",
 "subject": "Hamfest", "body": "See you there.\n73"},
{"number": 102, "type": "P", "to": "QQ0AAA", "at": "JPN", "from": "QQ4KTO",
 "subject": "Hello Taro", "body": "Dear Taro,\n73"},
{"number": 103, "type": "B", "to": "ALL", "at": "JPN", "from": "SYSTEM",
 "subject": "Notice", "body": "held"}], "faults": []}]})";

class ServerE2e : public ::testing::Test {
  protected:
    // The access letter B downloads; R runs a forwarding session, in which
    // the peer forwards the same messages.
    void station(const std::string& personal, const std::string& file_server, char letter = 'B') {
        std::string scenario = kScenario;
        if (letter != 'B')
            for (std::size_t at = 0; (at = scenario.find("\"subject\"", at)) != std::string::npos;
                 at += 20)
                scenario.insert(at, "\"forward\": true, ");
        dir.write("S.json", scenario);
        std::filesystem::create_directory(dir.path() / "MAIL");
        std::string peer = testing::peer_command(
            "--tnc --scenario S.json --transcript peer.jsonl --exit-after 120");
        std::string script = testing::tnc_connect_script("QQ2BBS");
        dir.write(
            "ZABU.CFG",
            "[personal]\r\n@MYCALL=QQ0AAA\r\n" + personal +
                "[file]\r\n@FOLDER-DIR=MAIL\\\r\n@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n"
                "[folder]\r\n[header]\r\n[download]\r\n@HOLD-MODE=0\r\n[upload]\r\n[mailbox]\r\n"
                "[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n[tnc]\r\n[log]\r\n"
                "[friend]\r\n@FRIEND-PATH=true\r\n[system]\r\n"
                "[select-message]\r\nO * * * *\r\n"
                "[forward-identification]\r\nQQ2BBS HOME\r\n[distribution]\r\n"
                "[distribution-swap]\r\n[file-server]\r\n" +
                file_server + "[access]\r\nHOME\r\n" + std::string(24, letter) +
                "\r\nhome\r\n[atl-home]\r\n" + script +
                "[port-a]\r\n@TNC=TNC2\r\n@MODE=PACKET\r\n@DCD=1\r\n@DEVICE=exec:" + peer + "\r\n");
    }
    // zabu -t in the station directory; its exit code, or -1 when it had to
    // be killed after a minute.
    int run() { return testing::zabu_run(dir, 60); }
    std::vector<store::IndexRecord> records() const { return testing::index_records(dir); }
    std::vector<std::string> lines(const std::string& name) const {
        return testing::file_lines(dir, name);
    }
    // ZABU.FRI's entries as "CALL sent/received".
    std::vector<std::string> friends() const {
        std::vector<std::string> out;
        std::string b = dir.read("ZABU.FRI");
        auto u16 = [&](std::size_t at) {
            return static_cast<unsigned>(static_cast<std::uint8_t>(b[at])) |
                   static_cast<unsigned>(static_cast<std::uint8_t>(b[at + 1])) << 8;
        };
        for (std::size_t k = 1; (k + 1) * 64 <= b.size() && k <= u16(16); ++k)
            out.push_back(std::string(b.c_str() + k * 64 + 4) + " " +
                          std::to_string(u16(k * 64 + 50)) + "/" +
                          std::to_string(u16(k * 64 + 52)));
        return out;
    }

    testing::TempDir dir;
};

TEST_F(ServerE2e, ADownloadedMessageReachesTheRulesTheFriendsAndTheQsoLog) {
    station("@HAMLOG=ON\r\n", "* * * * :LIST.OUT -a -oLIST.TXT\r\n* * SYSTEM * :HOLD\r\n");
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    auto recs = records();
    ASSERT_EQ(recs.size(), 3u) << dir.read("out.txt");

    // Every stored message fired the first rule; the one from SYSTEM is held.
    EXPECT_EQ(lines("LIST.TXT").size(), 3u);
    for (const auto& r : recs)
        EXPECT_EQ((r.status & store::kStatusHeld) != 0, field_get(r.from) == "SYSTEM")
            << field_get(r.from);

    // Only the personal mail to the own callsign counts its sender, who
    // moves in front of the two built-in entries.
    auto f = friends();
    ASSERT_EQ(f.size(), 3u) << dir.read("out.txt");
    EXPECT_EQ(f[0], "QQ4KTO 0/1");

    // One line for the connection, opened when the link came up.
    auto q = lines("HAMLOG.K3");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].rfind("\"QQ2BBS\",\"\",\"\",\"PACKET\",", 0), 0u) << q[0];
    EXPECT_NE(q[0].find("\"ZABU (ZABU method Download)\",\"\""), std::string::npos) << q[0];
}

TEST_F(ServerE2e, AForwardingSessionLeavesItsQsoLineAndItsMessagesReachTheRules) {
    station("@HAMLOG=ON\r\n", "* * * * :LIST.OUT -a -oLIST.TXT\r\n", 'R');
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    ASSERT_EQ(records().size(), 3u) << dir.read("out.txt");
    EXPECT_EQ(lines("LIST.TXT").size(), 3u);
    auto q = lines("HAMLOG.K3");
    ASSERT_EQ(q.size(), 1u) << dir.read("out.txt");
    EXPECT_EQ(q[0].rfind("\"QQ2BBS\",", 0), 0u) << q[0];
    EXPECT_NE(q[0].find("\"ZABU (FWD)\",\"\""), std::string::npos) << q[0];
}

TEST_F(ServerE2e, WithoutHamlogOrTheFileServerNothingOfThemIsWritten) {
    station("@FILE-SERVER=OFF\r\n", "* * * * :LIST.OUT -a -oLIST.TXT\r\n");
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    EXPECT_EQ(records().size(), 3u);
    EXPECT_FALSE(dir.exists("LIST.TXT"));
    EXPECT_FALSE(dir.exists("HAMLOG.K3"));
}

// zabu -a as a service runs it: cron's minute comes at second 45; its
// RESTART starts the program again in standby, and its SHUTDOWN ends it in
// order. A program of the list decides which: the first run leaves ONCE.
TEST(CronInStandby, RestartComesBackInStandbyAndShutdownEndsTheProgram) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", R"({"mycall": "QQ0AAA", "tnc": {"banner": true, "connect_delay": 0.2},
 "bbs": [{"call": "QQ2BBS", "type": "W0RLI", "messages": []}]})");
    dir.write("ZABU.CFG",
              testing::demo_config() + "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
                  testing::peer_command("--tnc --scenario S.json --exit-after 300") +
                  "\r\n[cron]\r\n; every minute\r\n"
                  "* * * * * :LIST.OUT -a -oCRON.TXT; test ! -e ONCE; :LIST.OUT -oONCE; "
                  ":RESTART; :LIST.OUT -a -oCRON.TXT\r\n"
                  "* * * * * test -e ONCE; :SHUTDOWN; :LIST.OUT -a -oCRON.TXT\r\n");
    // The restart keeps the process: the same pid ends after the second minute.
    EXPECT_EQ(testing::finish(testing::zabu_start(dir, "-a"), 150), 0)
        << "cron's SHUTDOWN did not end the standby run in order\n"
        << dir.read("out.txt");
    // One line from each run: nothing after RESTART or SHUTDOWN ran.
    EXPECT_EQ(testing::file_lines(dir, "CRON.TXT").size(), 2u) << dir.read("out.txt");
    std::string log = dir.read("ZABU.LOG");
    EXPECT_NE(log.find("[:RESTART]"), std::string::npos) << log;
    EXPECT_NE(log.find("[:SHUTDOWN]"), std::string::npos) << log;
    // Two orderly ends, the first one before the second start.
    const std::string orderly = "\x90\xB3\x8F\xED\x8F\x49\x97\xB9";  // 正常終了
    std::size_t first = log.find(orderly);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(orderly, first + 1), std::string::npos) << log;
    EXPECT_LT(first, log.find("[:SHUTDOWN]"));
    // Both runs were standby runs: the operation report ends the last one.
    EXPECT_NE(dir.read("out.txt").find("運用状況報告"), std::string::npos);
}

}  // namespace
}  // namespace zabu
