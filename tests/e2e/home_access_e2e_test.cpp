// Scheduled accesses of the station program (zabu -t) to a home BBS played by
// the test peer on an exec: line: what is stored, what goes back on the
// download list, and what survives the program being killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "homebbs/testing/japan_time.h"
#include "platform/text_codec.h"
#include "store/env_block.h"
#include "store/index_record.h"
#include "store/text_field.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using store::field_get;

struct Msg {
    int number;
    const char* to;
    const char* from;
    const char* subject;  // UTF-8
    std::string body;     // UTF-8, lines joined by \n
    const char* bid = "";
    int listed = -1;  // the size the BBS lists, whatever it sends
    int repeat = 1;   // the body sent that many times over
};

using testing::json_text;

// bbs: more fields of the BBS entry, each followed by a comma.
std::string scenario(const char* type, const std::vector<Msg>& msgs, const std::string& faults,
                     const std::string& bbs = "") {
    std::string s =
        "{\"mycall\": \"QQ0AAA\", \"tnc\": {\"banner\": false, \"connect_delay\": 0.1},"
        "\"bbs\": [{\"call\": \"QQ2BBS\", \"type\": \"" +
        std::string(type) + "\", \"fbb\": false, " + bbs + "\"messages\": [";
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        const Msg& m = msgs[i];
        s += (i ? ", " : "") + std::string("{\"number\": ") + std::to_string(m.number) +
             ", \"type\": \"" + (std::string(m.to) == "QQ0AAA" ? "P" : "B") + "\", \"to\": \"" +
             m.to + "\", \"at\": \"JPN\", \"from\": \"" + m.from +
             "\", \"subject\": " + json_text(m.subject) + ", \"body\": " + json_text(m.body) +
             (*m.bid ? ", \"bid\": \"" + std::string(m.bid) + "\"" : "") +
             (m.listed >= 0 ? ", \"listed_size\": " + std::to_string(m.listed) : "") +
             ", \"body_repeat\": " + std::to_string(m.repeat) + "}";
    }
    return s + "], \"faults\": [" + faults + "]}]}";
}

struct Options {
    std::string tnc = "TNC2";
    std::string letters = std::string(24, 'B');
    std::string limit;  // @DOWNLOAD-LIMIT-TIME
    std::string rules = "P QQ0AAA * * *\r\nX * QQ9SPM * *\r\nO * * * *\r\n";
    std::string homebbs;  // more [homebbs] lines
    std::string bbs;      // more fields of the peer's BBS entry
};

// The messages renumbered from first on, in order.
std::vector<Msg> numbered(std::vector<Msg> msgs, int first) {
    for (Msg& m : msgs) m.number = first++;
    return msgs;
}

// A TZ value under which the local clock reads hour:02 now: the station
// keeps local time, so this is how a test gets an evening hour whenever it
// runs. The minutes left in the hour are plenty for one test.
std::string tz_at_hour(int hour) {
    std::int64_t now = std::time(nullptr) % 86400;
    std::int64_t off = ((hour * 3600 + 120 - now) % 86400 + 86400) % 86400;
    if (off > 43200) off -= 86400;
    std::int64_t a = off < 0 ? -off : off;
    // POSIX TZ offsets count west of Greenwich: local = UTC + off.
    return string_printf("ZAB%c%02d:%02d:%02d", off < 0 ? '+' : '-', static_cast<int>(a / 3600),
                         static_cast<int>(a / 60 % 60), static_cast<int>(a % 60));
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class HomeAccess : public ::testing::Test {
  protected:
    void station(const char* type, const std::vector<Msg>& msgs, const Options& o = {},
                 const std::string& faults = "") {
        dir.write("S.json", scenario(type, msgs, faults, o.bbs));
        std::filesystem::create_directory(dir.path() / "MAIL");
        bool direct = o.tnc == "SERIAL";
        std::string peer = "python3 " ZABU_SOURCE_DIR "/tests/peer/zabupeer.py " +
                           std::string(direct ? "--direct QQ2BBS" : "--tnc") +
                           " --scenario S.json --transcript peer.jsonl --exit-after 120";
        // The call names the home BBS by its template macro, as a station's
        // own script may.
        std::string script =
            direct ? "PORT A\r\n\tTX \"*** CONNECTED to QQ2BBS\"\r\n\tEND SUCCESS QQ2BBS HOME\r\n"
                   : ":LAB0\r\nPORT A\r\n\tMODE CMD\r\n\tWAIT 1\r\n\tTX \"C \\I\"\r\n:LAB1\r\n"
                     "\tRX\r\n\tIF \"*** CONNECTED to QQ2BBS\" SUCCESS\r\n"
                     "\tIF \"*** DISCONNECTED\" FAIL\r\n\tGOTO LAB1\r\n:SUCCESS\r\n"
                     "\tEND SUCCESS QQ2BBS HOME\r\n:FAIL\r\n\tEND FAIL\r\n";
        std::string cfg =
            "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
            "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n[header]\r\n"
            "[download]\r\n@REC-DML=ON\r\n";
        if (!o.limit.empty()) cfg += "@DOWNLOAD-LIMIT-TIME=" + o.limit + "\r\n";
        cfg +=
            "[upload]\r\n[mailbox]\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n"
            "@ZABU-PROTOCOL-VERSION=900\r\n" +
            o.homebbs +
            "[tnc]\r\n[log]\r\n@LOG-MODE=65535\r\n[friend]\r\n[system]\r\n"
            "[select-message]\r\n" +
            o.rules +
            "[forward-identification]\r\nQQ2BBS HOME\r\n[distribution]\r\n"
            "[distribution-swap]\r\n[access]\r\nHOME\r\n" +
            o.letters + "\r\nhome\r\n[atl-home]\r\n" + script + "[port-a]\r\n@TNC=" + o.tnc +
            "\r\n@DCD=" + (direct ? "0" : "1") + "\r\n@DEVICE=exec:" + peer + "\r\n";
        dir.write("ZABU.CFG", cfg);
    }

    // Starts zabu -t in the station directory.
    pid_t start() { return testing::zabu_start(dir); }
    // The exit code, or -1 when it had to be killed after a minute.
    static int finish(pid_t pid) { return testing::finish(pid, 60); }
    int run() { return finish(start()); }

    std::vector<store::IndexRecord> records() const { return testing::index_records(dir); }
    std::string body(const store::IndexRecord& r) const {
        return dir.read("MAIL/" + std::to_string(r.message_number));
    }
    std::vector<std::string> lines(const std::string& name) const {
        return testing::file_lines(dir, name);
    }
    static std::string dos(const std::string& utf8) {
        std::string out;
        std::istringstream in(platform::utf8_to_sjis(utf8));
        std::string l;
        while (std::getline(in, l)) out += l + "\r\n";
        return out;
    }
    std::string transcript() const { return dir.read("peer.jsonl"); }
    store::EnvBlock env() const {
        store::EnvBlock e;
        std::string bytes = dir.exists("ZABU.ENV") ? dir.read("ZABU.ENV") : "";
        bytes.resize(store::kEnvBlockSize);
        store::decode(std::span<const std::uint8_t, store::kEnvBlockSize>(
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      e);
        return e;
    }

    testing::TempDir dir;
};

const std::vector<Msg> kFive = {
    {101, "ALL", "QQ1ABC", "ハムフェア開催案内", "皆様\n今年も開催します。\n73", "QQ1ABC01.101"},
    {102, "QQ0AAA", "QQ1ABC", "Hello Taro", "Dear Taro,\nsee you.\n73 de QQ1ABC"},
    {103, "ALL", "QQ4KTO", "Repeater down", "QQ4RPT is off the air.\nBack on the 25th."},
    {104, "ALL", "QQ9SPM", "Buy now", "spam"},
    {105, "JNET", "QQ7DXC", "DX news", "QQ7 on 14 MHz\nnightly"},
};

TEST_F(HomeAccess, W0rliDownloadStoresTheChosenMessagesWithTheirFields) {
    station("W0RLI", kFive);
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    auto recs = records();
    ASSERT_EQ(recs.size(), 4u) << dir.read("out.txt");
    // Priority first; 104 is ignored.
    std::map<int, store::IndexRecord> by;
    for (const auto& r : recs) by[r.origin_number] = r;
    EXPECT_EQ(recs[0].origin_number, 102);
    ASSERT_EQ(by.size(), 4u);
    EXPECT_FALSE(by.count(104));
    const auto& own = recs[0];
    EXPECT_EQ(field_get(own.to), "QQ0AAA");
    EXPECT_EQ(own.type, 'P');
    EXPECT_EQ(field_get(own.from), "QQ1ABC");
    EXPECT_EQ(field_get(own.from_bbs), "QQ2BBS");
    EXPECT_EQ(field_get(own.subject), "Hello Taro");
    EXPECT_EQ(field_get(own.slots[0].station), "HOME");
    EXPECT_EQ(own.slots[0].state, store::kSlotReceivedFrom);
    // Own mail is read with its route header and killed on the BBS after.
    EXPECT_NE(transcript().find("\"RH 102\""), std::string::npos);
    EXPECT_NE(transcript().find("\"kind\": \"killed\""), std::string::npos);
    EXPECT_EQ(body(own).substr(0, 2), "R:");
    EXPECT_NE(body(own).find(dos("Dear Taro,\nsee you.\n73 de QQ1ABC\n")), std::string::npos);

    const auto& bull = by[101];
    EXPECT_EQ(field_get(bull.subject), platform::utf8_to_sjis("ハムフェア開催案内"));
    EXPECT_EQ(field_get(bull.bid), "QQ1ABC01.101");
    EXPECT_EQ(field_get(bull.to_bbs), "JPN");
    EXPECT_EQ(body(bull), dos("皆様\n今年も開催します。\n73\n"));
    EXPECT_EQ(body(by[103]), dos(kFive[2].body + "\n"));
    // The bulletin ID is recorded once.
    auto bids = lines("ZABU.BID");
    EXPECT_EQ(std::count_if(
                  bids.begin(), bids.end(),
                  [](const std::string& l) { return l.find("QQ1ABC01.101") != std::string::npos; }),
              1);
    EXPECT_TRUE(lines("ZABU.OML").empty());
    EXPECT_TRUE(lines("ZABU.PML").empty());
    EXPECT_EQ(lines("MAIL/ZABU.DML").size(), 4u);
    EXPECT_FALSE(dir.exists("ZABU.DLP"));
    EXPECT_FALSE(dir.exists("ZABU.LST"));

    EXPECT_EQ(testing::store_faults(dir), "");

    // The next access lists from the last number on and stores nothing new.
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(records().size(), 4u);
    EXPECT_NE(transcript().find("L 106 "), std::string::npos);
}

// The second access of each letter lists from the last number on with the
// BBS's range form and the count of its letter and hour; W sends @ after the
// log-in and is for direct lines only.
TEST_F(HomeAccess, ListCommandsByLetterAndBbsType) {
    struct Case {
        const char* type;
        const char* tnc;
        char letter;
        int hour;                 // local hour of the run; -1 the test's own
        int last;                 // the highest message number on the BBS
        const char* second_list;  // the wire text, CR included
        bool at;
    } cases[] = {
        {"W0RLI", "TNC2", 'B', 19, 1200, "L 1201 1261\\r", false},
        {"W0RLI", "SERIAL", 'S', -1, 65500, "L 65501 65530\\r", false},
        {"F6FBB", "TNC2", 'S', -1, 65500, "L 65501-66501\\r", false},
        {"W0RLI", "SERIAL", 'W', -1, 65500, "L 65501 65530\\r", true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.type) + " " + tc.letter);
        Options o;
        o.tnc = tc.tnc;
        o.letters = std::string(24, tc.letter);
        // Numbers this high would otherwise count as renumbered.
        o.homebbs = "@HOMEBBS-RENUMBER=70000\r\n";
        station(tc.type, numbered(kFive, tc.last - 4), o);
        const std::string tz = tc.hour < 0 ? "Asia/Tokyo" : tz_at_hour(tc.hour);
        auto timer_run = [&] {
            return testing::finish(
                testing::spawn("env", {"env", "TZ=" + tz, ZABU_BINARY, "-t"}, "out.txt",
                               testing::Output::kAppend, dir.path().string()),
                60);
        };
        ASSERT_EQ(timer_run(), 0) << dir.read("out.txt");
        EXPECT_NE(transcript().find("\"data\": \"L\\r\""), std::string::npos);
        EXPECT_EQ(env().homebbs_last_number, static_cast<std::uint32_t>(tc.last));
        ASSERT_EQ(timer_run(), 0) << dir.read("out.txt");
        EXPECT_NE(transcript().find(tc.second_list), std::string::npos) << transcript();
        EXPECT_EQ(transcript().find("\"data\": \"@\\r\"") != std::string::npos, tc.at);
        // The download size adds up the bodies of every access.
        std::uint32_t bodies = 0;
        for (const auto& r : records()) bodies += r.size;
        EXPECT_EQ(env().download_size, bodies);
        EXPECT_GT(bodies, 0u);
        HomeAccess::TearDown();
        std::filesystem::remove_all(dir.path() / "MAIL");
        for (const char* f : {"ZABU.OML", "ZABU.ENV", "ZABU.BID", "peer.jsonl", "ZABU.BML"})
            std::filesystem::remove(dir.path() / f);
    }
}

// The station's user there has a page length of three lines: the list and
// every message wait at each page end for a line end.
TEST_F(HomeAccess, F6fbbDownloadReadsOwnMailWithVAndTakesTheOriginFromTheRouteLines) {
    Options paged;
    paged.bbs = "\"page_lines\": 3, ";
    station("F6FBB", kFive, paged);
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    EXPECT_GE(count(transcript(),
                    "\"kind\": \"page\", \"bbs\": \"QQ2BBS\", \"user\": \"QQ0AAA\", "
                    "\"what\": \"list\""),
              1u)
        << transcript();
    EXPECT_GE(count(transcript(), "\"what\": \"read\", \"answer\": \"\""), 4u);
    auto recs = records();
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_NE(transcript().find("\"V 102\""), std::string::npos);
    EXPECT_NE(transcript().find("\"R 105\""), std::string::npos);
    const auto& own = recs[0];
    EXPECT_EQ(field_get(own.to), "QQ0AAA");
    EXPECT_EQ(field_get(own.from), "QQ1ABC");
    EXPECT_EQ(field_get(own.from_bbs), "QQ2BBS");
    EXPECT_EQ(own.origin_number, 102);
    EXPECT_NE(body(own).find(dos("Dear Taro,\nsee you.\n73 de QQ1ABC\n")), std::string::npos);
    std::map<int, store::IndexRecord> by;
    for (const auto& r : recs) by[r.origin_number] = r;
    EXPECT_EQ(field_get(by[101].subject), platform::utf8_to_sjis("ハムフェア開催案内"));
    EXPECT_EQ(field_get(by[101].bid), "QQ1ABC01.101");
    // An F6FBB BBS ends each message with an empty line of its own.
    EXPECT_EQ(body(by[103]), dos(kFive[2].body + "\n") + "\r\n");
}

// A home BBS of this program that asks for security IDs: with the same
// table on both sides the access goes on past the check and downloads; with
// another table the BBS drops the link and nothing is stored.
TEST_F(HomeAccess, ZabuHomeWithSecurityIdsDownloadsOnlyWithTheMatchingTable) {
    std::string table;
    for (int i = 0; i < 10000; ++i) {
        table += static_cast<char>(i * 37 + 11);
        table += static_cast<char>(i / 3);
    }
    for (bool matching : {true, false}) {
        SCOPED_TRACE(matching);
        for (const char* f : {"MAIL/ZABU.IDX", "ZABU.ENV", "ZABU.OML", "ZABU.PML", "peer.jsonl"})
            std::filesystem::remove(dir.path() / f);
        Options o;
        o.homebbs = "@SECURITY=ON\r\n";
        o.bbs = "\"security\": \"BBS.SID\", \"last_listed\": {\"QQ0AAA\": 100}, ";
        station("ZABU", kFive, o);
        dir.write("BBS.SID", table);
        std::string ours = table;
        if (!matching)
            for (char& c : ours) c = static_cast<char>(c ^ 0x5A);  // another station's table
        dir.write("HOME.SID", ours);
        int code = run();
        std::string t = transcript();
        EXPECT_NE(t.find("\"kind\": \"security\""), std::string::npos) << t;
        const bool listed = t.find(
                                "\"kind\": \"bbs_command\", \"bbs\": \"QQ2BBS\", \"user\": "
                                "\"QQ0AAA\", \"line\": \"L") != std::string::npos;
        EXPECT_EQ(listed, matching) << t;
        if (matching) {
            EXPECT_EQ(code, 0) << dir.read("out.txt");
            EXPECT_EQ(records().size(), 4u) << dir.read("out.txt");
        } else {
            EXPECT_TRUE(records().empty());
        }
    }
}

TEST_F(HomeAccess, LinkDroppedInTheThirdMessagePutsTheRestBack) {
    Options o;
    o.rules = "O * * * *\r\n";
    station("W0RLI", kFive, o, "{\"kind\": \"drop\", \"on\": \"R* 103\", \"after_lines\": 7}");
    EXPECT_EQ(run(), 100);
    auto recs = records();
    ASSERT_EQ(recs.size(), 3u) << dir.read("out.txt");
    // The BBS lists newest first, so the plan runs 101, 102, 103, ...
    EXPECT_EQ(recs[0].origin_number, 101);
    EXPECT_EQ(recs[1].origin_number, 102);
    EXPECT_EQ(recs[2].origin_number, 103);
    EXPECT_FALSE(recs[1].status & store::kStatusKilled);
    EXPECT_TRUE(recs[2].status & store::kStatusKilled);
    auto oml = lines("ZABU.OML");
    ASSERT_EQ(oml.size(), 3u);
    EXPECT_EQ(oml[0].substr(0, 3), "103");
    EXPECT_EQ(oml[1].substr(0, 3), "104");
    EXPECT_EQ(oml[2].substr(0, 3), "105");
    EXPECT_NE(
        dir.read("ZABU.LOG").find(platform::utf8_to_sjis("ダウンロードの途中で回線が切れました")),
        std::string::npos);
    EXPECT_EQ(testing::store_faults(dir), "");
}

// A BBS that lists a message at 120 bytes and sends megabytes: past the bound
// the message is dropped, stored killed, and the access goes on to the next
// messages, which arrive whole.
TEST_F(HomeAccess, ABodyFarPastItsListedSizeIsStoredKilledAndTheRestCome) {
    const std::string line(70, 'x');
    std::vector<Msg> msgs = {
        {101, "ALL", "QQ1ABC", "liar", line, "", 120, 30000},  // 2.16 MB
        {102, "ALL", "QQ1ABC", "honest one", "first\nsecond"},
        {103, "ALL", "QQ4KTO", "honest two", "third"},
    };
    Options o;
    o.rules = "O * * * *\r\n";
    station("W0RLI", msgs, o);
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    auto recs = records();
    ASSERT_EQ(recs.size(), 3u) << dir.read("out.txt");
    std::map<int, store::IndexRecord> by;
    for (const auto& r : recs) by[r.origin_number] = r;
    EXPECT_TRUE(by[101].status & store::kStatusKilled);
    EXPECT_LE(
        std::filesystem::file_size(dir.path() / "MAIL" / std::to_string(by[101].message_number)),
        1u << 20);
    for (int n : {102, 103}) EXPECT_FALSE(by[n].status & store::kStatusKilled) << n;
    EXPECT_EQ(body(by[102]), "first\r\nsecond\r\n");
    EXPECT_EQ(body(by[103]), "third\r\n");
    // Headless, a notice goes to standard error in the terminal's encoding.
    EXPECT_EQ(count(dir.read("out.txt"), "一覧の大きさ(120)を大きく超えた"), 1u)
        << dir.read("out.txt");
    EXPECT_EQ(count(dir.read("ZABU.LOG"), "the body passed"), 1u);
    // All three are done with: none goes back on the list for the next access.
    EXPECT_TRUE(lines("ZABU.OML").empty());
    EXPECT_EQ(testing::store_faults(dir), "");
}

TEST_F(HomeAccess, DeadlineStopsARadioPortButNotADirectLine) {
    Options o;
    o.rules = "O * * * *\r\n";
    o.limit = "0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s 0s";
    station("W0RLI", kFive, o);
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(lines("ZABU.OML").size(), 4u);

    HomeAccess::TearDown();
    o.tnc = "SERIAL";
    std::filesystem::remove_all(dir.path() / "MAIL");
    for (const char* f : {"ZABU.OML", "ZABU.ENV", "ZABU.BID", "peer.jsonl"})
        std::filesystem::remove(dir.path() / f);
    station("W0RLI", kFive, o);
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    EXPECT_EQ(records().size(), 5u);
    EXPECT_TRUE(lines("ZABU.OML").empty());
}

TEST_F(HomeAccess, KilledAtRandomMomentsEveryMessageEndsStoredOnce) {
    std::vector<Msg> msgs;
    std::vector<std::string> bodies;
    for (int i = 0; i < 20; ++i) {
        bodies.push_back("body of message " + std::to_string(201 + i) +
                         "\nsecond line\nthird line");
        msgs.push_back({201 + i, "ALL", "QQ1ABC", "numbered", bodies.back()});
    }
    Options o;
    o.rules = "O * * * *\r\n";
    station("W0RLI", msgs, o);
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<int> delay_ms(300, 2500);
    for (int kill = 0; kill < 4; ++kill) {
        pid_t pid = start();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    for (int tries = 0; tries < 3 && !lines("ZABU.OML").empty(); ++tries) run();
    ASSERT_EQ(run(), 0) << dir.read("out.txt");
    std::map<int, int> stored;
    for (const auto& r : records()) {
        ++stored[r.origin_number];
        ASSERT_GE(r.origin_number, 201);
        ASSERT_LE(r.origin_number, 220);
        EXPECT_EQ(body(r), dos(bodies[r.origin_number - 201] + "\n")) << r.origin_number;
    }
    EXPECT_EQ(stored.size(), 20u);
    for (const auto& [n, count] : stored) EXPECT_EQ(count, 1) << n;
    EXPECT_EQ(testing::store_faults(dir), "");
}

// The guards of the operator's accesses live in the running program: zabu -a
// on a terminal at 19:xx, keyed in tmux. Each step waits until standby takes
// keys again (an f4 heard-list request reaches the TNC), then presses its key.
TEST_F(HomeAccess, StandbyKeysMeetTheGuardsOfOneRun) {
    ZABU_NEED_TOOL("tmux");
    station("W0RLI", numbered(kFive, 1196));
    struct Step {
        const char* keys;      // tmux key names
        const char* typed;     // then typed into the forward-ID box, with CR
        const char* notice;    // UTF-8; nullptr: none
        std::size_t runs;      // access runs ended so far
        std::size_t sessions;  // BBS sessions ended so far
        const char* list;      // the list command of this step's session
        int last;              // HOMEBBS last number after it; -1 not checked
    } steps[] = {
        // Personal mail only leaves the last number alone ...
        {"F8", nullptr, nullptr, 1, 1, "L> QQ0AAA", 0},
        // ... so the next access still asks for the whole list.
        {"F6", nullptr, nullptr, 2, 2, "L", 1200},
        {"F6", nullptr, "何度も続けて[F.6]を押したらダメ！", 2, 2, nullptr, -1},
        {"S-F6", nullptr, "これは秘密ですよ!![1]", 3, 3, "L 1201 1261", 1200},
        {"F7", nullptr, nullptr, 4, 4, "L 1201 1261", -1},
        // The fourth guarded access of the hour, in the evening.
        {"F7", nullptr, "規定回数を超えましたので、キャンセルします", 5, 4, nullptr, -1},
        {"@", "home", "HOMEは指定できません", 6, 4, nullptr, -1},
    };
    testing::Tmux t("guards");
    ASSERT_TRUE(
        t.start("export TZ=" + tz_at_hour(19) + " && unset ZABU_DRIVE_A && " ZABU_BINARY " -a",
                dir.path().string()));
    const std::string ended = platform::utf8_to_sjis("自動アクセス終了");
    auto runs = [&] { return count(dir.exists("ZABU.LOG") ? dir.read("ZABU.LOG") : "", ended); };
    auto sessions = [&] { return count(transcript(), "\"state\": \"end\""); };
    auto wait = [](auto done) {
        for (int i = 0; i < 600 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    // A key that arrives while an access still runs is not taken by standby.
    auto standby_ready = [&] {
        for (int tries = 0; tries < 10; ++tries) {
            std::size_t before = count(transcript(), "\"line\": \"MH\"");
            t.keys("F4");
            for (int i = 0; i < 40; ++i) {
                if (count(transcript(), "\"line\": \"MH\"") > before) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    };
    ASSERT_TRUE(t.wait_for("P-MAIL")) << t.screen();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        ASSERT_TRUE(standby_ready()) << t.screen() << transcript();
        const std::size_t seen = transcript().size();
        t.keys(step.keys);
        if (step.typed) {
            ASSERT_TRUE(t.wait_for("アクセス先転送ID")) << t.screen();
            t.text(step.typed);
            t.keys("Enter");
        }
        if (step.notice) {
            EXPECT_TRUE(t.wait_for(step.notice)) << t.screen();
            t.wait_gone(step.notice);
        }
        EXPECT_TRUE(wait([&] { return runs() >= step.runs; }))
            << t.screen() << platform::sjis_to_utf8(dir.read("ZABU.LOG"));
        EXPECT_EQ(runs(), step.runs);
        EXPECT_EQ(sessions(), step.sessions) << transcript();
        if (step.list) {
            EXPECT_NE(transcript().find("\"data\": \"" + std::string(step.list) + "\\r\"", seen),
                      std::string::npos)
                << transcript().substr(seen);
        }
        if (step.last >= 0) {
            EXPECT_EQ(env().homebbs_last_number, static_cast<unsigned>(step.last));
        }
    }
    // f2 leaves standby and the program; the forced access is counted.
    ASSERT_TRUE(standby_ready());
    t.keys("F2");
    EXPECT_TRUE(t.wait_for("EXIT=0", 30)) << t.screen();
    EXPECT_TRUE(t.wait_for("POOP Access: 1")) << t.screen();
    EXPECT_EQ(env().forced_access_count, 1);
}

}  // namespace
}  // namespace zabu
