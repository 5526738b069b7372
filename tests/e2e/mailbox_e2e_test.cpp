// zabu -a with stations calling in through the test peer's TNC: the standby
// loop takes each connect and hands it to the mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "store/index_record.h"
#include "store/text_field.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using store::field_set;
using store::IndexRecord;

struct Msg {
    char type;
    std::string to, from, subject, body;
};

// What a transcript field holds: the bytes, read back from the JSON text
// (each byte was written as one code point).
std::string json_bytes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            if (e == 'n')
                out += '\n';
            else if (e == 'r')
                out += '\r';
            else if (e == 't')
                out += '\t';
            else if (e == 'u' && i + 4 < s.size()) {
                out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 4)), nullptr, 16));
                i += 4;
            } else
                out += e;
        } else if (c >= 0xC0 && i + 1 < s.size()) {
            out +=
                static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A ZABU.EUR with one user record, last seen at 0: every message is new to it.
std::string one_user(const char* call, std::uint16_t flags) {
    std::string b(128, '\0');
    std::memcpy(&b[2], "EUR900", 6);
    b[22] = 1;  // one record
    b[24] = 2;  // next user number
    b[64] = 1;
    std::memcpy(&b[66], call, std::strlen(call));
    b[64 + 28] = static_cast<char>(flags);
    return b;
}

class Mailbox : public ::testing::Test {
  protected:
    // What the station sends its TNC once a session has ended.
    static constexpr const char* kStandbySet = "\"line\": \"CONOK ON\"";

    // The station's files; its callers are fired through the control socket.
    void station(const std::vector<Msg>& msgs, const std::string& extra_cfg = "") {
        std::filesystem::create_directory(dir.path() / "MAIL");
        dir.write("S.json", "{\"mycall\": \"QQ0AAA\", \"tnc\": {\"banner\": true}}");
        std::string peer_cmd = peer_env + testing::peer_command(
                                              "--tnc --scenario S.json --transcript peer.jsonl "
                                              "--control ctl.sock --exit-after 170");
        std::string cfg =
            "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
            "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n@EXPIRE=OFF\r\n[header]\r\n"
            "[download]\r\n[upload]\r\n[mailbox]\r\n@PMB-TITLE=Welcome to QQ0AAA\r\n"
            "@PMB-END-TITLE=73 de QQ0AAA\r\n@REMOTE-SYSOP-PASSWD=Secret9\r\n"
            "@FBB-PROTOCOL=OFF\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n"
            "[tnc]\r\n[log]\r\n@LOG-MODE=65535\r\n[friend]\r\n[system]\r\n"
            "@SCREEN-SAVER-INTERVAL=0\r\n" +
            extra_cfg +
            "[select-message]\r\nO * * * *\r\n[forward-identification]\r\nQQ2BBS HOME\r\n"
            "[distribution]\r\n[distribution-swap]\r\n[access]\r\n[atl-home]\r\n"
            "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" +
            peer_cmd + "\r\n";
        dir.write("ZABU.CFG", cfg);
        index_write(msgs);
    }

    void index_write(const std::vector<Msg>& msgs) {
        auto now = static_cast<std::uint32_t>(std::time(nullptr));
        std::vector<testing::IndexEntry> entries;
        for (const Msg& m : msgs) {
            IndexRecord r;
            r.type = m.type;
            field_set(r.to, m.to);
            field_set(r.from, m.from);
            field_set(r.from_bbs, "QQ2BBS");
            field_set(r.to_bbs, "JPN");
            field_set(r.subject, m.subject);
            r.receive_date = r.post_date = now - 3600;
            entries.push_back({r, m.body});
        }
        testing::index_write(dir, "", std::move(entries));
    }

    void user_file(const char* call, std::uint16_t flags) {
        dir.write("ZABU.EUR", one_user(call, flags));
    }

    void start() {
        zabu_.reset(testing::zabu_start(dir, "-a"));
        // Standby is entered when the station lets the TNC take connects.
        ASSERT_TRUE(testing::standby_wait(dir)) << explain();
    }
    // The station's clocks run rate times as fast (libfaketime), so its
    // minutes-long time-outs pass in seconds; the peer keeps the real time.
    // station() must have been called after peer_env was set.
    void start_fast(int rate) {
        const std::string lib = testing::shell(
            "dpkg -L libfaketime 2>/dev/null | grep '/libfaketimeMT\\.so\\.1$' | head -n 1");
        ASSERT_FALSE(lib.empty()) << "libfaketime is not installed (scripts/bootstrap.sh)";
        ::setenv("LD_PRELOAD", lib.substr(0, lib.find('\n')).c_str(), 1);
        ::setenv("FAKETIME", ("+0 x" + std::to_string(rate)).c_str(), 1);
        // A sanitizer build wants its runtime first among the libraries.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_was = asan ? asan : "";
        ::setenv("ASAN_OPTIONS", (asan_was + ":verify_asan_link_order=0").c_str(), 1);
        zabu_.reset(testing::zabu_start(dir, "-a"));
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("FAKETIME");
        if (asan)
            ::setenv("ASAN_OPTIONS", asan_was.c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
        // Standby is entered when the station lets the TNC take connects.
        ASSERT_TRUE(testing::standby_wait(dir)) << explain();
    }
    // The program's exit code within the seconds (killed after them: -1).
    int exit_code(int seconds) { return zabu_.finish(seconds); }
    // One caller with its script (JSON list); returns when it has gone.
    void call(const std::string& callsign, std::string script) {
        // The control socket takes one request a line.
        for (char& c : script)
            if (c == '\n') c = ' ';
        std::size_t ends = count("\"state\": \"end\"");
        std::size_t links = count_in(log(), sjc("回線切断"));
        std::size_t standbys = count(kStandbySet);
        std::string req = "{\"caller\": {\"call\": \"" + callsign + "\", \"script\": " + script +
                          ", \"timeout\": 20}}";
        std::string cmd = "cd '" + dir.path().string() +
                          "' && python3 " ZABU_SOURCE_DIR "/tests/peer/peerctl.py ctl.sock '" +
                          req + "' > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(testing::wait_until([&] { return count("\"state\": \"end\"") > ends; }, 40))
            << explain();
        // The station has ended the link and set the TNC up for the next one.
        testing::wait_until(
            [&] {
                return (count_in(log(), sjc("回線切断")) > links &&
                        count(kStandbySet) > standbys) ||
                       pid_gone();
            },
            10);
    }
    bool pid_gone() { return !zabu_.running(); }
    std::size_t count(const std::string& what) const { return count_in(transcript(), what); }
    static std::size_t count_in(const std::string& text, const std::string& what) {
        return testing::count_of(text, what);
    }
    std::string transcript() const { return dir.read("peer.jsonl"); }
    std::string log() const { return dir.read("ZABU.LOG"); }
    // Everything the station sent to the TNC, as bytes (Shift-JIS).
    std::string station_sent() const {
        std::string out;
        std::istringstream in(transcript());
        const std::string key = "\"data\": \"";
        for (std::string l; std::getline(in, l);) {
            if (l.find("\"kind\": \"line_rx\"") == std::string::npos) continue;
            std::size_t a = l.find(key);
            if (a == std::string::npos) continue;
            a += key.size();
            std::size_t b = l.rfind('"');
            out += json_bytes(std::string_view(l).substr(a, b - a));
        }
        return out;
    }
    // Seconds (transcript time) of the first line_rx holding text after from.
    double time_of(const std::string& kind, const std::string& text, double after = 0) const {
        std::istringstream in(transcript());
        for (std::string l; std::getline(in, l);) {
            if (l.find("\"kind\": \"" + kind + "\"") == std::string::npos) continue;
            double t = std::stod(l.substr(l.find("\"t\": ") + 5));
            if (t >= after && json_bytes(l).find(text) != std::string::npos) return t;
        }
        return -1;
    }
    std::string explain() const {
        return dir.read("out.txt") + "\n" + log().substr(0, 4000) + "\n" +
               transcript().substr(transcript().size() > 6000 ? transcript().size() - 6000 : 0);
    }
    bool sent_has(const std::string& sjis) const {
        return station_sent().find(sjis) != std::string::npos;
    }

    // Put before the peer's command line (the station's clock options are
    // not for it).
    std::string peer_env = "env -u LD_PRELOAD -u FAKETIME ";
    testing::TempDir dir;
    testing::Child zabu_;
};

std::vector<Msg> hundred() {
    std::vector<Msg> v;
    for (int i = 1; i <= 100; ++i) {
        if (i == 95)
            v.push_back({'P', "JA7OTH", "JA5XYZ", "private one", "private words\r\n"});
        else if (i == 96)
            v.push_back({'P', "JA1ABC", "JA5XYZ", "for abc", "for you\r\n"});
        else
            v.push_back({'B', "ALL", "JA5XYZ", "bulletin " + std::to_string(i),
                         "bulletin text " + std::to_string(i) + "\r\n"});
    }
    return v;
}

TEST_F(Mailbox, CallersListReadKillSendAndLeave) {
    station(hundred());
    user_file("JA3SUP", 4 | 16);
    start();

    // A plain user: greeting and mail notice, lists, reads, kills, sends.
    call("JA1ABC",
         R"(["L 100 90", "R 50", "R 95", "K 95", "K 96", "SB ALL @ JPN",
             {"expect": "Subject:"}, {"send": "Club meeting", "wait": false},
             {"expect": "Message:*"}, {"send": "Sunday 10am", "wait": false},
             {"send": "/EX", "wait": false},
             "XA", "XB", "XC", "XD", "L 2 1", "XE", "XF", "XG", "XH",
             "U", {"expect": "*ください"}, {"send": "QRT at 9", "wait": false}, "bye"])");
    std::string s = station_sent();
    EXPECT_NE(s.find("Welcome to QQ0AAA\r"), std::string::npos) << explain();
    EXPECT_NE(s.find(sj("あなた宛のメイルが届いています\r")), std::string::npos);
    EXPECT_NE(s.find(sj("以上 1 個のメイルです")), std::string::npos);
    // L 100 90: 100 down to 90, without another station's personal mail.
    std::size_t l100 = s.find("  100 B");
    std::size_t l90 = s.find("   90 B");
    ASSERT_NE(l100, std::string::npos) << s;
    ASSERT_NE(l90, std::string::npos);
    EXPECT_LT(l100, l90);
    EXPECT_EQ(s.find("   89 B"), std::string::npos);
    EXPECT_EQ(s.find("private one"), std::string::npos);
    EXPECT_NE(s.find(sj("*** 10 個のアクティブ・メッセージがあります\r")), std::string::npos);
    EXPECT_NE(s.find("bulletin text 50\r"), std::string::npos);
    EXPECT_EQ(s.find("private words"), std::string::npos);
    EXPECT_NE(s.find(sj("あなたはこのメッセージを読むことはできません\r")), std::string::npos);
    EXPECT_NE(s.find(sj("削除することはできません\r")), std::string::npos);
    EXPECT_NE(s.find(sj("処理しました\r")), std::string::npos);
    EXPECT_NE(s.find("Subject:\r"), std::string::npos);
    EXPECT_NE(s.find("Message: [/EX]:EOF\r"), std::string::npos);
    // Four errors, L, four more: still served until bye and its end title.
    EXPECT_EQ(s.find("*** Too many errors"), std::string::npos);
    EXPECT_NE(s.find("73 de QQ0AAA\r"), std::string::npos);
    EXPECT_EQ(count_in(s, sj("コマンドがちがいます\r")), 8u);

    // A super user reads the personal mail; five errors in a row end it.
    // The urgent message the first caller left is the station's, shown to the next.
    call("JA3SUP", R"(["U", {"expect": "*ください"}, {"send": "back at 10", "wait": false},
                       "R 95", "XA", "XB", "XC", "XD", "XE", {"expect": "*Too many*"}])");
    s = station_sent();
    EXPECT_NE(s.find("private words\r"), std::string::npos) << explain();
    EXPECT_NE(s.find("*** Too many errors\r"), std::string::npos);
    EXPECT_NE(s.find(sj("現在の緊急メッセージは <QRT at 9 [JA1ABC ")), std::string::npos);
    EXPECT_NE(s.find(sj("緊急メッセージを受理しました\r")), std::string::npos);

    // Another station running the program: automatic-access mode.
    call("JA2ZAB", R"(["[ZABU-9.17.10235-PFMHI$]", "A", "B"])");
    s = station_sent();
    EXPECT_NE(s.find("Change to ZABU Auto Access Mode\r"), std::string::npos) << explain();
    EXPECT_NE(s.find("ZABU MODE >\r"), std::string::npos)
        << s.substr(s.find("Change to") - 300, 400);

    // Wrong shutdowns are wrong commands; the right one ends the program.
    std::size_t wrong = count_in(s, sj("コマンドがちがいます\r"));
    call("JA1ABC", R"(["QUIT Secret8", "QUIT Secret9 x", "QUIT Secret9"])");
    EXPECT_EQ(exit_code(20), 0) << explain();
    s = station_sent();
    EXPECT_EQ(count_in(s, sj("コマンドがちがいます\r")), wrong + 2);
    EXPECT_NE(s.find(sj("リモート・シスオペにより当システムをダウンします\r")), std::string::npos);
    std::string l = log();
    EXPECT_NE(l.find(sj("リモートシスオペによるシャットダウン")), std::string::npos) << l;
    EXPECT_NE(l.find(sj("正常終了")), std::string::npos);
    for (const char* f : {"ZABU.LOG", "out.txt"})
        EXPECT_EQ(dir.read(f).find("ecret"), std::string::npos) << f;

    // The bulletin came in with a BID made here; 96 is killed, 95 not.
    std::vector<IndexRecord> recs = testing::index_records(dir);
    ASSERT_GE(recs.size(), 101u);
    auto rec = [&](std::size_t n) { return recs[n - 1]; };
    IndexRecord sent = rec(101);
    EXPECT_EQ(store::field_get(sent.subject), "Club meeting");
    EXPECT_EQ(store::field_get(sent.from), "JA1ABC");
    EXPECT_EQ(store::field_get(sent.bid), "QQ0AAA00.101");
    EXPECT_TRUE(rec(96).status & store::kStatusKilled);
    EXPECT_FALSE(rec(95).status & store::kStatusKilled);
}

// A hostile caller's long lines: a 5000-byte line is one (wrong) command, and a
// body line of padding with "/EX" just past the buffer's end does not end
// the message there. The station serves the next caller as ever.
TEST_F(Mailbox, LongLinesFromACallerStayOneLineEach) {
    station(hundred());
    start();
    const std::string huge(5000, 'X');
    const std::string pad(1022, 'p');
    call("JA1ABC", "[\"" + huge + "\", \"SB ALL @ JPN\", {\"expect\": \"Subject:\"}, " +
                       "{\"send\": \"padded\", \"wait\": false}, {\"expect\": \"Message:*\"}, " +
                       "{\"send\": \"" + pad + "/EX\", \"wait\": false}, " +
                       "{\"send\": \"after the padding\", \"wait\": false}, " +
                       "{\"send\": \"/EX\", \"wait\": false}, \"bye\"]");
    EXPECT_EQ(count_in(station_sent(), sj("コマンドがちがいます\r")), 1u) << explain();
    EXPECT_NE(log().find("a line longer than 1022 bytes was cut"), std::string::npos);
    call("JA2DEF", R"(["R 101", "bye"])");
    EXPECT_TRUE(zabu_.running());
    std::vector<IndexRecord> recs = testing::index_records(dir);
    ASSERT_GE(recs.size(), 101u);
    EXPECT_EQ(store::field_get(recs[100].subject), "padded");
    EXPECT_FALSE(recs[100].status & store::kStatusKilled);
    EXPECT_NE(station_sent().find(pad + "\rafter the padding\r"), std::string::npos) << explain();
    EXPECT_EQ(exit_code(0), -1);
}

// A W0RLI partner's entry command of 1,210 bytes is one line: the command
// it starts with is taken, and the subject is the line after it.
TEST_F(Mailbox, LongEntryCommandFromAPartnerKeepsItsSubject) {
    station(hundred());
    start();
    const std::string sb = "SB ALL @ JPN < JA1ABC $LONG1";
    const std::string line = sb + std::string(1210 - sb.size(), ' ');
    call("JA1ABC",
         "[\"[RLI-15.25-H$]\", {\"send\": \"" + line + "\", \"wait\": false}, " +
             "{\"expect\": \"OK*\"}, {\"send\": \"the real subject\", \"wait\": false}, " +
             "{\"send\": \"body line\", \"wait\": false}, " +
             "{\"send\": \"/EX\", \"wait\": false}, \"B\"]");
    EXPECT_TRUE(zabu_.running());
    std::vector<IndexRecord> recs = testing::index_records(dir);
    ASSERT_GE(recs.size(), 101u) << explain();
    EXPECT_EQ(store::field_get(recs[100].subject), "the real subject");
    EXPECT_EQ(store::field_get(recs[100].bid), "LONG1");
    EXPECT_FALSE(recs[100].status & store::kStatusKilled);
    EXPECT_EQ(exit_code(0), -1);
}

// Killed (-9) while a W0RLI partner that called it forwards a message: the
// next run stores that message once, whole, when the partner sends it again.
TEST_F(Mailbox, KilledWhileAPartnerForwardsThenTheMessageComesOnce) {
    station(hundred());
    start();
    const std::string head =
        "[\"[RLI-15.25-H$]\", {\"send\": \"SB ALL @ JPN < JA1ABC $KILL1\", \"wait\": false}, "
        "{\"expect\": \"OK*\"}, {\"send\": \"forwarded subject\", \"wait\": false}, "
        "{\"send\": \"first line\", \"wait\": false}, ";
    ASSERT_TRUE(testing::peer_control(dir, "{\"caller\": {\"call\": \"JA1ABC\", \"script\": " +
                                               head + "{\"sleep\": 8}], \"timeout\": 20}}"));
    // The body has begun: its first line is in the station's file.
    ASSERT_TRUE(testing::wait_until(
        [&] {
            for (const auto& e : std::filesystem::directory_iterator(dir.path() / "MAIL"))
                if (dir.read("MAIL/" + e.path().filename().string()) == "first line\r\n")
                    return true;
            return false;
        },
        20))
        << explain();
    ASSERT_EQ(::kill(zabu_.pid(), SIGKILL), 0);
    EXPECT_EQ(zabu_.finish(5), -1);
    EXPECT_EQ(testing::index_records(dir).size(), 100u);
    // A body without its record is all the kill may leave.
    EXPECT_EQ(testing::store_faults(dir), "");
    // Its peer goes too (taking its control socket with it) before the next run.
    ASSERT_TRUE(testing::wait_until([&] { return !dir.exists("ctl.sock"); }, 30));
    std::filesystem::rename(dir.path() / "peer.jsonl", dir.path() / "killed-run.jsonl");

    start();
    call("JA1ABC", head + "{\"send\": \"second line\", \"wait\": false}, " +
                       "{\"send\": \"/EX\", \"wait\": false}, \"B\"]");
    std::vector<IndexRecord> recs = testing::index_records(dir);
    ASSERT_EQ(recs.size(), 101u) << explain();
    const IndexRecord& r = recs[100];
    EXPECT_EQ(store::field_get(r.subject), "forwarded subject");
    EXPECT_EQ(store::field_get(r.bid), "KILL1");
    EXPECT_FALSE(r.status & store::kStatusKilled);
    EXPECT_EQ(dir.read("MAIL/" + std::to_string(r.message_number)),
              "first line\r\nsecond line\r\n");
    EXPECT_EQ(testing::store_faults(dir), "");
}

// A W0RLI partner whose text never ends: at 1 MiB the message fails, stored
// killed, and the link goes; the next caller is served.
TEST_F(Mailbox, AnEndlessBodyFromAPartnerFailsAtItsBound) {
    station(hundred());
    start();
    call("JA1ABC",
         R"(["[RLI-15.25-H$]", {"send": "SB ALL @ JPN < JA1ABC $FLOOD1", "wait": false},
             {"expect": "OK*"}, {"send": "endless", "wait": false},
             {"flood": {"bytes": 1572864}}])");
    std::vector<IndexRecord> recs = testing::index_records(dir);
    ASSERT_EQ(recs.size(), 101u) << explain();
    EXPECT_EQ(store::field_get(recs[100].subject), "endless");
    EXPECT_TRUE(recs[100].status & store::kStatusKilled);
    EXPECT_LE(std::filesystem::file_size(dir.path() / "MAIL" / "101"), 1u << 20);
    // Headless, a notice goes to standard error in the terminal's encoding.
    EXPECT_EQ(count_in(dir.read("out.txt"), "受信メッセージが1048576バイトを超えた"), 1u)
        << explain();
    // The station ended the link itself, long before the partner had sent it all.
    EXPECT_NE(transcript().find("\"disconnect\", \"by\": \"station\""), std::string::npos)
        << explain();
    EXPECT_EQ(dir.read("ZABU.BID").find("FLOOD1"), std::string::npos);
    call("JA2DEF", R"(["R 100", "bye"])");
    EXPECT_NE(station_sent().find("bulletin text 100\r"), std::string::npos) << explain();
    EXPECT_TRUE(zabu_.running());
    EXPECT_EQ(testing::store_faults(dir), "");
}

// An FBB partner that sends its system ID and then nothing: after 180 s of
// silence (six seconds of a clock run 30 times as fast) the station ends the
// link and takes the next caller.
TEST_F(Mailbox, ASilentFbbPartnerIsDroppedAfterItsTimeOut) {
    station(hundred());
    std::string cfg = dir.read("ZABU.CFG");
    ASSERT_TRUE(testing::replace_first(cfg, "@FBB-PROTOCOL=OFF", "@FBB-PROTOCOL=ON"));
    dir.write("ZABU.CFG", cfg);
    start_fast(30);
    const auto began = std::chrono::steady_clock::now();
    call("JA1ABC", R"(["[FBB-5.15-AFHMRX$]", {"expect": "never comes", "timeout": 60}])");
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The station's 180 s are 6 s here: not at once, and well before the caller's 60.
    EXPECT_GT(took, 4.0) << explain();
    EXPECT_LT(took, 20.0) << explain();
    EXPECT_NE(transcript().find("\"disconnect\", \"by\": \"station\""), std::string::npos)
        << explain();
    EXPECT_NE(log().find("JA1ABC: no answer for 180 seconds"), std::string::npos) << explain();
    call("JA2DEF", R"(["R 100", "bye"])");
    EXPECT_NE(station_sent().find("bulletin text 100\r"), std::string::npos) << explain();
    EXPECT_TRUE(zabu_.running());
    EXPECT_EQ(testing::store_faults(dir), "");
}

// Killed (-9) while it answers a partner's F> (the partner called it and
// forwarded one message first): the next run still holds that message, and
// its own message, whose prompt never came, is still waiting for the partner
// and goes when the partner asks again.
TEST_F(Mailbox, KilledInAReverseForwardLosesNothingAcknowledged) {
    station({});
    testing::index_write(dir, "", {{'B', "ALL", "JPN", "QQ0AAA00.001", "ours to go"}}, "QQ0AAA",
                         "JA1ABC", static_cast<std::uint32_t>(std::time(nullptr)) - 600);
    start();
    const std::string sid_and_one =
        R"(["[RLI-15.25-H$]", {"send": "SB ALL @ JPN < JA1ABC $REV1", "wait": false},
            {"expect": "OK*"}, {"send": "theirs", "wait": false},
            {"send": "their text", "wait": false}, {"send": "/EX", "wait": false}, "F>",
            {"expect": "SB ALL @ JPN*"}, {"send": "OK", "wait": false}, )";
    // The station has sent our message; the partner never gives its prompt.
    std::string script = sid_and_one;
    std::replace(script.begin(), script.end(), '\n', ' ');
    ASSERT_TRUE(testing::peer_control(dir, "{\"caller\": {\"call\": \"JA1ABC\", \"script\": " +
                                               script + "{\"sleep\": 8}], \"timeout\": 20}}"));
    ASSERT_TRUE(testing::wait_until([&] { return sent_has("second line\r\x1a"); }, 20))
        << explain();
    ASSERT_EQ(::kill(zabu_.pid(), SIGKILL), 0);
    EXPECT_EQ(zabu_.finish(5), -1);
    auto check = [&](bool ours_went) {
        std::vector<IndexRecord> recs = testing::index_records(dir);
        ASSERT_EQ(recs.size(), 2u) << explain();
        EXPECT_EQ(testing::slot_state(recs[0], "JA1ABC"),
                  store::kSlotToForward | (ours_went ? store::kSlotForwarded : 0));
        EXPECT_EQ(store::field_get(recs[1].subject), "theirs");
        EXPECT_EQ(store::field_get(recs[1].bid), "REV1");
        EXPECT_FALSE(recs[1].status & store::kStatusKilled);
        EXPECT_EQ(dir.read("MAIL/" + std::to_string(recs[1].message_number)), "their text\r\n");
        EXPECT_EQ(testing::store_faults(dir), "");
    };
    check(false);
    ASSERT_TRUE(testing::wait_until([&] { return !dir.exists("ctl.sock"); }, 30));
    std::filesystem::rename(dir.path() / "peer.jsonl", dir.path() / "killed-run.jsonl");

    start();
    call("JA1ABC", R"(["[RLI-15.25-H$]", "F>", {"expect": "SB ALL @ JPN*"},
                       {"send": "OK", "wait": false}, {"expect": "*\u001a"},
                       {"send": ">", "wait": false}, {"sleep": 1}])");
    check(true);
}

// The operator's keys while the station answers a partner's F> and the
// partner withholds its prompt: GRPH releases the read it waits in (an empty
// line, not the prompt: the send goes on waiting), f10 ends the link. The
// message is not marked as forwarded, and standby takes the next caller.
TEST_F(Mailbox, GrphReleasesAndF10AbortsASendWaitingForItsPrompt) {
    ZABU_NEED_TOOL("tmux");
    station({});
    testing::index_write(dir, "", {{'B', "ALL", "JPN", "QQ0AAA00.001", "ours to go"}}, "QQ0AAA",
                         "JA1ABC", static_cast<std::uint32_t>(std::time(nullptr)) - 600);
    testing::Tmux t("abort");
    ASSERT_TRUE(t.start("unset ZABU_DRIVE_A && " ZABU_BINARY " -a", dir.path().string()));
    ASSERT_TRUE(testing::standby_wait(dir)) << t.screen();
    const std::size_t standbys = count(kStandbySet);
    ASSERT_TRUE(testing::peer_control(
        dir, R"({"caller": {"call": "JA1ABC", "script": ["[RLI-15.25-H$]", "F>", )"
             R"({"expect": "SB ALL @ JPN*"}, {"send": "OK", "wait": false}, )"
             R"({"expect": "never comes", "timeout": 30}], "timeout": 30}})"));
    ASSERT_TRUE(testing::wait_until([&] { return sent_has("second line\r\x1a"); }, 20))
        << explain();
    auto ours = [&] { return testing::slot_state(testing::index_records(dir).at(0), "JA1ABC"); };

    t.keys("F12");
    EXPECT_TRUE(t.wait_for("強制解除", 5)) << t.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(count("\"by\": \"station\""), 0u) << explain();
    EXPECT_EQ(ours(), store::kSlotToForward);

    t.keys("F10");
    ASSERT_TRUE(testing::wait_until([&] { return count("\"state\": \"end\"") > 0; }, 10))
        << explain() << t.screen();
    EXPECT_EQ(count("\"disconnect\", \"by\": \"station\""), 1u) << explain();
    ASSERT_TRUE(testing::wait_until([&] { return count(kStandbySet) > standbys; }, 10))
        << explain();
    EXPECT_EQ(ours(), store::kSlotToForward);
    EXPECT_EQ(testing::store_faults(dir), "");

    // The operator ends the program as ever.
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0", 20)) << t.screen();
}

// A partner's XOFF holds the station's send (software flow control on);
// STOP clears it and the message goes on to its end and is marked forwarded
// once the prompt comes.
TEST_F(Mailbox, StopReleasesASendHeldByXoff) {
    ZABU_NEED_TOOL("tmux");
    station({});
    std::string cfg = dir.read("ZABU.CFG");
    ASSERT_TRUE(testing::replace_first(cfg, "@DCD=1\r\n", "@DCD=1\r\n@SOFTFLOW=ON\r\n"));
    dir.write("ZABU.CFG", cfg);
    testing::index_write(dir, "", {{'B', "ALL", "JPN", "QQ0AAA00.001", "ours to go"}}, "QQ0AAA",
                         "JA1ABC", static_cast<std::uint32_t>(std::time(nullptr)) - 600);
    testing::Tmux t("stop");
    ASSERT_TRUE(t.start("unset ZABU_DRIVE_A && " ZABU_BINARY " -a", dir.path().string()));
    ASSERT_TRUE(testing::standby_wait(dir)) << t.screen();
    ASSERT_TRUE(testing::peer_control(
        dir,
        R"({"caller": {"call": "JA1ABC", "script": ["[RLI-15.25-H$]", "F>", )"
        R"({"expect": "SB ALL @ JPN*"}, {"raw": "\u0013"}, {"send": "OK", "wait": false}, )"
        R"({"expect": "*\u001a", "timeout": 20}, {"send": ">", "wait": false}, {"sleep": 1}], )"
        R"("timeout": 30}})"));
    ASSERT_TRUE(testing::wait_until([&] { return count("\"data\": \"OK\\r\"") > 0; }, 20))
        << explain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(sent_has("ours to go")) << explain();

    t.keys("C-\\");
    ASSERT_TRUE(testing::wait_until([&] { return sent_has("second line\r\x1a"); }, 10))
        << explain();
    ASSERT_TRUE(testing::wait_until([&] { return count("\"state\": \"end\"") > 0; }, 10))
        << explain();
    EXPECT_TRUE(testing::wait_until(
        [&] {
            return testing::slot_state(testing::index_records(dir).at(0), "JA1ABC") ==
                   (store::kSlotToForward | store::kSlotForwarded);
        },
        10));
    EXPECT_EQ(testing::store_faults(dir), "");
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0", 20)) << t.screen();
}

TEST_F(Mailbox, ACatastrophicPatternOver2999RecordsIsAnsweredInTime) {
    std::vector<Msg> v(2999, Msg{'B', "ALL", "JA5XYZ", std::string(60, 'a'), "x\r\n"});
    station(v);
    start();
    call("JA1ABC", R"(["LT (a*)*b", "B"])");
    double asked = time_of("line_tx", "LT (a*)*b");
    double answered = time_of("line_rx", sj("検索に時間がかかりすぎるため打ち切りました"), asked);
    ASSERT_GT(asked, 0) << explain();
    ASSERT_GT(answered, 0) << explain();
    EXPECT_LT(answered - asked, 2.0);
}

// One program instance in dir + at, its TNC on the shared channel.
struct Instance {
    const testing::TempDir& dir;
    std::string at;
    testing::Child zabu;
    Instance(const testing::TempDir& d, const std::string& a, const std::string& cfg)
        : dir(d), at(a) {
        std::filesystem::create_directories(dir.path() / at / "MAIL");
        dir.write(at + "ZABU.CFG", cfg);
    }
    void start(const char* mode) { zabu.reset(testing::zabu_start(dir, mode, at)); }
    std::string read(const char* name) const { return dir.read(at + name); }
};

std::string instance_cfg(const std::string& mycall, const std::string& home,
                         const std::string& channel, const std::string& more) {
    std::string peer = testing::peer_command("--tnc --mycall " + mycall + " --channel " + channel +
                                             " --transcript peer.jsonl --exit-after 120");
    std::string script = testing::tnc_connect_script(home);
    return "[personal]\r\n@MYCALL=" + mycall +
           "\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n"
           "[folder]\r\n@EXPIRE=OFF\r\n[header]\r\n[download]\r\n[upload]\r\n[mailbox]\r\n"
           "@FBB-PROTOCOL=OFF\r\n@SECURITY=ON\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=" +
           home + "\r\n[tnc]\r\n[log]\r\n@LOG-MODE=65535\r\n[friend]\r\n[system]\r\n" +
           "@SCREEN-SAVER-INTERVAL=0\r\n[select-message]\r\nO * * * *\r\n"
           "[forward-identification]\r\n" +
           home + " HOME\r\n[distribution]\r\n[distribution-swap]\r\n" + more + "[atl-home]\r\n" +
           script + "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" + peer + "\r\n";
}

// JA4BBB's timer run reaches QQ0AAA's mailbox; both hold security-ID files
// for each other, or the caller holds none. With the check passed the access
// goes on to download what waits for JA4BBB.
TEST(MailboxSecurity, TwoStationsPassWithMatchingTablesAndFailWithout) {
    for (bool tables : {true, false}) {
        testing::TempDir dir;
        std::string channel = (dir.path() / "chan.sock").string();
        Instance called(dir, "A/", instance_cfg("QQ0AAA", "QQ2BBS", channel, "[access]\r\n"));
        Instance caller(
            dir, "B/",
            instance_cfg("JA4BBB", "QQ0AAA", channel,
                         "[access]\r\nHOME\r\n" + std::string(24, 'B') + "\r\nhome\r\n"));
        std::string table;
        for (int i = 0; i < 10000; ++i) {
            table += static_cast<char>(i * 37 + 11);
            table += static_cast<char>(i / 3);
        }
        dir.write("A/JA4BBB.SID", table);
        if (tables) dir.write("B/HOME.SID", table);
        dir.write("A/ZABU.EUR", one_user("JA4BBB", 16));
        auto now = static_cast<std::uint32_t>(std::time(nullptr));
        std::vector<testing::IndexEntry> waiting;
        for (const char* subject : {"club news", "net tonight"}) {
            IndexRecord r;
            r.type = 'B';
            field_set(r.to, "ALL");
            field_set(r.from, "QQ1ABC");
            field_set(r.from_bbs, "QQ0AAA");
            field_set(r.to_bbs, "JPN");
            field_set(r.subject, subject);
            r.receive_date = r.post_date = now - 600;
            waiting.push_back({r, std::string("text of ") + subject + "\r\n"});
        }
        testing::index_write(dir, "A/", std::move(waiting));

        called.start("-a");
        ASSERT_TRUE(testing::standby_wait(dir, "A/")) << called.read("out.txt");
        caller.start("-t");
        int code = caller.zabu.finish(60);
        std::string log = called.read("ZABU.LOG");
        // The check ran: the called side sent its challenge, the caller answered.
        std::size_t id = log.find("JA4BBB > ZABU : [ZABU-");
        ASSERT_NE(id, std::string::npos) << log << caller.read("out.txt");
        EXPECT_NE(log.substr(id, log.find('\n', id) - id).find("-PMH"), std::string::npos);
        if (tables) {
            EXPECT_EQ(code, 0) << caller.read("ZABU.LOG") << caller.read("out.txt");
            EXPECT_EQ(log.find(sj("不正なSecurity ID")), std::string::npos) << log;
            // The caller went on to list in automatic-access mode and stored both.
            EXPECT_NE(log.find("JA4BBB > ZABU : L"), std::string::npos) << log;
            std::vector<std::string> got;
            for (const IndexRecord& r : testing::index_records(dir, "B/"))
                got.push_back(store::field_get(r.subject));
            EXPECT_EQ(got, (std::vector<std::string>{"club news", "net tonight"}))
                << log << caller.read("ZABU.LOG");
        } else {
            EXPECT_EQ(code, 100) << caller.read("ZABU.LOG") << caller.read("out.txt");
            EXPECT_NE(log.find(sj("不正なSecurity ID")), std::string::npos) << log;
            EXPECT_EQ(log.find("JA4BBB > ZABU : L"), std::string::npos) << log;
            EXPECT_TRUE(testing::index_records(dir, "B/").empty());
        }
    }
}

}  // namespace
}  // namespace zabu
