// The message list on a real terminal: a store filled by a scheduled access
// to the test peer (zabu -t), then zabu in tmux, driven with send-keys and
// read back with capture-pane, the index and the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/testing/test_support.h"
#include "platform/text_codec.h"
#include "store/index_record.h"
#include "store/text_field.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using store::field_get;

using testing::json_text;
using testing::Tmux;

// Long enough (over 24 display lines) for the pager to skip the route header.
std::string long_body() {
    std::string b = "R:250101/0000Z @:QQ2BBS.JPN\nR:250101/0001Z @:QQ1BBS.JPN\n";
    for (int i = 1; i <= 30; ++i) b += "Fair line " + std::to_string(i) + "\n";
    return b + "73";
}

std::string scenario() {
    struct M {
        int number;
        const char* type;
        const char* to;
        const char* from;
        const char* subject;
        std::string body;
    };
    const std::vector<M> msgs = {
        {101, "B", "ALL", "QQ1ABC", "Hamfair news", long_body()},
        {102, "P", "QQ0AAA", "QQ1ABC", "Hello Taro", "Dear Taro,\nsee you.\n73"},
        {103, "B", "ALL", "QQ4KTO", "Repeater down", "QQ4RPT is off the air."},
        {105, "B", "JNET", "QQ7DXC", "DX news", "QQ7 on 14 MHz"},
        {106, "B", "JNET", "QQ7DXC", "DX more", "QQ7 on 7 MHz"},
    };
    std::string s =
        "{\"mycall\": \"QQ0AAA\", \"tnc\": {\"banner\": false, \"connect_delay\": 0.1},"
        "\"bbs\": [{\"call\": \"QQ2BBS\", \"type\": \"W0RLI\", \"fbb\": false, \"messages\": [";
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        const M& m = msgs[i];
        s += std::string(i ? ", " : "") + "{\"number\": " + std::to_string(m.number) +
             ", \"type\": \"" + m.type + "\", \"to\": \"" + m.to + "\", \"at\": \"JPN\", " +
             "\"from\": \"" + m.from + "\", \"subject\": " + json_text(m.subject) +
             ", \"body\": " + json_text(m.body) + "}";
    }
    return s + "], \"faults\": []}]}";
}

class ReadingOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        ZABU_NEED_TOOL("tmux");
        dir.write("S.json", scenario());
        dir.write("edit.sh", "#!/bin/sh\necho \"Thanks, see you there.\" >> \"$1\"\n");
        std::filesystem::create_directory(dir.path() / "MAIL");
        std::string peer = "python3 " ZABU_SOURCE_DIR
                           "/tests/peer/zabupeer.py --tnc --scenario S.json --transcript "
                           "peer.jsonl --control ctl.sock --exit-after 120";
        // The priority rule keeps personal mail first; QQ7DXC's bulletins go
        // to the hold list.
        std::string cfg =
            "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
            "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n[header]\r\n@MAIL-HEADER=$Z\r\n"
            "[download]\r\n[upload]\r\n[mailbox]\r\n[forward]\r\n[homebbs]\r\n"
            "@HOMEBBS=QQ2BBS\r\n@ZABU-PROTOCOL-VERSION=900\r\n[tnc]\r\n[log]\r\n"
            "@LOG-MODE=65535\r\n[friend]\r\n[system]\r\n@EDITOR-PATH=sh " +
            dir.file("edit.sh") +
            " $\r\n[select-message]\r\nP QQ0AAA * * *\r\nB * QQ7DXC * *\r\nO * * * *\r\n"
            "[forward-identification]\r\nQQ2BBS HOME\r\n[distribution]\r\n"
            "[distribution-swap]\r\n[access]\r\nHOME\r\n" +
            std::string(24, 'B') +
            "\r\nhome\r\n[atl-home]\r\n:LAB0\r\nPORT A\r\n\tMODE CMD\r\n\tWAIT 1\r\n"
            "\tTX \"C QQ2BBS\"\r\n:LAB1\r\n\tRX\r\n\tIF \"*** CONNECTED to QQ2BBS\" SUCCESS\r\n"
            "\tIF \"*** DISCONNECTED\" FAIL\r\n\tGOTO LAB1\r\n:SUCCESS\r\n"
            "\tEND SUCCESS QQ2BBS HOME\r\n:FAIL\r\n\tEND FAIL\r\n[port-a]\r\n@TNC=TNC2\r\n"
            "@DCD=1\r\n@DEVICE=exec:" +
            peer + "\r\n";
        dir.write("ZABU.CFG", cfg);
    }

    // zabu -t in the station directory: the download that fills the store.
    int download() { return testing::zabu_run(dir, 60); }

    std::vector<store::IndexRecord> records() const { return testing::index_records(dir); }
    // The record whose subject is s (UTF-8 ASCII here); a blank one if none.
    store::IndexRecord by_subject(const std::string& s) const {
        for (const store::IndexRecord& r : records())
            if (field_get(r.subject) == s) return r;
        return {};
    }
    // One request to the peer's control socket; true when it was taken.
    bool peer_request(const std::string& json) const {
        std::string cmd = "cd '" + dir.path().string() +
                          "' && python3 " ZABU_SOURCE_DIR "/tests/peer/peerctl.py ctl.sock '" +
                          json + "' | grep -q '\"ok\": true'";
        return std::system(cmd.c_str()) == 0;
    }
    bool transcript_has(const std::string& what) const {
        for (int i = 0; i < 200; ++i) {
            if (dir.exists("peer.jsonl") && dir.read("peer.jsonl").find(what) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string utf8(const std::string& name) const {
        return dir.exists(name) ? platform::sjis_to_utf8(dir.read(name)) : "";
    }

    testing::TempDir dir;
};

TEST_F(ReadingOnTerminal, ListPagerReplyFlagsSearchHoldReviewAndTheOrderlyEnd) {
    ASSERT_EQ(download(), 0) << dir.read("out.txt");
    ASSERT_EQ(records().size(), 3u) << dir.read("out.txt");
    const std::string subjects[] = {"Hello Taro", "Hamfair news", "Repeater down"};
    ASSERT_NE(utf8("ZABU.BML").find("DX news"), std::string::npos);

    Tmux t("reading");
    ASSERT_TRUE(t.start("unset ZABU_DRIVE_A && " ZABU_BINARY, dir.path().string()));
    ASSERT_TRUE(t.wait_for("[   3/   3]")) << t.screen();
    ASSERT_TRUE(t.wait_for("Repeater down")) << t.screen();

    // Newest first: the highest record on top; INS turns the order round.
    auto rows = [&] {
        std::vector<int> out;
        for (const std::string& s : subjects) out.push_back(t.row_of(s));
        return out;
    };
    std::vector<int> newest = rows();
    EXPECT_EQ(newest, (std::vector<int>{3, 2, 1})) << t.screen();
    t.keys("IC");
    ASSERT_TRUE(t.wait_for("Hello Taro"));
    for (int i = 0; i < 100 && rows() == newest; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rows(), (std::vector<int>{1, 2, 3})) << t.screen();
    t.keys("IC");
    for (int i = 0; i < 100 && rows() != newest; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(rows(), newest) << t.screen();

    // The cursor goes nowhere by itself after an action from here on.
    t.keys("m");
    ASSERT_TRUE(t.wait_for("移動なし")) << t.screen();
    t.keys("n");
    ASSERT_TRUE(t.wait_gone("移動なし")) << t.screen();

    // CR reads the long bulletin: its route header is skipped, UP shows it.
    t.keys("Down");
    ASSERT_TRUE(t.wait_for("Hamfair news"));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Fair line 1")) << t.screen();
    EXPECT_EQ(t.row_of("R:250101"), -1) << t.screen();
    EXPECT_EQ(t.row_of("Fair line 1"), 1) << t.screen();
    t.keys("Up");
    ASSERT_TRUE(t.wait_for("R:250101/0001Z")) << t.screen();
    EXPECT_EQ(t.row_of("R:250101/0001Z"), 1) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("[   3/   3]")) << t.screen();

    // R answers it with the quote mark "> " and the scripted editor.
    t.keys("r");
    ASSERT_TRUE(t.wait_for("Re: Hamfair news")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("引用記号")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("[   4/   4]")) << t.screen();
    EXPECT_NE(t.row_of("Re: Hamfair news"), -1) << t.screen();
    store::IndexRecord re = by_subject("Re: Hamfair news");
    ASSERT_EQ(re.message_number, 4u);
    EXPECT_EQ(field_get(re.to), "QQ1ABC");
    EXPECT_EQ(re.type, 'P');
    std::string reply = dir.read("MAIL/4");
    EXPECT_NE(reply.find("In-reply-to: QQ1ABC@QQ2BBS 's message of "), std::string::npos) << reply;
    EXPECT_NE(reply.find("In article <101@QQ2BBS> QQ1ABC@QQ2BBS writes:"), std::string::npos);
    EXPECT_NE(reply.find("> Fair line 30\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Thanks, see you there."), std::string::npos) << reply;

    // Flags in display mode 2. The cursor is where the reply left it; put it
    // on the top line (record 4) first.
    for (int i = 0; i < 4; ++i) t.keys("Up");
    auto status_of = [&](const std::string& s) { return by_subject(s).status; };
    auto wait_status = [&](const std::string& s, std::uint8_t bit, bool on) {
        for (int i = 0; i < 200; ++i) {
            if (((status_of(s) & bit) != 0) == on) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    t.keys("Down");  // Repeater down
    bool held = status_of("Repeater down") & store::kStatusHeld;
    t.keys("s");
    EXPECT_TRUE(wait_status("Repeater down", store::kStatusSaved, true));
    t.keys("h");
    EXPECT_TRUE(wait_status("Repeater down", store::kStatusHeld, !held));
    t.keys("Down");
    t.keys("Down");  // Hello Taro: K clears its active mark in this mode
    t.keys("k");
    EXPECT_TRUE(wait_status("Hello Taro", store::kStatusKilled, true));
    ASSERT_TRUE(t.wait_for("[   3/   4]")) << t.screen();
    for (int i = 0; i < 3; ++i) t.keys("Up");  // Re: Hamfair news: D erases its file
    t.keys("d");
    EXPECT_TRUE(wait_status("Re: Hamfair news", store::kStatusKilled | store::kStatusHeld, true));
    for (int i = 0; i < 100 && dir.exists("MAIL/4"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(dir.exists("MAIL/4"));
    EXPECT_EQ(status_of("Re: Hamfair news") & (store::kStatusKilled | store::kStatusHeld),
              store::kStatusKilled | store::kStatusHeld);

    // Display mode 1 shows the active three; K there leaves the line shown,
    // also after switching the mode twice.
    t.keys("Tab");
    ASSERT_TRUE(t.wait_gone("Hello Taro")) << t.screen();
    // The row of a subject's line, not of its reply's.
    auto subject_row = [](const std::string& screen, const std::string& subject) {
        std::istringstream in(screen);
        int row = 0;
        for (std::string line; std::getline(in, line); ++row) {
            std::size_t at = line.find(subject);
            if (at != std::string::npos && (at < 4 || line.compare(at - 4, 4, "Re: ") != 0))
                return row;
        }
        return -1;
    };
    const std::string active[] = {"Re: Hamfair news", "Repeater down", "Hamfair news"};
    auto active_rows = [&] {
        std::string screen = t.screen();
        std::vector<int> out;
        for (const std::string& s : active) out.push_back(subject_row(screen, s));
        return out;
    };
    const std::vector<int> active_newest{1, 2, 3};
    for (int i = 0; i < 100 && active_rows() != active_newest; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(active_rows(), active_newest) << t.screen();
    t.keys("IC");
    for (int i = 0; i < 100 && active_rows() == active_newest; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(active_rows(), (std::vector<int>{3, 2, 1})) << t.screen();
    t.keys("IC");
    for (int i = 0; i < 100 && active_rows() != active_newest; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(active_rows(), active_newest) << t.screen();
    t.keys("Down");
    t.keys("Down");  // Hamfair news, the last line
    t.keys("k");
    EXPECT_TRUE(wait_status("Hamfair news", store::kStatusKilled, true));
    t.keys("Tab");
    ASSERT_TRUE(t.wait_for("Hello Taro")) << t.screen();
    t.keys("Tab");
    ASSERT_TRUE(t.wait_gone("Hello Taro")) << t.screen();
    int hamfair = subject_row(t.screen(), "Hamfair news");
    ASSERT_NE(hamfair, -1) << t.screen();
    std::istringstream line(t.row(hamfair));
    std::string number, status;
    line >> number >> status;
    EXPECT_NE(status.find('K'), std::string::npos) << t.row(hamfair);
    EXPECT_NE(t.screen().find("[   3/   4]"), std::string::npos) << t.screen();

    // The field search on the subject narrows the active set to one.
    t.keys("F5");
    ASSERT_TRUE(t.wait_for("Subject:")) << t.screen();
    t.keys("Down");
    t.keys("Down");
    t.keys("Down");
    t.keys("BSpace");
    t.text("Rep");
    ASSERT_TRUE(t.wait_for("Subject:  Rep")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("[   1/   4]")) << t.screen();
    ASSERT_TRUE(t.wait_gone("Hamfair news")) << t.screen();
    EXPECT_NE(t.row_of("Repeater down"), -1) << t.screen();

    // The hold-list review: CR selects the first line for download, P the
    // second for priority. The review throws away keys typed ahead; the
    // cursor index it shows after every key tells when a key was taken, and
    // a key sent too early is sent again.
    t.keys("F4");
    ASSERT_TRUE(t.wait_for("[CR]:選択")) << t.screen();
    ASSERT_TRUE(t.wait_for("DX more")) << t.screen();
    auto taken = [&](const char* key, const char* shows) {
        for (int i = 0; i < 10; ++i) {
            t.keys(key);
            if (t.wait_for(shows, 2)) return true;
        }
        return false;
    };
    ASSERT_TRUE(taken("Enter", "[0001]")) << t.screen();
    t.keys("p");
    // P leaves the index as it is: the UP after it shows when it was taken.
    ASSERT_TRUE(taken("Up", "[0000]")) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("[   1/   4]")) << t.screen();
    for (int i = 0; i < 100 && utf8("ZABU.PML").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(utf8("ZABU.OML").find("DX news"), std::string::npos) << utf8("ZABU.OML");
    EXPECT_NE(utf8("ZABU.PML").find("DX more"), std::string::npos) << utf8("ZABU.PML");
    EXPECT_EQ(utf8("ZABU.BML").find("DX"), std::string::npos) << utf8("ZABU.BML");

    // f2 ends the program through the orderly end.
    t.keys("F2");
    ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    std::string log = utf8("ZABU.LOG");
    std::size_t start = log.rfind("***: 起動");
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(log.find("CON: POST SP QQ1ABC@QQ2BBS", start), std::string::npos) << log;
    EXPECT_NE(log.find("CON: delete #4 ", start), std::string::npos) << log;
    EXPECT_NE(log.find("***: 正常終了", start), std::string::npos) << log;
}

TEST_F(ReadingOnTerminal, AChatLineHeardWhileTheListWaitsIsShownAndConfirmed) {
    Tmux t("reading-msg");
    ASSERT_TRUE(t.start("unset ZABU_DRIVE_A && " ZABU_BINARY, dir.path().string()));
    ASSERT_TRUE(t.wait_for("[   1/   1]")) << t.screen();  // the information message
    // No key comes: the list sits in its key wait while the frame is heard.
    ASSERT_TRUE(
        peer_request("{\"zabu_msg\": {\"from\": \"QQ1ABC\", \"to\": \"QQ0AAA\", "
                     "\"seq\": 7, \"text\": \"hello list\"}}"));
    ASSERT_TRUE(t.wait_for("hello list")) << t.screen();
    EXPECT_NE(t.row(23).find("hello list"), std::string::npos) << t.screen();
    EXPECT_NE(t.row(23).find("QQ1ABC"), std::string::npos) << t.screen();
    // The read confirmation went out on the port.
    EXPECT_TRUE(transcript_has("#ZABU-MSGPREQQ0AAAQQ1ABC")) << dir.read("peer.jsonl");
    // The list still takes its keys: f2 ends the program in order.
    t.keys("F2");
    ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    EXPECT_NE(utf8("ZABU.LOG").find("***: 正常終了"), std::string::npos) << utf8("ZABU.LOG");
}

}  // namespace
}  // namespace zabu
