// The station program (zabu -t) against a real FBB 7 BBS (LinFBB 7.0.11,
// tests/peers/fbb) on its loopback telnet port: a scheduled home-BBS access
// that lists and downloads, and forwarding accesses in the batch protocol and
// in W0RLI style with reverse forward. Every test has a BBS of its own, fresh
// from the start script (messages 101-105), stopped at its end. What the BBS
// holds afterwards is read through its own list as its sysop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "common/time_text.h"
#include "frame/testing/test_support.h"
#include "platform/text_codec.h"
#include "store/index_record.h"
#include "store/text_field.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fbb_daemon.h"

namespace zabu {
namespace {

using store::field_get;
using store::field_set;
using store::IndexRecord;

constexpr unsigned kTestAlarmS = 420;  // the daemon's guard stops it should this end the test

// A user's telnet session: logs in, sends each command after the prompt,
// says B; the whole text received. Bounded by a deadline per step.
std::string bbs_session(int port, const std::string& call, const std::string& password,
                        const std::vector<std::string>& commands) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return "(no connection)";
    }
    std::string got;
    std::size_t mark = 0;
    auto wait_for = [&](const std::string& what) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.find(what, mark) == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            got.append(buf, static_cast<std::size_t>(n));
        }
        auto at = got.find(what, mark);
        if (at == std::string::npos) return false;
        mark = at + what.size();
        return true;
    };
    auto send = [&](const std::string& line) {
        std::string l = line + "\r";
        return ::write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    };
    bool ok = wait_for("Callsign : ") && send(call) && wait_for("Password : ") && send(password);
    for (const auto& c : commands) ok = ok && wait_for("(H for help) >") && send(c);
    if (ok && wait_for("(H for help) >")) send("B");
    wait_for("\x01never");
    ::close(fd);
    return got;
}

// The list line of message n in a list text, or "".
std::string list_line(const std::string& list, int n) {
    std::istringstream in(list);
    std::string prefix = std::to_string(n) + " ";
    for (std::string l; std::getline(in, l);)
        if (l.starts_with(prefix)) return l.substr(0, l.find('\r'));
    return "";
}

// "MMDD" of t in the local zone, as FBB's list shows a message's date.
std::string month_day(std::time_t t) {
    std::tm tm = local_tm(t);
    char b[8];
    std::strftime(b, sizeof b, "%m%d", &tm);
    return b;
}

struct Waiting {
    const char* to;
    const char* bid;
    const char* subject;
};

class LinFbb : public ::testing::Test {
  protected:
    void SetUp() override {
        ::alarm(kTestAlarmS);
        started_ = std::time(nullptr);
        ASSERT_TRUE(bbs.start(dir.file("bbs"))) << bbs.error();
        std::filesystem::create_directory(dir.path() / "MAIL");
    }
    void TearDown() override {
        bbs.stop();
        ::alarm(0);
    }

    // letter: every hour's access; extra: more [homebbs] lines; distribution:
    // the [distribution] lines.
    void station(char letter, const std::string& extra, const std::string& distribution = "",
                 const std::string& home_set = "") {
        // Logs in and ends at once: the home-BBS side reads the system ID
        // and the prompt itself.
        std::string script =
            "PORT A\r\n\tLINECTRL 0\r\n\tWAIT 1\r\n\tLINECTRL 11\r\n:CALL\r\n\tRXT 1\r\n"
            "\tIF \"Callsign :\" LOGIN\r\n\tIFN DSR FAIL\r\n\tGOTO CALL\r\n:LOGIN\r\n"
            "\tTX \"QQ0AAA\"\r\n:PASS\r\n\tRXT 1\r\n\tIF \"Password :\" PASSWORD\r\n"
            "\tIFN DSR FAIL\r\n\tGOTO PASS\r\n:PASSWORD\r\n\tBBSTYPE FBB\r\n"
            "\tTX \"PASSAAA\"\r\n\tEND SUCCESS QQ2BBS HOME\r\n:FAIL\r\n\tLINECTRL 0\r\n"
            "\tPRINT \"login failed\"\r\n\tEND FAIL\r\n";
        std::string cfg =
            "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
            "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n[header]\r\n[download]\r\n"
            "[upload]\r\n[mailbox]\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n" +
            std::string(extra.find("@ZABU-PROTOCOL-VERSION=") == std::string::npos
                            ? "@ZABU-PROTOCOL-VERSION=900\r\n"
                            : "") +
            extra +
            "[tnc]\r\n[log]\r\n[friend]\r\n[system]\r\n"
            "[select-message]\r\nO * * * *\r\n"
            "[forward-identification]\r\nQQ2BBS HOME " +
            home_set +
            "\r\n"
            "[distribution]\r\n" +
            distribution + "[distribution-swap]\r\n[access]\r\nHOME\r\n" + std::string(24, letter) +
            "\r\nhome\r\n[atl-home]\r\n" + script +
            "[port-a]\r\n@TNC=SERIALFBB\r\n@DEVICE=tcp:127.0.0.1:" + std::to_string(bbs.port()) +
            "\r\n" + port_extra;
        dir.write("ZABU.CFG", cfg);
    }

    // Records 1..n written at the station, each waiting for HOME.
    void waiting_write(const std::vector<Waiting>& waiting) {
        std::vector<testing::Waiting> records;
        for (const Waiting& w : waiting) records.push_back({'B', w.to, "JPN", w.bid, w.subject});
        testing::index_write(dir, "", records, "QQ0AAA", "HOME",
                             static_cast<std::uint32_t>(started_));
        // The environment's next number follows the records.
    }

    int run() { return testing::zabu_run(dir, 180); }

    std::vector<IndexRecord> records() const { return testing::index_records(dir); }
    std::map<std::string, IndexRecord> by_subject() const {
        std::map<std::string, IndexRecord> m;
        for (const auto& r : records()) m[field_get(r.subject)] = r;
        return m;
    }
    std::string body(const IndexRecord& r) const {
        return dir.read("MAIL/" + std::to_string(r.message_number));
    }
    static std::uint8_t slot(const IndexRecord& r, const char* id) {
        return testing::slot_state(r, id);
    }
    // The BBS's list of everything, as its sysop sees it.
    std::string bbs_list() { return bbs_session(bbs.port(), "QQ2SYS", "PASSSYS", {"L 1-999"}); }
    std::string explain() {
        return dir.read("out.txt") + "\n--- ZABU.LOG\n" +
               (dir.exists("ZABU.LOG") ? dir.read("ZABU.LOG") : "");
    }
    bool dated_in_run(const IndexRecord& r) const {
        auto now = std::time(nullptr);
        return r.post_date + 120 >= started_ && r.post_date <= now + 120;
    }

    // Both forwarding styles end the same: ours forwarded on both sides (the
    // known one refused and not stored there), the five the BBS queued for
    // us received from HOME and marked forwarded in its list.
    void forwarded_both_ways() {
        auto recs = records();
        ASSERT_EQ(recs.size(), 7u) << explain();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(field_get(recs[i].subject));
            EXPECT_EQ(recs[i].status, store::kStatusForwarded);
            EXPECT_TRUE(slot(recs[i], "HOME") & store::kSlotForwarded);
        }
        struct Want {
            const char* subject;
            char type;
            const char *to, *bid, *body;
        };
        const Want want[] = {
            {"Test bulletin one", 'B', "ALL", "QQ1ABC01.001",
             "Hello all, this is bulletin one.\r\nSecond line.\r\n"},
            {"Test bulletin two", 'B', "ALL", "QQ1ABC01.002", "Bulletin two body.\r\n"},
            {"Personal to you", 'P', "QQ0AAA", "103_QQ2BBS",
             "Hi Alice, private message.\r\n73 de QQ1ABC\r\n"},
            {"Sysop bulletin", 'B', "ALL", "QQ2SYS01.001", "Bulletin from the sysop.\r\n"},
            {"Personal routed to your PMS", 'P', "QQ0AAA", "105_QQ2BBS",
             "Hi Alice at your own mailbox.\r\n"},
        };
        auto m = by_subject();
        for (const auto& w : want) {
            SCOPED_TRACE(w.subject);
            ASSERT_TRUE(m.count(w.subject)) << explain();
            const IndexRecord& r = m[w.subject];
            EXPECT_EQ(r.type, w.type);
            EXPECT_EQ(field_get(r.to), w.to);
            EXPECT_EQ(field_get(r.bid), w.bid);
            EXPECT_EQ(field_get(r.from_bbs), "QQ2BBS");
            EXPECT_TRUE(dated_in_run(r)) << r.post_date << " " << started_;
            EXPECT_TRUE(slot(r, "HOME") & store::kSlotReceivedFrom);
            EXPECT_EQ(r.status & store::kStatusWaiting, 0);
            EXPECT_NE(body(r).find(w.body), std::string::npos) << body(r);
        }
        std::string list = bbs_list();
        std::string ours = list_line(list, 106);
        // FBB lists the day it took the message in, on its own (our) local clock.
        EXPECT_TRUE(ours.find(" QQ0AAA " + month_day(started_) + "/") != std::string::npos ||
                    ours.find(" QQ0AAA " + month_day(std::time(nullptr)) + "/") !=
                        std::string::npos)
            << list;
        EXPECT_TRUE(ours.ends_with(" Station bulletin")) << list;
        EXPECT_EQ(list_line(list, 107), "") << list;
        EXPECT_EQ(list.find("Known there already"), std::string::npos) << list;
        for (int n = 101; n <= 105; ++n)
            EXPECT_EQ(list_line(list, n).substr(8, 1), "F") << n << "\n" << list;
    }
    // Lines of ZABU.LOG that hold text.
    std::size_t log_count(const std::string& text) const {
        std::string log = dir.read("ZABU.LOG");
        std::size_t n = 0;
        for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
        return n;
    }

    // The text of the message the BBS stored under number n, or "".
    std::string bbs_message(int n) const {
        const std::string name = string_printf("m_%06d.mes", n);
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("bbs"), ec))
            if (e.path().filename() == name) return dir.read(e.path().string());
        return "";
    }
    // The home access sending a message of our own up before its list, the
    // port's set named by charset; the text of the message the BBS got.
    std::string sent_up(const std::string& charset) {
        if (!charset.empty()) port_extra = "@CHARSET=" + charset + "\r\n";
        station('B', "@ZABU-PROTOCOL-VERSION=800\r\n");
        const std::string subject = sj("日本語の件名");
        waiting_write({{"ALL", "QQ0AAA01.301", subject.c_str()}});
        EXPECT_EQ(run(), 0) << explain();
        EXPECT_EQ(records()[0].status, store::kStatusForwarded) << explain();
        return bbs_message(106);
    }

    std::string port_extra;  // more lines of [port-a]
    testing::TempDir dir;
    e2e::FbbDaemon bbs;
    std::time_t started_ = 0;
};

// The station's user pages every three lines ("OP 3"): the list and every
// message come in pages, each waiting for a line end.
TEST_F(LinFbb, HomeAccessListsDownloadsAndKillsThePersonalMail) {
    std::string paged = bbs_session(bbs.port(), "QQ0AAA", "PASSAAA", {"OP 3"});
    ASSERT_NE(paged.find("lines per page"), std::string::npos) << paged;
    station('B', "@KILL-AFTER-DL-MYMAIL=ON\r\n");
    ASSERT_EQ(run(), 0) << explain();
    EXPECT_GE(log_count("ENTER = continue, A = Abort, R/V # = Read message # ->"), 2u) << explain();
    EXPECT_GE(log_count("ENTER = continue, A = Abort, N = Next, C = remove paging -->"), 5u)
        << explain();
    auto m = by_subject();
    ASSERT_EQ(m.size(), 5u) << explain();
    struct Want {
        const char* subject;
        char type;
        const char *to, *to_bbs, *from, *bid;
        int number;
        const char* body;
    };
    const Want want[] = {
        {"Test bulletin one", 'B', "ALL", "JPN", "QQ1ABC", "QQ1ABC01.001", 101,
         "Hello all, this is bulletin one.\r\nSecond line.\r\n"},
        {"Test bulletin two", 'B', "ALL", "JPN", "QQ1ABC", "QQ1ABC01.002", 102,
         "Bulletin two body.\r\n"},
        {"Personal to you", 'P', "QQ0AAA", "QQ0AAA", "QQ1ABC", "103_QQ2BBS", 103,
         "Hi Alice, private message.\r\n73 de QQ1ABC\r\n"},
        {"Sysop bulletin", 'B', "ALL", "JPN", "QQ2SYS", "QQ2SYS01.001", 104,
         "Bulletin from the sysop.\r\n"},
        {"Personal routed to your PMS", 'P', "QQ0AAA", "QQ0AAA", "QQ1ABC", "105_QQ2BBS", 105,
         "Hi Alice at your own mailbox.\r\n"},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.subject);
        ASSERT_TRUE(m.count(w.subject));
        const IndexRecord& r = m[w.subject];
        EXPECT_EQ(r.type, w.type);
        EXPECT_EQ(field_get(r.to), w.to);
        EXPECT_EQ(field_get(r.to_bbs), w.to_bbs);
        EXPECT_EQ(field_get(r.from), w.from);
        EXPECT_EQ(field_get(r.from_bbs), "QQ2BBS");
        EXPECT_EQ(field_get(r.bid), w.bid);
        EXPECT_EQ(r.origin_number, w.number);
        EXPECT_TRUE(dated_in_run(r)) << r.post_date << " " << started_;
        EXPECT_EQ(body(r), w.body);
        EXPECT_EQ(field_get(r.slots[0].station), "HOME");
        EXPECT_EQ(r.slots[0].state, store::kSlotReceivedFrom);
    }
    std::string log = dir.read("ZABU.LOG");
    // The log-in password went to the BBS only: the log and the console
    // show stars.
    EXPECT_EQ(log.find("PASSAAA"), std::string::npos) << log;
    EXPECT_NE(log.find("********"), std::string::npos) << log;
    EXPECT_EQ(dir.read("out.txt").find("PASSAAA"), std::string::npos);
    EXPECT_NE(log.find("K 103"), std::string::npos) << log;
    EXPECT_NE(log.find("K 105"), std::string::npos) << log;
    // The personal mail is gone from the BBS, the bulletins stay.
    std::string list = bbs_list();
    for (int n : {101, 102, 104}) EXPECT_NE(list_line(list, n), "") << n << "\n" << list;
    for (int n : {103, 105}) EXPECT_EQ(list_line(list, n).substr(8, 1), "K") << n << "\n" << list;
}

// Bulletins in UTF-8 and Latin-1 put into the BBS through its import file;
// a home access with each setting stores every body byte for byte with the
// set it decided, and indexes the subject in Shift-JIS; with SJIS nothing is
// converted, as before.
TEST_F(LinFbb, HomeAccessStoresMailInTheHomeBbsSet) {
    struct Mail {
        const char* bid;
        std::string subject, body;
    };
    const Mail mails[] = {
        {"QQ1ABC01.101", "晴れの日の移動運用", "福岡市から430MHzで運用します。〜①\r\n"},
        {"DL1ABC01.102", "Grüße aus München", "Schöne Grüße, 73 de DL1ABC\r\n"},
        {"F6ABC01.103",
         "R\xE9union \xE0 l'\xE9"
         "cole",
         "Tr\xE8s cordialement, F6ABC\r\n"},
    };
    std::string import;
    for (const Mail& m : mails)
        import += std::string("SB ALL @ JPN < QQ1ABC $") + m.bid + "\n" + m.subject + "\n" +
                  m.body.substr(0, m.body.size() - 2) + "\n/EX\n";
    const std::filesystem::path in = dir.path() / "bbs" / "fbb" / "data" / "mail" / "mail.in";
    dir.write("mail.in.new", import);
    std::filesystem::rename(dir.path() / "mail.in.new", in);
    // The BBS reads its import file about once a minute.
    for (int i = 0; i < 150 && std::filesystem::exists(in); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_FALSE(std::filesystem::exists(in)) << "the BBS did not import the mail";
    const std::string sj_jp = platform::utf8_to_sjis(mails[0].subject);
    struct Want {
        const char* set;
        std::string subjects[3];
        Charset stored[3];
    };
    const Want wants[] = {
        {"UTF-8",
         {sj_jp, "Grusse aus Munchen",
          "R\x81\xACunion \x81\xAC l'\x81\xAC"
          "cole"},
         {Charset::kUtf8, Charset::kUtf8, Charset::kUtf8}},
        {"LATIN-1",
         {"", "", "Reunion a l'ecole"},
         {Charset::kLatin1, Charset::kLatin1, Charset::kLatin1}},
        {"AUTO",
         {sj_jp, "Grusse aus Munchen", mails[2].subject},
         {Charset::kUtf8, Charset::kUtf8, Charset::kSjis}},
        {"",
         {mails[0].subject, mails[1].subject, mails[2].subject},
         {Charset::kSjis, Charset::kSjis, Charset::kSjis}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.set);
        // A fresh station each time: it lists and downloads everything.
        for (const char* f : {"ZABU.IDX", "ZABU.ENV", "ZABU.BID", "ZABU.LOG", "out.txt"})
            std::filesystem::remove(dir.path() / f);
        std::filesystem::remove_all(dir.path() / "MAIL");
        std::filesystem::create_directory(dir.path() / "MAIL");
        station('B', "", "", w.set);
        ASSERT_EQ(run(), 0) << explain();
        std::map<std::string, IndexRecord> by_bid;
        for (const auto& r : records()) by_bid[field_get(r.bid)] = r;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(mails[i].bid);
            ASSERT_TRUE(by_bid.count(mails[i].bid)) << explain();
            const IndexRecord& r = by_bid[mails[i].bid];
            EXPECT_EQ(body(r), mails[i].body);
            EXPECT_EQ(store::record_charset(r), w.stored[i]);
            if (!w.subjects[i].empty()) {
                EXPECT_EQ(field_get(r.subject), w.subjects[i]);
            }
        }
    }
}

// What the station wrote goes up in the batch protocol: one proposal taken,
// one refused as known; then the BBS hands over what it queued for us.
TEST_F(LinFbb, BatchForwardingBothWays) {
    station('F', "", "QQ0AAA * * *\r\n* * * * HOME\r\n");
    waiting_write({{"ALL", "QQ0AAA01.201", "Station bulletin"},
                   {"ALL", "QQ1ABC01.001", "Known there already"}});
    ASSERT_EQ(run(), 0) << explain();
    forwarded_both_ways();
    EXPECT_EQ(log_count("ZABU > QQ2BBS : FB B QQ0AAA JPN ALL QQ0AAA01.201 "), 1u) << explain();
    EXPECT_EQ(log_count("QQ2BBS > ZABU : FS +-\r"), 1u) << explain();
    EXPECT_EQ(log_count("ZABU > QQ2BBS : FS +++++\r"), 1u) << explain();
    EXPECT_EQ(log_count("ZABU > QQ2BBS : SB "), 0u);
}

// W0RLI style: S commands answered "OK " and "N - BID", then F> until the
// BBS has nothing left and closes the connection.
TEST_F(LinFbb, W0rliForwardingWithReverseForward) {
    station('F', "@FBB-PROTOCOL=OFF\r\n", "QQ0AAA * * *\r\n* * * * HOME\r\n");
    waiting_write({{"ALL", "QQ0AAA01.201", "Station bulletin"},
                   {"ALL", "QQ1ABC01.001", "Known there already"}});
    ASSERT_EQ(run(), 0) << explain();
    forwarded_both_ways();
    EXPECT_EQ(log_count("QQ2BBS > ZABU : OK \r"), 1u) << explain();
    EXPECT_EQ(log_count("QQ2BBS > ZABU : N - BID\r"), 1u) << explain();
    EXPECT_EQ(log_count("Request Reverse Forward[link to QQ2BBS(HOME)] (6) {FBB7}"), 1u)
        << explain();
    EXPECT_EQ(log_count("ZABU > QQ2BBS : FB "), 0u);
}

// Our own Shift-JIS message goes up to a home BBS set to UTF-8 in UTF-8:
// the BBS stores its subject and text as UTF-8 bytes.
TEST_F(LinFbb, OwnMessageGoesUpInTheHomeBbssSet) {
    const std::string got = sent_up("UTF-8");
    EXPECT_NE(got.find("text of 日本語の件名\r\nsecond line\r\n"), std::string::npos) << got;
    EXPECT_NE(bbs_list().find("日本語の件名"), std::string::npos);
}

// With the default set the same message goes up as the Shift-JIS it is.
TEST_F(LinFbb, OwnMessageGoesUpAsShiftJisByDefault) {
    const std::string got = sent_up("");
    EXPECT_NE(got.find(sj("text of 日本語の件名\r\nsecond line\r\n")), std::string::npos) << got;
    EXPECT_EQ(got.find("日本語"), std::string::npos) << got;
}

// In the batch protocol to a UTF-8 BBS the proposal states the size of the
// UTF-8 body that follows, and the BBS stores that text.
TEST_F(LinFbb, BatchForwardingToAUtf8BbsProposesTheSizeSent) {
    port_extra = "@CHARSET=UTF-8\r\n";
    station('F', "", "QQ0AAA * * *\r\n* * * * HOME\r\n");
    const std::string subject = sj("日本語の件名");
    waiting_write({{"ALL", "QQ0AAA01.301", subject.c_str()}});
    ASSERT_EQ(run(), 0) << explain();
    const std::string text = "text of 日本語の件名\r\nsecond line\r\n";
    EXPECT_EQ(log_count("ZABU > QQ2BBS : FB B QQ0AAA JPN ALL QQ0AAA01.301 " +
                        std::to_string(text.size()) + "\r"),
              1u)
        << explain();
    EXPECT_EQ(records()[0].status, store::kStatusForwarded) << explain();
    EXPECT_NE(bbs_message(106).find(text), std::string::npos) << bbs_message(106);
}

}  // namespace
}  // namespace zabu
