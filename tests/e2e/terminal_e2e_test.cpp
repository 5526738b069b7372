// The simple terminal on a terminal (in tmux), reached from the message
// list's terminal menu, on direct lines to the test peer's BBSs: on a SERIAL
// line the connect text starts the BBS's session, its answer is shown, a
// capture writes each CR LF as one line end, an upload sends each LF as CR,
// and ATL scripts run from the menu with and without their trace; on a
// SERIALFBB line raising RTS makes the connection and dropping it ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "frame/testing/test_support.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using testing::count_of;
using testing::Tmux;
using testing::wait_until;

const char* const kScenario = R"({
 "mycall": "QQ0AAA",
 "bbs": [{"call": "QQ2BBS", "type": "W0RLI", "eol": "crlf",
          "messages": [{"number": 4101, "type": "B", "to": "ALL", "at": "JPN", "from": "QQ1ABC",
                        "subject": "terminal test", "body": "hello"}]},
         {"call": "QQ3FBB", "type": "F6FBB"}]
})";

// A script that lists the BBS's messages and says when it saw the test one.
const char* const kListingScript =
    "[atl-listing]\r\n"
    "\tTX \"L 1\"\r\n"
    ":LAB1\r\n"
    "\tRX\r\n"
    "\tIF \"terminal test\" SEEN\r\n"
    "\tGOTO LAB1\r\n"
    ":SEEN\r\n"
    "\tPRINT \"script saw the list\"\r\n"
    "\tEND SUCCESS\r\n";

// The demo station with port A on a direct line of the given type to the
// test peer's BBS, in tmux, at its message list.
class Station {
  public:
    Station(const std::string& tnc, const std::string& bbs) {
        std::filesystem::create_directory(dir.path() / "MAIL");
        dir.write("S.json", kScenario);
        std::string cfg = testing::demo_config();
        EXPECT_TRUE(testing::replace_first(cfg, "@TEMP-DIR=A:\\",
                                           "@TEMP-DIR=" + dir.path().string() + "/"));
        cfg += kListingScript;
        cfg += "[port-a]\r\n@TNC=" + tnc + "\r\n@DEVICE=exec:" +
               testing::peer_command("--direct " + bbs +
                                     " --scenario S.json --transcript peer.jsonl "
                                     "--info-file info.txt --exit-after 120") +
               "\r\n";
        dir.write("ZABU.CFG", cfg);
    }
    // The list screen.
    bool start() { return t.start(ZABU_BINARY, dir.path().string()) && t.wait_for("[ESC]"); }
    // f8, then the port's item of the terminal menu.
    bool terminal_open(const std::string& letter = "A") {
        t.keys("F8");
        if (!t.wait_for("Port")) return false;
        t.keys(letter);
        return t.wait_for(std::string("Port:") + letter);
    }
    // An item of the terminal's menu (GRPH is F12).
    bool menu(const std::string& key) {
        t.keys("F12");
        if (!t.wait_for("簡易ターミナルメニュー")) return false;
        t.keys(key);
        return true;
    }
    // The menu's R or T with the script's name.
    bool atl_run(const std::string& key, const std::string& name) {
        if (!menu(key) || !t.wait_for("ATL FILE NAME")) return false;
        t.text(name);
        t.keys("Enter");
        return true;
    }
    bool transcript_has(const std::string& what) {
        return wait_until([&] { return transcript().find(what) != std::string::npos; });
    }
    std::string transcript() const { return dir.read("peer.jsonl"); }
    // What the BBS received, its reads joined (still JSON-escaped): one
    // upload can reach it in several reads.
    std::string received() const {
        std::string out;
        std::istringstream in(transcript());
        const std::string key = "\"data\": \"";
        for (std::string l; std::getline(in, l);) {
            std::size_t a = l.find(key);
            if (l.find("\"kind\": \"line_rx\"") == std::string::npos || a == std::string::npos)
                continue;
            a += key.size();
            out += l.substr(a, l.rfind('"') - a);
        }
        return out;
    }
    // Ends the terminal and the program.
    void quit() {
        ASSERT_TRUE(menu("Q")) << t.screen();
        ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
        t.keys("F2");
        EXPECT_TRUE(t.wait_for("EXIT=")) << t.screen();
    }

    testing::TempDir dir;
    Tmux t{"terminal"};
};

TEST(SimpleTerminal, SerialLineConnectCaptureAndUpload) {
    ZABU_NEED_TOOL("tmux");
    Station s("SERIAL", "QQ2BBS");
    Tmux& t = s.t;
    s.dir.write("up.txt", "H\nL\n");
    ASSERT_TRUE(s.start()) << t.screen();
    ASSERT_TRUE(s.terminal_open()) << t.screen();
    // The connect text went out and the BBS answered it.
    ASSERT_TRUE(t.wait_for("QQ0AAA de QQ2BBS")) << t.screen();
    EXPECT_NE(s.transcript().find("*** CONNECTED to QQ0AAA"), std::string::npos);
    // The line's modem status on the frame's bottom row.
    EXPECT_EQ(t.row(23).find("CD:ON  CTS:ON  DSR:ON  CI:OFF"), 2u) << t.screen();

    // Capture to the preset file.
    ASSERT_TRUE(s.menu("D")) << t.screen();
    ASSERT_TRUE(t.wait_for("ZABU.DWN")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_gone("ダウンロードファイル名")) << t.screen();
    t.keys("L Enter");
    ASSERT_TRUE(t.wait_for("terminal test")) << t.screen();

    // Upload: each LF goes out as CR.
    ASSERT_TRUE(s.menu("U")) << t.screen();
    ASSERT_TRUE(t.wait_for("アップロードファイル名")) << t.screen();
    t.text((s.dir.path() / "up.txt").string());
    t.keys("Enter");
    ASSERT_TRUE(wait_until([&] { return s.received().find("H\\rL\\r") != std::string::npos; }))
        << s.transcript();
    EXPECT_EQ(s.received().find("H\\n"), std::string::npos) << s.transcript();
    ASSERT_TRUE(s.transcript_has("Commands:")) << s.transcript();
    ASSERT_TRUE(t.wait_for("4 バイトのファイルをアップロードしました")) << t.screen();

    // Capture off, then the terminal and the program end.
    ASSERT_TRUE(t.wait_gone("バイトのファイル")) << t.screen();
    ASSERT_TRUE(s.menu("D")) << t.screen();
    ASSERT_TRUE(t.wait_for("中止します")) << t.screen();
    ASSERT_TRUE(t.wait_gone("中止します")) << t.screen();
    s.quit();

    std::string captured = s.dir.read("ZABU.DWN");
    EXPECT_NE(captured.find("terminal test"), std::string::npos) << captured;
    // The BBS's CR LF lines: one CR LF each on disk.
    EXPECT_EQ(count_of(captured, "\n"), count_of(captured, "\r\n")) << captured;
    EXPECT_EQ(count_of(captured, "\r"), count_of(captured, "\r\n")) << captured;
    EXPECT_EQ(captured.find("\r\n\r\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find("\r\nQQ0AAA de QQ2BBS"), std::string::npos) << captured;
}

TEST(SimpleTerminal, AtlScriptsRunFromTheMenuWithAndWithoutTrace) {
    ZABU_NEED_TOOL("tmux");
    Station s("SERIAL", "QQ2BBS");
    Tmux& t = s.t;
    ASSERT_TRUE(s.start()) << t.screen();
    ASSERT_TRUE(s.terminal_open()) << t.screen();
    ASSERT_TRUE(t.wait_for("QQ0AAA de QQ2BBS")) << t.screen();

    // R: the script talks to the BBS on the terminal's line; its PRINT
    // shows in the terminal, and no trace.
    ASSERT_TRUE(s.atl_run("R", "listing")) << t.screen();
    ASSERT_TRUE(t.wait_for("script saw the list")) << t.screen();
    ASSERT_TRUE(t.wait_for("ATL終了")) << t.screen();
    EXPECT_EQ(s.transcript().find("Invalid command"), std::string::npos) << s.transcript();
    EXPECT_EQ(t.screen().find("[1(2):"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.wait_gone("ATL終了")) << t.screen();

    // T: the same with every line shown as it is read and as it runs.
    ASSERT_TRUE(s.atl_run("T", "listing")) << t.screen();
    ASSERT_TRUE(t.wait_for("ATL終了")) << t.screen();
    std::string screen = t.screen();
    EXPECT_NE(screen.find("[2]::LAB1"), std::string::npos) << screen;
    // Read lines too; the menu closed before the script ran, so none hides.
    EXPECT_NE(screen.find("[1]:    TX \"L 1\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("[4]:    IF \"terminal test\" SEEN"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[4(3):  IF \"terminal test\" SEEN]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[8(2):  END SUCCESS]"), std::string::npos) << screen;
    EXPECT_EQ(count_of(s.transcript(), "\"data\": \"L 1\\r\""), 2u) << s.transcript();
    ASSERT_TRUE(t.wait_gone("ATL終了")) << t.screen();

    // A script that is not there: a notice, and the terminal goes on.
    ASSERT_TRUE(s.atl_run("R", "nothere")) << t.screen();
    ASSERT_TRUE(t.wait_for("ATL section (nothere)")) << t.screen();
    ASSERT_TRUE(t.wait_gone("ATL section (nothere)")) << t.screen();
    t.keys("H Enter");
    ASSERT_TRUE(s.transcript_has("Commands:")) << s.transcript();
    s.quit();
}

TEST(SimpleTerminal, OnASerialFbbLineRtsMakesAndEndsTheConnection) {
    ZABU_NEED_TOOL("tmux");
    Station s("SERIALFBB", "QQ3FBB");
    Tmux& t = s.t;
    ASSERT_TRUE(s.start()) << t.screen();
    ASSERT_TRUE(s.terminal_open()) << t.screen();
    ASSERT_TRUE(t.wait_for("Callsign :")) << t.screen();
    // RTS is down until the terminal opens: the BBS answering now is the
    // first one reached (one started with the station would have announced
    // itself before this one).
    EXPECT_EQ(count_of(s.dir.read("info.txt"), "ready"), 1u) << s.dir.read("info.txt");
    EXPECT_EQ(s.transcript().find("CONNECTED"), std::string::npos) << s.transcript();
    t.text("QQ0AAA");
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Password :")) << t.screen();

    // Leaving drops RTS: the BBS sees its line close.
    ASSERT_TRUE(s.menu("Q")) << t.screen();
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
    ASSERT_TRUE(s.transcript_has("\"kind\": \"end\"")) << s.transcript();

    // Opening again makes a new connection.
    ASSERT_TRUE(s.terminal_open()) << t.screen();
    ASSERT_TRUE(wait_until([&] { return count_of(s.dir.read("info.txt"), "ready") == 2; }))
        << s.dir.read("info.txt");
    ASSERT_TRUE(t.wait_for("Callsign :")) << t.screen();
    s.quit();
}

// A caller asks for a chat (T); the operator takes it with SPACE and, with
// @EXT-CHAT-TERM on, the outside terminal program runs while the station's
// ports are closed. It talks to the caller through the TNC on the line (a
// pty, which outlives the station closing it); when it ends the station
// ends the link.
TEST(ChatRequest, TheOutsideTerminalProgramTalksWithTheCaller) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "MAIL");
    dir.write("S.json", R"({"mycall": "QQ0AAA", "events": [{"trigger": "conok_on", "after": 2,
 "caller": {"call": "QQ1ABC", "timeout": 60, "script": ["T",
   {"expect": "*hello from the operator*"}, {"send": "thanks op", "wait": false},
   {"sleep": 20}]}}]})");
    testing::Child peer(testing::spawn(
        "python3",
        {"python3", ZABU_SOURCE_DIR "/tests/peer/zabupeer.py", "--pty", "--tnc", "--scenario",
         "S.json", "--transcript", "peer.jsonl", "--info-file", "info.txt", "--exit-after", "120"},
        "peer.out", testing::Output::kAppend, dir.path().string()));
    ASSERT_TRUE(testing::wait_file(dir.file("info.txt"), "pty /dev/")) << dir.read("peer.out");
    std::string pty = dir.read("info.txt").substr(4);
    pty = pty.substr(0, pty.find('\n'));

    // The operator's program: converse mode, a line for the caller, then a
    // while for the answer.
    dir.write("chatterm.sh", "#!/bin/sh\nprintf 'K\\r' > " + pty +
                                 "\nsleep 1\nprintf 'hello from the operator\\r' > " + pty +
                                 "\nsleep 2\necho \"$@\" > chat.done\n");
    std::filesystem::permissions(dir.path() / "chatterm.sh", std::filesystem::perms::owner_all);
    std::string cfg =
        "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
        "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n@EXPIRE=OFF\r\n[header]\r\n"
        "[download]\r\n[upload]\r\n[mailbox]\r\n@PMB-TITLE=Welcome to QQ0AAA\r\n"
        "[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n[tnc]\r\n[log]\r\n@LOG-MODE=65535\r\n"
        "[friend]\r\n[system]\r\n@SCREEN-SAVER-INTERVAL=0\r\n@EXT-CHAT-TERM=ON\r\n"
        "@TERMINAL-PATH=" +
        (dir.path() / "chatterm.sh").string() +
        " --chat\r\n[select-message]\r\nO * * * *\r\n[forward-identification]\r\n"
        "QQ2BBS HOME\r\n[distribution]\r\n[distribution-swap]\r\n[access]\r\n"
        // Long enough for the operator to answer.
        "[chat-request]\r\n\"Chat!\r\nL1O4C\r\nL1O4E\r\nL1O4G\r\nL1O4C\r\nL1O4E\r\nL1O4G\r\n"
        "L1O4C\r\nL1O4E\r\nL1O4G\r\nL1O4C\r\n"
        "[port-a]\r\n@TNC=TNC2\r\n@DEVICE=" +
        pty + "\r\n";
    dir.write("ZABU.CFG", cfg);

    Tmux t("chat");
    ASSERT_TRUE(t.start(ZABU_BINARY " -a", dir.path().string()));
    ASSERT_TRUE(testing::standby_wait(dir)) << t.screen() << dir.read("peer.jsonl");
    ASSERT_TRUE(t.wait_for("QQ1ABC", 30)) << t.screen() << dir.read("peer.jsonl");
    ASSERT_TRUE(t.wait_for("[SP]")) << t.screen();
    t.keys("Space");
    ASSERT_TRUE(testing::wait_file(dir.file("chat.done"), "--chat", 30))
        << t.screen() << dir.read("peer.jsonl");
    ASSERT_TRUE(testing::wait_file(dir.file("peer.jsonl"), "\"state\": \"end\"", 30))
        << dir.read("peer.jsonl");

    std::string tr = dir.read("peer.jsonl");
    std::size_t chat = tr.find("CHAT MODE");
    ASSERT_NE(chat, std::string::npos) << tr;
    // The caller heard the operator and answered while the program ran.
    std::size_t answer = tr.find("thanks op", chat);
    ASSERT_NE(answer, std::string::npos) << tr;
    // Afterwards the station put the TNC back to converse mode and ended the
    // link.
    std::size_t converse = tr.find("CONVERS", answer);
    ASSERT_NE(converse, std::string::npos) << tr;
    EXPECT_NE(tr.find("\"kind\": \"tnc_command\", \"line\": \"D\"", converse), std::string::npos)
        << tr;
    EXPECT_NE(tr.find("\"kind\": \"disconnect\"", converse), std::string::npos) << tr;
}

}  // namespace
}  // namespace zabu
