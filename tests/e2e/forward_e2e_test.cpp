// Forwarding accesses of the station program (zabu -t) to partners played by
// the test peer on an exec: line: a W0RLI-style BBS taking S commands and
// answering F> with its own messages, and an F6FBB BBS speaking the batch
// dialogue. What waited in the index is written before the run; the index
// and the peer's transcript say what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "frame/testing/test_support.h"
#include "homebbs/testing/japan_time.h"
#include "store/index_record.h"
#include "store/text_field.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using store::field_get;
using store::field_set;
using store::IndexRecord;

using testing::Waiting;

struct PeerMsg {
    int number;
    const char* to;
    const char* subject;
    const char* bid;
};

class ForwardAccess : public ::testing::Test {
  protected:
    void station(const char* type, bool fbb, const std::vector<Waiting>& waiting,
                 const std::vector<PeerMsg>& peer, const std::vector<std::string>& known = {},
                 char letter = 'F', int protocol_version = 900) {
        std::string s =
            "{\"mycall\": \"QQ0AAA\", \"tnc\": {\"banner\": false, \"connect_delay\": 0.1},"
            "\"bbs\": [{\"call\": \"QQ2BBS\", \"type\": \"" +
            std::string(type) + "\", \"fbb\": " + (fbb ? "true" : "false") +
            ", \"fbb_quits\": " + (fbb_quits ? "true" : "false") + ", \"known_bids\": [";
        for (std::size_t i = 0; i < known.size(); ++i) s += (i ? ", \"" : "\"") + known[i] + "\"";
        s += "], \"messages\": [";
        for (std::size_t i = 0; i < peer.size(); ++i) {
            const PeerMsg& m = peer[i];
            s += (i ? ", " : "") + std::string("{\"number\": ") + std::to_string(m.number) +
                 ", \"type\": \"B\", \"to\": \"" + m.to +
                 "\", \"at\": \"JPN\", \"from\": " + "\"QQ1ABC\", \"subject\": \"" + m.subject +
                 "\", \"body\": \"line a\\nline b\"" + ", \"bid\": \"" + m.bid +
                 "\", \"forward\": true}";
        }
        s += "]}]}";
        dir.write("S.json", s);
        std::filesystem::create_directory(dir.path() / "MAIL");
        std::string peer_cmd = testing::peer_command(
            "--tnc --scenario S.json --transcript peer.jsonl --exit-after 120");
        std::string script = testing::tnc_connect_script("QQ2BBS");
        std::string cfg =
            "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
            "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n[header]\r\n[download]\r\n"
            "[upload]\r\n[mailbox]\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n"
            "@ZABU-PROTOCOL-VERSION=" +
            std::to_string(protocol_version) +
            "\r\n[tnc]\r\n[log]\r\n[friend]\r\n[system]\r\n"
            "@ENTRYCMD-LOGFILE=ENTRYCMD.LOG\r\n" +
            system_keys + "[select-message]\r\n" + select_rules +
            "[forward-identification]\r\nQQ2BBS HOME\r\n"
            "[distribution]\r\nQQ0AAA * * *\r\n* * * * HOME\r\n"
            "[distribution-swap]\r\n[access]\r\nHOME\r\n" +
            std::string(24, letter) + "\r\nhome\r\n[atl-home]\r\n" + script +
            "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" + peer_cmd + "\r\n" + more_sections;
        dir.write("ZABU.CFG", cfg);
        index_write(waiting);
    }

    void index_write(const std::vector<Waiting>& waiting) {
        testing::index_write(dir, "", waiting, "QQ0AAA", "HOME", 852508800);
    }

    int run() { return testing::zabu_run(dir, 90); }

    std::vector<IndexRecord> records() const { return testing::index_records(dir); }
    static std::uint8_t slot(const IndexRecord& r, const char* id) {
        return testing::slot_state(r, id);
    }
    std::string transcript() const { return dir.read("peer.jsonl"); }
    // Transcript lines of one kind.
    std::vector<std::string> events(const std::string& kind) const {
        std::vector<std::string> out;
        std::istringstream in(transcript());
        for (std::string l; std::getline(in, l);)
            if (l.find("\"kind\": \"" + kind + "\"") != std::string::npos) out.push_back(l);
        return out;
    }
    std::string explain() const { return dir.read("out.txt") + "\n" + transcript(); }

    // Set before station(): keys for [system], sections after the rest, the
    // [select-message] lines, and whether the peer quits at an empty turn.
    std::string system_keys, more_sections, select_rules = "O * * * *\r\n";
    bool fbb_quits = true;
    testing::TempDir dir;
};

TEST_F(ForwardAccess, W0rliPartnerTakesOursAndReverseForwardBringsItsOwn) {
    station("W0RLI", false,
            {{'P', "QQ1ABC", "QQ2BBS", "", "personal"},
             {'B', "ALL", "JPN", "QQ0AAA00.002", "known there"},
             {'B', "ALL", "JPN", "QQ0AAA00.003", "plus", true}},
            {{301, "ALL", "reverse one", "QQ1ABC01.301"},
             {302, "QQ0AAA", "reverse two", "QQ1ABC01.302"}},
            {"QQ0AAA00.002"});
    ASSERT_EQ(run(), 0) << explain();
    auto recs = records();
    ASSERT_EQ(recs.size(), 5u) << explain();
    // OK and NO both end as forwarded; the '+' partner ends forwarding to all
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recs[i].status, store::kStatusForwarded) << i << explain();
    EXPECT_EQ(slot(recs[2], "QQ3CCC"), store::kSlotForwarded);
    auto answers = events("forward_answer");
    auto entries = events("entry_command");
    ASSERT_EQ(entries.size(), 3u) << explain();
    // to a W0RLI BBS our own callsign is not named as sender
    EXPECT_NE(entries[0].find("\"SP QQ1ABC @ QQ2BBS\""), std::string::npos) << entries[0];
    EXPECT_NE(entries[1].find("$QQ0AAA00.002"), std::string::npos);
    // the partner stored the two it accepted, with their subjects
    auto stored = events("message");
    ASSERT_EQ(stored.size(), 2u) << explain();
    EXPECT_NE(stored[0].find("\"personal\""), std::string::npos) << stored[0];
    EXPECT_NE(stored[1].find("\"plus\""), std::string::npos) << stored[1];
    // two messages came back by reverse forward, from HOME and not pending for it
    EXPECT_EQ(field_get(recs[3].subject), "reverse one");
    EXPECT_EQ(field_get(recs[4].subject), "reverse two");
    EXPECT_EQ(field_get(recs[3].bid), "QQ1ABC01.301");
    EXPECT_EQ(slot(recs[3], "HOME") & store::kSlotReceivedFrom, store::kSlotReceivedFrom);
    EXPECT_EQ(recs[3].status & store::kStatusWaiting, 0);
    EXPECT_EQ(recs[4].type, 'B');
    EXPECT_EQ(answers.size(), 2u) << explain();
    // every received entry command is in the log
    std::string log = dir.read("ENTRYCMD.LOG");
    EXPECT_NE(log.find(" SB ALL @ JPN < QQ1ABC $QQ1ABC01.301\r\n"), std::string::npos) << log;
    EXPECT_EQ(testing::store_faults(dir), "");
}

TEST_F(ForwardAccess, FbbPartnerGetsSevenInBlocksOfFiveAndTwo) {
    std::vector<Waiting> seven;
    const char* bids[] = {"QQ0AAA00.001", "QQ0AAA00.002", "QQ0AAA00.003", "QQ0AAA00.004",
                          "QQ0AAA00.005", "QQ0AAA00.006", "QQ0AAA00.007"};
    for (const char* b : bids) seven.push_back({'B', "ALL", "JPN", b, "batch"});
    station("F6FBB", true, seven, {{401, "ALL", "from the batch partner", "QQ1ABC01.401"}},
            {"QQ0AAA00.002"});
    ASSERT_EQ(run(), 0) << explain();
    // the partner's answers to our blocks: the known ID is answered '-'
    std::string t = transcript();
    auto first = t.find("FS +-+++\\r");
    ASSERT_NE(first, std::string::npos) << explain();
    EXPECT_NE(t.find("FS ++\\r", first), std::string::npos) << explain();
    // our answer to its block
    auto ours = events("fbb_status");
    ASSERT_EQ(ours.size(), 1u) << explain();
    EXPECT_NE(ours[0].find("\"FS +\""), std::string::npos) << ours[0];
    // six of ours were stored there; its own one went to us
    auto stored = events("message");
    EXPECT_EQ(stored.size(), 6u) << explain();
    for (const auto& m : stored) EXPECT_EQ(m.find("QQ0AAA00.002"), std::string::npos) << m;
    EXPECT_EQ(events("forwarded").size(), 1u) << explain();
    auto recs = records();
    ASSERT_EQ(recs.size(), 8u) << explain();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(recs[i].status, store::kStatusForwarded) << i;
    EXPECT_EQ(field_get(recs[7].subject), "from the batch partner");
    EXPECT_EQ(field_get(recs[7].bid), "QQ1ABC01.401");
    EXPECT_EQ(testing::store_faults(dir), "");
}

TEST_F(ForwardAccess, SessionLeavesItsQsoLinePlaysTheMelodyAndReportsABadRuleOnce) {
    system_keys = "@HAMLOG=ON\r\n@SPEAK=ON\r\n@SPEAK-CMD=cat $ >> SPOKEN.TXT\r\n";
    more_sections = "[sound]\r\n@MAIL-FROM-QQ1ABC\r\n!mail from abc\r\n";
    select_rules = "Q * * * *\r\nO * * * *\r\n";
    station("W0RLI", false, {{'P', "QQ1ABC", "QQ2BBS", "", "personal"}},
            {{301, "ALL", "reverse one", "QQ1ABC01.301"}}, {}, 'H');
    ASSERT_EQ(run(), 0) << explain();
    ASSERT_EQ(records().size(), 2u) << explain();
    // one line for the one link, naming the partner and the forwarding
    std::string qso = dir.read("HAMLOG.K3");
    EXPECT_EQ(testing::count_of(qso, "\n"), 1u) << qso;
    EXPECT_EQ(qso.rfind("\"QQ2BBS\",", 0), 0u) << qso;
    EXPECT_NE(qso.find("\"ZABU (FWD)\""), std::string::npos) << qso;
    // the message from QQ1ABC played its entry; ours to QQ1ABC plays nothing
    EXPECT_EQ(dir.read("SPOKEN.TXT"), "mail from abc\n") << explain();
    // both the download's selection and the receive choice use the rules
    EXPECT_EQ(testing::count_of(dir.read("STARTUP.LOG"), "[select-message]section"), 1u)
        << dir.read("STARTUP.LOG");
}

TEST_F(ForwardAccess, FbbBothSidesEmptyEndQuietly) {
    station("F6FBB", true, {{'B', "ALL", "JPN", "QQ0AAA00.001", "known", false}}, {},
            {"QQ0AAA00.001"});
    ASSERT_EQ(run(), 0) << explain();
    // ours is answered '-' (marked at the partner's next turn); then neither
    // side has anything: the partner says FF and we quit
    std::string t = transcript();
    auto fs = t.find("FS -\\r");
    ASSERT_NE(fs, std::string::npos) << explain();
    auto their_ff = t.find("\"data\": \"FF\\r", fs);
    ASSERT_NE(their_ff, std::string::npos) << explain();
    EXPECT_NE(t.find("\"line\": \"FQ\"", their_ff), std::string::npos) << explain();
    EXPECT_EQ(records()[0].status, store::kStatusForwarded);
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(ForwardAccess, FbbNothingOnEitherSideEndsWithOneQuit) {
    // LinFBB quits at our FF; a partner that answers FF with FF gets our FQ
    for (bool quits : {true, false}) {
        SCOPED_TRACE(quits);
        fbb_quits = quits;
        station("F6FBB", true, {}, {}, {}, 'H');
        std::filesystem::remove(dir.path() / "peer.jsonl");
        ASSERT_EQ(run(), 0) << explain();
        std::string t = transcript();
        auto ours = t.find("\"line\": \"FF\"");
        ASSERT_NE(ours, std::string::npos) << explain();
        if (quits) {
            EXPECT_NE(t.find("\"data\": \"FQ\\r", ours), std::string::npos) << explain();
            EXPECT_EQ(t.find("\"line\": \"FQ\""), std::string::npos) << explain();
        } else {
            auto theirs = t.find("\"data\": \"FF\\r", ours);
            ASSERT_NE(theirs, std::string::npos) << explain();
            EXPECT_NE(t.find("\"line\": \"FQ\"", theirs), std::string::npos) << explain();
        }
        EXPECT_TRUE(records().empty());
    }
}

TEST_F(ForwardAccess, OldProtocolHomeSessionSendsUpBeforeTheList) {
    station("W0RLI", false, {{'P', "QQ1ABC", "QQ2BBS", "", "up first"}}, {}, {}, 'B', 800);
    ASSERT_EQ(run(), 0) << explain();
    std::string t = transcript();
    auto offered = t.find("\"kind\": \"entry_command\"");
    auto listed =
        t.find("\"bbs_command\", \"bbs\": \"QQ2BBS\", \"user\": \"QQ0AAA\", \"line\": \"L");
    ASSERT_NE(offered, std::string::npos) << explain();
    ASSERT_NE(listed, std::string::npos) << explain();
    EXPECT_LT(offered, listed);
    EXPECT_EQ(records()[0].status, store::kStatusForwarded);
    // the home session never asks for reverse forward
    EXPECT_EQ(t.find("\"line\": \"F>\""), std::string::npos);
}

// A Z hour forwards through the files in @FILE-FWD-DIR, written the DOS way
// as the set-up writes it: what waits goes into FWD/HOME.OUT (its route line
// one line, then the body) and only then counts as forwarded; FWD/HOME.INP is
// read message by message, a blank line between two of them passed over.
TEST_F(ForwardAccess, FileForwardingThroughADosStyleDirectory) {
    system_keys = "@FILE-FWD-DIR=FWD\\\r\n";
    station("W0RLI", false, {{'B', "ALL", "JPN", "QQ0AAA01.301", "Into the file"}}, {}, {}, 'Z');
    std::filesystem::create_directory(dir.path() / "FWD");
    dir.write("FWD/HOME.INP",
              "SB ALL @ JPN < QQ5XYZ $QQ5XYZ01.001\r\nFirst from file\r\n"
              "R:270104/0700Z @:QQ5XYZ.#12.JNET1.JPN.AS #:11\r\nbody one\r\n/EX\r\n"
              "\r\n"
              "SB ALL @ JPN < QQ5XYZ $QQ5XYZ01.002\r\nSecond from file\r\nbody two\r\n/EX\r\n");
    ASSERT_EQ(run(), 0) << explain();

    std::string out = dir.exists("FWD/HOME.OUT") ? dir.read("FWD/HOME.OUT") : "";
    std::size_t route = out.find("\r\nR:");
    ASSERT_NE(route, std::string::npos) << out << explain();
    EXPECT_EQ(out.rfind("SB ALL @ JPN < QQ0AAA $QQ0AAA01.301\r\nInto the file\r\nR:", 0), 0u)
        << out;
    std::size_t end = out.find("\r\n", route + 2);
    EXPECT_EQ(out.substr(end), "\r\ntext of Into the file\r\nsecond line\r\n/EX\r\n") << out;
    EXPECT_EQ(out.find('\n', route + 2), end + 1) << out;  // no bare line feed
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find('\\'), std::string::npos) << e.path();
    EXPECT_FALSE(dir.exists("FWD/HOME.INP"));

    auto recs = records();
    ASSERT_EQ(recs.size(), 3u) << explain();
    EXPECT_EQ(recs[0].status, store::kStatusForwarded);
    EXPECT_EQ(field_get(recs[1].subject), "First from file");
    EXPECT_EQ(field_get(recs[2].subject), "Second from file");
    EXPECT_EQ(recs[1].origin_number, 11);
}

TEST_F(ForwardAccess, MissingDistributionSectionStopsTheStart) {
    station("W0RLI", false, {{'B', "ALL", "JPN", "", "never sent"}}, {});
    std::string cfg = dir.read("ZABU.CFG");
    auto at = cfg.find("[distribution]\r\n");
    ASSERT_NE(at, std::string::npos);
    cfg.erase(at, cfg.find("[distribution-swap]") - at);
    dir.write("ZABU.CFG", cfg);
    EXPECT_EQ(run(), 65) << explain();
    EXPECT_EQ(records()[0].status, store::kStatusWaiting);
}

// Two program instances, each with its own directory and TNC on the shared
// channel: QQ0AAA's timer run calls QQ5BBB, whose standby run hands the
// connect to its mailbox; each has a message waiting for the other.
class ForwardPair : public ::testing::Test {
  protected:
    struct Instance {
        std::string at;  // "A/" or "B/"
        testing::Child zabu;
    };

    static std::string cfg(const std::string& mycall, const std::string& partner,
                           const std::string& partner_id, const std::string& channel, bool fbb,
                           const std::string& access) {
        std::string peer =
            testing::peer_command("--tnc --mycall " + mycall + " --channel " + channel +
                                  " --transcript peer.jsonl --exit-after 120");
        return "[personal]\r\n@MYCALL=" + mycall +
               "\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n"
               "[folder]\r\n@EXPIRE=OFF\r\n[header]\r\n[download]\r\n[upload]\r\n[mailbox]\r\n"
               "@FBB-PROTOCOL=" +
               (fbb ? "ON" : "OFF") +
               "\r\n@SECURITY=OFF\r\n[forward]\r\n[homebbs]\r\n@HOMEBBS=" + partner +
               "\r\n[tnc]\r\n[log]\r\n@LOG-MODE=65535\r\n[friend]\r\n[system]\r\n" +
               "@SCREEN-SAVER-INTERVAL=0\r\n@ENTRYCMD-LOGFILE=ENTRYCMD.LOG\r\n"
               "[select-message]\r\nO * * * *\r\n[forward-identification]\r\n" +
               partner + " " + partner_id + "\r\n[distribution]\r\n" + mycall +
               " * * *\r\n* * * * " + partner_id + "\r\n[distribution-swap]\r\n" + access +
               "[port-a]\r\n@TNC=TNC2\r\n" + "@DCD=1\r\n@DEVICE=exec:" + peer + "\r\n";
    }

    void set_up(bool fbb) {
        std::string channel = (dir.path() / "chan.sock").string();
        std::string script = testing::tnc_connect_script("QQ5BBB", "BBB");
        std::filesystem::create_directories(dir.path() / "A" / "MAIL");
        std::filesystem::create_directories(dir.path() / "B" / "MAIL");
        dir.write("A/ZABU.CFG", cfg("QQ0AAA", "QQ5BBB", "BBB", channel, fbb,
                                    "[access]\r\nBBB\r\n" + std::string(24, 'H') +
                                        "\r\nbbb\r\n[atl-bbb]\r\n" + script));
        dir.write("B/ZABU.CFG", cfg("QQ5BBB", "QQ0AAA", "AAA", channel, fbb, "[access]\r\n"));
        testing::index_write(dir, "A/",
                             {{'P', "QQ5BBB", "QQ5BBB", "QQ0AAA00.001", "from a"},
                              {'B', "ALL", "JPN", "QQ0AAA00.002", "bulletin from a"}},
                             "QQ0AAA", "BBB", 852508800);
        testing::index_write(dir, "B/", {{'P', "QQ0AAA", "QQ0AAA", "QQ5BBB00.001", "from b"}},
                             "QQ5BBB", "AAA", 852508800);
    }

    void start(Instance& in, const char* mode) {
        in.zabu.reset(testing::zabu_start(dir, mode, in.at));
    }
    std::string explain() const {
        return "--- caller\n" + dir.read("A/out.txt") + dir.read("A/ZABU.LOG") + "\n--- called\n" +
               dir.read("B/out.txt") + dir.read("B/ZABU.LOG");
    }
    // Both ran: QQ0AAA's two went to QQ5BBB and QQ5BBB's one came back.
    void exchange() {
        start(called, "-a");
        ASSERT_TRUE(testing::standby_wait(dir, "B/")) << explain();
        start(caller, "-t");
        ASSERT_EQ(caller.zabu.finish(90), 0) << explain();
        std::vector<IndexRecord> b;
        testing::wait_until([&] { return (b = testing::index_records(dir, "B/")).size() >= 3; },
                            10);
        auto a = testing::index_records(dir, "A/");
        ASSERT_EQ(a.size(), 3u) << explain();
        ASSERT_EQ(b.size(), 3u) << explain();
        EXPECT_EQ(a[0].status, store::kStatusForwarded) << explain();
        EXPECT_EQ(a[1].status, store::kStatusForwarded) << explain();
        EXPECT_EQ(field_get(a[2].subject), "from b");
        EXPECT_EQ(field_get(a[2].bid), "QQ5BBB00.001");
        EXPECT_EQ(field_get(a[2].from), "QQ5BBB");
        EXPECT_EQ(field_get(b[1].subject), "from a");
        EXPECT_EQ(field_get(b[2].subject), "bulletin from a");
        EXPECT_EQ(field_get(b[2].bid), "QQ0AAA00.002");
        // nothing that came in is waiting to go back where it came from
        EXPECT_EQ(testing::slot_state(b[2], "AAA") & store::kSlotReceivedFrom,
                  store::kSlotReceivedFrom)
            << explain();
        EXPECT_EQ(b[2].status & store::kStatusWaiting, 0) << explain();
        // the body came through
        EXPECT_NE(dir.read("B/MAIL/" + std::to_string(b[1].message_number)).find("text of from a"),
                  std::string::npos);
        // QQ5BBB's record was written before its link ended
        called.zabu.stop(10);
        EXPECT_EQ(testing::index_records(dir, "B/")[0].status, store::kStatusForwarded)
            << explain();
    }

    testing::TempDir dir;
    Instance caller{"A/", {}}, called{"B/", {}};
};

TEST_F(ForwardPair, EntryCommandsAndReverseForward) {
    set_up(false);
    exchange();
    std::string log = dir.read("B/ZABU.LOG");
    EXPECT_NE(log.find("QQ0AAA > ZABU : SP QQ5BBB @ QQ5BBB"), std::string::npos) << explain();
    EXPECT_NE(log.find("QQ0AAA > ZABU : F>"), std::string::npos) << explain();
    EXPECT_NE(dir.read("B/ENTRYCMD.LOG").find("$QQ0AAA00.002"), std::string::npos);
    EXPECT_NE(dir.read("A/ENTRYCMD.LOG").find("$QQ5BBB00.001"), std::string::npos);
}

TEST_F(ForwardPair, BatchDialogue) {
    set_up(true);
    exchange();
    std::string log = dir.read("B/ZABU.LOG");
    EXPECT_NE(log.find("QQ0AAA > ZABU : FB P QQ0AAA QQ5BBB QQ5BBB QQ0AAA00.001"), std::string::npos)
        << explain();
    EXPECT_EQ(log.find("QQ0AAA > ZABU : SP "), std::string::npos) << explain();
}

}  // namespace
}  // namespace zabu
