// The home-BBS session against a scripted BBS on a fake line: the steps of a
// session, what is sent at each, the prompt waits, the guards of an access
// run and the failure paths that drop the link.
#include "homebbs/home_bbs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/colors.h"
#include "common/text.h"
#include "frame/fatal.h"
#include "homebbs/bbs_table.h"
#include "homebbs/stand_ins.h"
#include "homebbs/testing/japan_time.h"
#include "homebbs/transfer_line.h"
#include "link/link_test_support.h"
#include "platform/fake/fake_file_system.h"
#include "store/testing/store_fixture.h"
#include "store/text_field.h"

namespace zabu::homebbs {
namespace {

using store::field_get;

constexpr std::int64_t k2010 = 852508800 + 11 * 3600 + 600;  // 1997-01-06 20:10 JST
constexpr std::int64_t k1010 = 852508800 + 1 * 3600 + 600;   // 10:10 JST

struct Script : ScriptRunner {
    std::function<ScriptResult()> on_run;
    int runs = 0;
    ScriptResult run(const std::string&) override {
        ++runs;
        return on_run ? on_run() : ScriptResult::kFailed;
    }
    int bbs_type() const override { return -1; }
};

struct View : AccessView {
    void window_open(std::string_view t) override { shown += "[" + std::string(t) + "]"; }
    void window_title(std::string_view t) override { shown += "[" + std::string(t) + "]"; }
    void window_text(int attr, std::string_view t) override {
        shown += t;
        attrs.push_back(attr);
    }
    void window_close() override {}
    void transfer_status(const TransferStatus& s) override {
        if (s.done) done.push_back(s);
    }
    void header_mark(char m) override { marks += m; }
    std::optional<std::string> forward_id_ask() override {
        ++asked;
        return typed;
    }
    std::string shown, marks;
    std::vector<int> attrs;
    std::vector<TransferStatus> done;
    std::optional<std::string> typed;
    int asked = 0;
};

struct Sounds : AccessSounds {
    void mail_sounds(std::string_view to, std::string_view from) override {
        played += "to:" + std::string(to) + " from:" + std::string(from) + ";";
    }
    void fanfare() override { played += "fanfare;"; }
    std::string played;
};

struct Status : StationStatus {
    void status_send(std::string_view code) override { sent.emplace_back(code); }
    std::vector<std::string> sent;
};

struct Handoff : DownloadHandoff {
    void qso_open(const std::string& station, const std::string&) override {
        calls += "qso " + station + ";";
    }
    void file_server(unsigned n) override { calls += "server " + std::to_string(n) + ";"; }
    void friend_update(const std::string&) override { calls += "friend;"; }
    std::string calls;
};

// A forwarding module's forwarding: what it was asked, with one answer.
struct Forwards : ForwardingProvider, Forwarding {
    Forwarding& forwarding_for(HomeBbs& h, ScriptRunner&) override {
        home = &h;
        return *this;
    }
    session::SessionResult send_up(const std::string& id) override {
        calls += "send_up " + id + ";";
        return result;
    }
    session::SessionResult forward_session(const std::string& id, const std::string& atl,
                                           char letter) override {
        calls += "session " + id + " " + atl + " " + letter + ";";
        return result;
    }
    session::SessionResult file_forward(const std::string& id) override {
        calls += "file " + id + ";";
        return result;
    }
    void distribute(store::IndexRecord& r) const override {
        calls += "distribute " + field_get(r.subject) + ";";
    }
    HomeBbs* home = nullptr;
    session::SessionResult result = session::SessionResult::kDone;
    mutable std::string calls;
};

struct Exchange : SecurityExchange {
    session::SessionResult exchange(const std::string& id) override {
        asked.push_back(id);
        if (passed) passed();
        return session::SessionResult::kDone;
    }
    std::vector<std::string> asked;
    std::function<void()> passed;  // what the peer sends once the check passed
};

const char* kGreeting = "[RLI-15.25-H$]\rWelcome, QQ0AAA.\rQQ0AAA de QQ2BBS 20:10>\r";
const char* kPrompt = "QQ0AAA de QQ2BBS 20:11>\r";

std::string message(int n, const char* to, const char* subject) {
    return string_printf(
        "Date: 06 Jan 97 11:%02d UTC\rMessage-ID: <%d@QQ2BBS>\rFrom: QQ1ABC@QQ2BBS\r"
        "To: %s@JPN\rBulletin-ID: <QQ1ABC01.%03d>\rSubject: %s\r\rbody of %d\rsecond line\r%s",
        n % 60, n, to, n % 1000, subject, n, kPrompt);
}

// The same answer ending in another prompt.
std::string prompt_swapped(std::string answer, const std::string& prompt) {
    const std::string old = kPrompt;
    answer.replace(answer.rfind(old), old.size(), prompt);
    return answer;
}

// Ends the "process" at a chosen store step: what the files hold then is
// what a kill leaves.
struct Killed {};
struct KillProbe : store::IoProbe {
    std::function<bool()> at;
    void step(const char*) override {
        if (at && at()) throw Killed{};
    }
};

class Session : public ::testing::Test {
  protected:
    Session() = default;
    // The store on the disk given.
    explicit Session(platform::FileSystem& disk) : fx{probe, disk} {}
    void SetUp() override {
        fx.cfg.temp_dir = fx.cfg.folder_dir;  // ZABU.LST: never the shared working directory
        fx.cfg.send_systemid = 0;
        fx.cfg.bbs_bye_cmd = 0;
        fx.cfg.zabu_protocol_version = 900;
        fx.cfg.path = fx.dir.file("ZABU.CFG");
        fx.dir.write("ZABU.CFG", "[personal]\r\n@MYCALL=QQ0AAA\r\n[access]\r\nHOME\r\n" +
                                     std::string(24, 'B') + "\r\nhome\r\n[end]\r\n");
        fx.open();
        rig.cfg = fx.cfg;
    }
    // A BBS of the given type on port A (SERIAL unless told otherwise).
    void bbs(const char* greeting = kGreeting, int tnc = link::kTncSerial) {
        rig.open({tnc, -2, -2});
        rig.clock.set_unix_time(now);
        script.on_run = [this, greeting] {
            rig.session.linked_station = "QQ2BBS";
            rig.tnc().feed(greeting);
            return ScriptResult::kLinked;
        };
        auto& replies = rig.tnc().replies;
        replies["L"] =
            "Msg#  TS   Size To     From   @BBS   Date/Time Subject\r"
            "1002  B$    120 ALL    QQ1ABC JPN    0106/2001 second bulletin\r"
            "1001  PN     90 QQ0AAA QQ1ABC QQ2BBS 0106/2000 for you\r" +
            std::string(kPrompt);
        replies["R 1002"] = message(1002, "ALL", "second bulletin");
        replies["RH 1001"] = message(1001, "QQ0AAA", "for you");
        replies["K 1001"] = "Msg 1001 killed\r" + std::string(kPrompt);
        replies["B"] = "73\r*** DISCONNECTED\r";
        home = std::make_unique<HomeBbs>(home_deps(), rules("P QQ0AAA * * *\r\nO * * * *\r\n"));
    }
    HomeDeps home_deps() {
        return HomeDeps{.cfg = fx.cfg,
                        .ports = *rig.ports,
                        .env = *fx.env,
                        .index = *fx.index,
                        .scripts = script,
                        .view = view,
                        .forwarding = *forwarding,
                        .security = *security,
                        .handoff = handoff,
                        .sounds = sounds,
                        .status = status};
    }
    std::vector<SelectionRule> rules(const std::string& text) {
        fx.dir.write("R.CFG", "[select-message]\r\n" + text + "[end]\r\n");
        config::Config c = fx.cfg;
        c.path = fx.dir.file("R.CFG");
        return selection_rules_load(c);
    }
    bool session(char letter, ListFilter filter = {}) {
        return home->access_session({"HOME", std::string(24, letter), "home"}, letter, filter);
    }
    bool sent(const std::string& cmd) const {
        const auto& c = rig.line[0]->commands;
        return std::find(c.begin(), c.end(), cmd) != c.end();
    }
    // A station with nothing but its configuration, as the first run finds it.
    void station_anew() {
        for (const auto& e : std::filesystem::directory_iterator(fx.dir.path()))
            if (e.path().filename() != "ZABU.CFG" && e.path().filename() != "R.CFG")
                std::filesystem::remove_all(e.path());
        fx.open();
    }
    // Runs a B access killed at the store step `at` after the list command;
    // false when the access ended before that step.
    bool session_killed_at(int at) {
        int steps = 0;
        probe.at = [&] { return sent("L") && ++steps == at; };
        bool killed = false;
        try {
            session('B');
        } catch (const Killed&) {
            killed = true;
        }
        probe.at = nullptr;
        return killed;
    }
    std::string notices() const {
        std::string all;
        for (const auto& n : fx.sink.notices) all += n.text + "|";
        return all;
    }

    KillProbe probe;
    zabu::testing::StoreFixture fx{probe};
    link::testing::PortsFixture rig;
    Script script;
    View view;
    Sounds sounds;
    Status status;
    Handoff handoff;
    // The program's modules, or the stand-ins of a program without them.
    NoForwarding no_forwarding;
    NoSecurityExchange no_security;
    ForwardingProvider* forwarding = &no_forwarding;
    SecurityExchange* security = &no_security;
    std::unique_ptr<HomeBbs> home;
    std::int64_t now = k2010;
};

// One whole session: the list since the last number, the personal message
// first with its read command and kill, the bulletin, the marks and
// counters, the melodies, and the bye.
TEST_F(Session, ListSelectDownloadAndBye) {
    bbs();
    ASSERT_TRUE(session('B'));
    const auto& c = rig.tnc().commands;
    ASSERT_GE(c.size(), 5u);
    std::vector<std::string> want{"L", "RH 1001", "K 1001", "R 1002", "B"};
    EXPECT_EQ(std::vector<std::string>(c.end() - 5, c.end()), want);
    ASSERT_EQ(fx.index->count(), 2u);
    ASSERT_EQ(fx.index->record_read(1), 0);
    EXPECT_EQ(field_get(fx.index->buffer().to), "QQ0AAA");
    EXPECT_EQ(field_get(fx.index->buffer().subject), "for you");
    ASSERT_EQ(fx.index->record_read(2), 0);
    EXPECT_EQ(field_get(fx.index->buffer().bid), "QQ1ABC01.002");
    EXPECT_EQ(fx.dir.read(fx.index->body_path(2).substr(fx.cfg.folder_dir.size())),
              "body of 1002\r\nsecond line\r\n");
    const auto& e = fx.env->block();
    EXPECT_EQ(e.homebbs_last_number, 1002u);
    EXPECT_EQ(e.homebbs_access, 1);
    EXPECT_EQ(e.download_message, 2);
    EXPECT_EQ(e.download_size, 2u * std::string("body of 1002\r\nsecond line\r\n").size());
    EXPECT_EQ(view.marks, "DMFTBS*DMFTBS*");
    EXPECT_EQ(sounds.played, "to:QQ0AAA from:QQ1ABC;to:ALL from:QQ1ABC;");
    // Each stored message goes to the file server; only the own one to the friends.
    EXPECT_EQ(handoff.calls, "qso QQ2BBS;server 1;friend;server 2;");
    ASSERT_EQ(view.done.size(), 2u);
    EXPECT_EQ(view.done[1].total_bytes, view.done[0].total_bytes + view.done[1].this_bytes);
    EXPECT_EQ(view.shown.find(sj("ホームBBSのタイプが不正です")), std::string::npos);
}

// Mail from a BBS in another set: the list line is matched and the subject
// stored in Shift-JIS, the body kept as it came with its set on the record
// (AUTO decided on the body); with SJIS everything is as it always was.
TEST_F(Session, MailInTheHomeBbsSetIsStoredAsItCameAndListedInShiftJis) {
    const std::string utf8_body = "Grüße aus München\r晴れ〜①\r";
    const std::string latin1_body = "caf\xE9 cr\xE8me\r";
    const std::string sjis_body = sj("晴れ〜①\r");
    // clang-format off
    struct Case {
        const char* set; std::string subject, body; std::string stored_subject; Charset stored;
    } cases[] = {
        {"", sj("晴れ"), sjis_body, sj("晴れ"), Charset::kSjis},
        {"SJIS", sj("晴れ"), sjis_body, sj("晴れ"), Charset::kSjis},
        {"UTF-8", "晴れ", utf8_body, sj("晴れ"), Charset::kUtf8},
        {"LATIN-1", "\xE0 caf\xE9", latin1_body, "a cafe", Charset::kLatin1},
        {"AUTO", "晴れ", utf8_body, sj("晴れ"), Charset::kUtf8},
        {"AUTO", sj("晴れ"), sjis_body, sj("晴れ"), Charset::kSjis},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + c.stored_subject);
        station_anew();
        fx.dir.write("ZABU.CFG",
                     "[personal]\r\n@MYCALL=QQ0AAA\r\n[forward-identification]\r\n"
                     "QQ2BBS HOME " +
                         std::string(c.set) + "\r\n[end]\r\n");
        bbs();
        rig.tnc().replies["L"] =
            "Msg#  TS   Size To     From   @BBS   Date/Time Subject\r"
            "1002  B$    120 ALL    QQ1ABC JPN    0106/2001 " +
            c.subject + "\r" + kPrompt;
        rig.tnc().replies["R 1002"] =
            "Date: 06 Jan 97 11:02 UTC\rMessage-ID: <1002@QQ2BBS>\rFrom: QQ1ABC@QQ2BBS\r"
            "To: ALL@JPN\rSubject: " +
            c.subject + "\r\r" + c.body + kPrompt;
        // Only a subject that reads as the pattern's characters is fetched.
        home = std::make_unique<HomeBbs>(
            home_deps(), rules("O * * * " + c.stored_subject.substr(0, 2) + "\r\n"));
        ASSERT_TRUE(session('B'));
        ASSERT_EQ(fx.index->count(), 1u);
        ASSERT_EQ(fx.index->record_read(1), 0);
        EXPECT_EQ(field_get(fx.index->buffer().subject), c.stored_subject);
        EXPECT_EQ(store::record_charset(fx.index->buffer()), c.stored);
        std::string body = c.body;
        for (std::size_t at = 0; (at = body.find('\r', at)) != std::string::npos; at += 2)
            body.insert(at + 1, "\n");
        EXPECT_EQ(fx.dir.read(fx.index->body_path(1).substr(fx.cfg.folder_dir.size())), body);
    }
}

// With forwarding beside the access, every downloaded message goes through
// its distribution before it is stored.
TEST_F(Session, DownloadedMessagesGoThroughTheDistribution) {
    struct Distributing : ForwardingProvider, Forwarding {
        Forwarding& forwarding_for(HomeBbs&, ScriptRunner&) override { return *this; }
        session::SessionResult send_up(const std::string&) override {
            return session::SessionResult::kFailed;
        }
        session::SessionResult forward_session(const std::string&, const std::string&,
                                               char) override {
            return session::SessionResult::kFailed;
        }
        session::SessionResult file_forward(const std::string&) override {
            return session::SessionResult::kFailed;
        }
        void distribute(store::IndexRecord& r) const override {
            subjects.push_back(field_get(r.subject));
            r.status |= store::kStatusWaiting;
        }
        mutable std::vector<std::string> subjects;
    } distributing;
    forwarding = &distributing;
    bbs();
    ASSERT_TRUE(session('B'));
    EXPECT_EQ(distributing.subjects, (std::vector<std::string>{"for you", "second bulletin"}));
    for (unsigned n : {1u, 2u}) {
        ASSERT_EQ(fx.index->record_read(n), 0);
        EXPECT_TRUE(fx.index->buffer().status & store::kStatusWaiting) << n;
    }
}

// A kill at any store step of a download, then the next access: every
// message stored once with its whole body, nothing left on the lists. The
// next read command goes out before a message is committed, so the kill
// points include commits made while the BBS already sends the next message.
TEST_F(Session, KilledAtAnyStoreStepEachMessageEndsStoredOnce) {
    fx.cfg.kill_after_dl_mymail = 0;  // no K: 1001's commit overlaps the read of 1002
    const std::string body_of = "\r\nsecond line\r\n";
    for (int at = 1;; ++at) {
        SCOPED_TRACE(at);
        station_anew();
        bbs();
        rig.tnc().replies["L 1003 1063"] = kPrompt;  // the next access: nothing new
        bool killed = session_killed_at(at);
        if (killed) {
            fx.open();
            bbs();
            rig.tnc().replies["L 1003 1063"] = kPrompt;
            ASSERT_TRUE(session('B'));
        }
        std::map<int, int> stored;
        for (unsigned n = 1; n <= fx.index->count(); ++n) {
            ASSERT_EQ(fx.index->record_read(n), 0);
            const auto& r = fx.index->buffer();
            ++stored[r.origin_number];
            EXPECT_FALSE(r.status & store::kStatusKilled);
            EXPECT_EQ(
                fx.dir.read(fx.index->body_path(r.message_number).substr(fx.cfg.folder_dir.size())),
                "body of " + std::to_string(r.origin_number) + body_of);
        }
        EXPECT_EQ(stored, (std::map<int, int>{{1001, 1}, {1002, 1}}));
        EXPECT_FALSE(fx.dir.exists("ZABU.OML") && !fx.dir.read("ZABU.OML").empty());
        EXPECT_FALSE(fx.dir.exists("ZABU.PML") && !fx.dir.read("ZABU.PML").empty());
        EXPECT_FALSE(fx.dir.exists("ZABU.DLP"));
        if (!killed) {
            // Past the last step: the kill points covered both commits.
            EXPECT_GT(at, 10);
            break;
        }
    }
}

// A kill at any store step, then the hold-list review rewrites ZABU.OML
// (a line in front, the rest reversed, a stored entry dropped), then the
// start-up settles the journal: no stored entry is listed any more, and the
// next access stores every other one once.
TEST_F(Session, JournalLeftByAKillIsSettledAtStartUpWhereverTheEntriesStandNow) {
    fx.cfg.kill_after_dl_mymail = 0;
    const std::string third = "1003  B$     80 ALL    QQ1ABC JPN    0106/1959 third";
    const std::string fifth = "1005  B$     80 ALL    QQ1ABC JPN    0106/2003 fifth";
    const ListPaths paths(fx.cfg, fx.files);
    auto stored = [&] {
        std::map<int, int> got;
        for (unsigned n = 1; n <= fx.index->count(); ++n) {
            EXPECT_EQ(fx.index->record_read(n), 0);
            if (!(fx.index->buffer().status & store::kStatusKilled))
                ++got[fx.index->buffer().origin_number];
        }
        return got;
    };
    for (int at = 1;; ++at) {
        SCOPED_TRACE(at);
        station_anew();
        fx.dir.write("ZABU.OML", third + "\r\n");
        bbs();
        rig.tnc().replies["R 1003"] = message(1003, "ALL", "third");
        if (!session_killed_at(at)) {
            EXPECT_GT(at, 10);
            break;
        }
        fx.open();
        const auto before = stored();
        std::vector<std::string> oml = list_load(fx.files, paths.oml);
        std::reverse(oml.begin(), oml.end());
        auto gone = std::find_if(oml.begin(), oml.end(), [&](const std::string& l) {
            return before.count(static_cast<int>(list_line_number(l))) != 0;
        });
        if (gone != oml.end()) oml.erase(gone);
        oml.insert(oml.begin(), fifth);
        ASSERT_TRUE(list_replace(fx.files, paths.oml, oml));

        ASSERT_TRUE(journal_settle(paths, *fx.index, {}, {}));
        EXPECT_FALSE(fx.dir.exists("ZABU.DLP"));
        for (const char* file : {"ZABU.OML", "ZABU.PML"})
            for (const auto& l : list_load(fx.files, fx.dir.file(file)))
                EXPECT_EQ(before.count(static_cast<int>(list_line_number(l))), 0u) << file << l;
        EXPECT_EQ(list_load(fx.files, paths.oml).front(), fifth);

        bbs();
        rig.tnc().replies["R 1003"] = message(1003, "ALL", "third");
        rig.tnc().replies["R 1005"] = message(1005, "ALL", "fifth");
        rig.tnc().replies["L 1003 1063"] = kPrompt;
        ASSERT_TRUE(session('B'));
        EXPECT_EQ(stored(), (std::map<int, int>{{1001, 1}, {1002, 1}, {1003, 1}, {1005, 1}}));
        EXPECT_TRUE(list_load(fx.files, paths.oml).empty());
        EXPECT_TRUE(list_load(fx.files, paths.pml).empty());
        EXPECT_FALSE(fx.dir.exists("ZABU.DLP"));
    }
}

// The journal cannot be written when the next entry's command is already
// out: that message is not stored, the link drops, the download fails; what
// was stored leaves the lists and the rest stays for the next access.
TEST_F(Session, AnEntryTheJournalCannotNameIsNotStored) {
    fx.cfg.kill_after_dl_mymail = 0;
    bbs();
    probe.at = [&] {
        if (sent("R 1002") && !std::filesystem::is_directory(fx.dir.file("ZABU.DLP"))) {
            std::filesystem::remove(fx.dir.file("ZABU.DLP"));
            std::filesystem::create_directory(fx.dir.file("ZABU.DLP"));
        }
        return false;
    };
    EXPECT_FALSE(session('B'));
    probe.at = nullptr;
    EXPECT_TRUE(fx.sink.logged("ERR", "ZABU.DLP"));
    EXPECT_TRUE(sent("*** DISCONNECTED"));
    EXPECT_FALSE(sent("B"));
    ASSERT_EQ(fx.index->count(), 1u);
    ASSERT_EQ(fx.index->record_read(1), 0);
    EXPECT_EQ(int{fx.index->buffer().origin_number}, 1001);
    const ListPaths paths(fx.cfg, fx.files);
    ASSERT_EQ(list_load(fx.files, paths.oml).size(), 1u);
    EXPECT_EQ(list_line_number(list_load(fx.files, paths.oml)[0]), 1002u);
    EXPECT_TRUE(list_load(fx.files, paths.pml).empty());

    bbs();
    rig.tnc().replies["L 1003 1063"] = kPrompt;
    ASSERT_TRUE(session('B'));
    ASSERT_EQ(fx.index->count(), 2u);
    ASSERT_EQ(fx.index->record_read(2), 0);
    EXPECT_EQ(int{fx.index->buffer().origin_number}, 1002);
    EXPECT_TRUE(list_load(fx.files, paths.oml).empty());
    EXPECT_FALSE(fx.dir.exists("ZABU.DLP"));
}

// The selection window shows each line in the colour of its outcome.
TEST_F(Session, SelectionLinesAreColouredByOutcome) {
    bbs();
    ASSERT_TRUE(session('B'));
    auto at = view.shown.find(sj("メッセージ自動選択中"));
    ASSERT_NE(at, std::string::npos);
    // Last list line first: 1001 (priority) then 1002 (download).
    EXPECT_NE(std::find(view.attrs.begin(), view.attrs.end(), kYellow | kReverse),
              view.attrs.end());
}

// The list command by letter and filter, and the last number it leaves.
TEST_F(Session, ListCommandsAndTheLastNumber) {
    struct Case {
        char letter;
        ListFilter filter;
        std::uint32_t last_before;
        std::int64_t at;
        const char* command;
        std::uint32_t last_after;
    } cases[] = {
        {'B', {}, 1200, k2010, "L 1201 1261", 1200},  // the list answers nothing new
        {'B', {}, 1200, k1010, "L 1201 1300", 1200},
        {'S', {}, 65500, k2010, "L 65501 65530", 0},        // above @HOMEBBS-RENUMBER
        {'B', {true, true}, 900, k2010, "L> QQ0AAA", 900},  // personal mail only
        {'B', {}, 0, k2010, "L", 1002},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.command);
        now = tc.at;
        bbs();
        rig.tnc().replies[tc.command] = rig.tnc().replies["L"];
        fx.env->block().homebbs_last_number = tc.last_before;
        if (tc.last_before) rig.tnc().replies[tc.command] = kPrompt;
        if (tc.filter.personal_only) rig.tnc().replies[tc.command] = rig.tnc().replies["L"];
        home->access_session({"HOME", std::string(24, tc.letter), "home"}, tc.letter, tc.filter);
        EXPECT_TRUE(sent(tc.command));
        EXPECT_EQ(fx.env->block().homebbs_last_number, tc.last_after);
        fx.open();
    }
}

TEST_F(Session, FailurePathsDropTheLink) {
    struct Case {
        const char* name;
        const char* greeting;
        int tnc;
        char letter;
        bool f10;            // the operator holds f10 while the log-in is read
        const char* notice;  // UTF-8, empty: none
        const char* must_send;
    } cases[] = {
        {"no system ID", "Welcome\rQQ0AAA de QQ2BBS 20:10>\r", link::kTncSerial, 'B', false,
         "ホームBBSのタイプが不正です", ""},
        {"W on a radio port", kGreeting, link::kTncTnc2, 'W', false, " W指定はできません", ""},
        {"f10 while waiting for the prompt", kGreeting, link::kTncTnc2, 'B', true, "", "D"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        fx.sink.notices.clear();
        bbs(tc.greeting, tc.tnc);
        if (tc.f10) {
            auto linked = script.on_run;
            script.on_run = [&, linked] {
                auto r = linked();
                rig.keyboard.hold(link::kScanF10);
                return r;
            };
            // The abort's own wait lets the key go.
            rig.clock.set_input_check([&](std::span<const int>) {
                rig.keyboard.release(link::kScanF10);
                return false;
            });
        }
        const std::int64_t started = rig.clock.monotonic_us();
        EXPECT_FALSE(session(tc.letter));
        rig.clock.set_input_check(nullptr);
        // Ended at once, not by the silence time-out.
        EXPECT_LT(rig.clock.monotonic_us() - started, 180'000'000);
        if (*tc.notice) {
            EXPECT_NE(notices().find(sj(tc.notice)), std::string::npos);
        } else {
            EXPECT_EQ(notices(), "");  // the session ended there, nothing after ran
        }
        EXPECT_FALSE(sent("L"));
        if (*tc.must_send) {
            EXPECT_TRUE(sent(tc.must_send));
        }
        EXPECT_EQ(fx.index->count(), 0u);
    }
}

// Silence: after 180 s without a line the link is dropped and the session fails.
TEST_F(Session, NoPromptWithin180SecondsTimesOut) {
    bbs("[RLI-15.25-H$]\rWelcome\r");
    EXPECT_FALSE(session('B'));
    EXPECT_NE(view.shown.find(sj("時間切れです")), std::string::npos);
    EXPECT_GE(rig.clock.monotonic_us(), 180'000'000);
    EXPECT_FALSE(sent("L"));
}

// A ZABU BBS is switched to automatic access; W sends @ after the log-in.
TEST_F(Session, AutoAccessAndAtSteps) {
    bbs("[ZABU-9.17.10235-MHI$]\rZABU >\r");
    rig.tnc().replies[own_system_id(fx.cfg, false)] = "ZABU MODE >\r";
    rig.tnc().replies["Auto Access"] = "Change to ZABU Auto Access Mode\rZABU MODE >\r";
    rig.tnc().replies["@"] = "ZABU MODE >\r";
    rig.tnc().replies["L"] = "ZABU MODE >\r";
    ASSERT_TRUE(session('W'));
    const auto& c = rig.tnc().commands;
    auto pos = [&](const std::string& s) { return std::find(c.begin(), c.end(), s) - c.begin(); };
    ASSERT_TRUE(sent("Auto Access") && sent("@") && sent("L"));
    EXPECT_LT(pos(own_system_id(fx.cfg, false)), pos("Auto Access"));
    // The session lists and reads: its system ID never offers FBB forwarding.
    EXPECT_FALSE(sent(own_system_id(fx.cfg)));
    EXPECT_LT(pos("Auto Access"), pos("@"));
    EXPECT_LT(pos("@"), pos("L"));
}

// Killing a read personal message: a ZABU mailbox gets the next read
// command in the kill's write, before the station waits for the kill's
// answer; another BBS gets it only after that answer.
TEST_F(Session, TheNextReadGoesWithTheKillToAZabuMailboxOnly) {
    for (bool zabu : {true, false}) {
        SCOPED_TRACE(zabu);
        station_anew();
        bbs(zabu ? "[ZABU-9.17.10235-MHI$]\rZABU >\r" : kGreeting);
        auto& tnc = rig.tnc();
        const std::string prompt = zabu ? "ZABU MODE >\r" : kPrompt;
        if (zabu) {
            tnc.replies[own_system_id(fx.cfg, false)] = prompt;
            tnc.replies["Auto Access"] = "Change to ZABU Auto Access Mode\r" + prompt;
            for (const char* cmd : {"L", "RH 1001"})
                tnc.replies[cmd] = prompt_swapped(tnc.replies[cmd], prompt);
        }
        // The BBS answers in turn: the kill's answer once the station waits
        // for it, and only then the next message.
        const std::string held = prompt_swapped(message(1002, "ALL", "second bulletin"), prompt);
        tnc.replies.erase("K 1001");
        tnc.replies.erase("R 1002");
        bool answered = false, read_before_answer = false;
        tnc.on_command = [&](const std::string& cmd, link::testing::ScriptedTnc& t) {
            if (cmd == "R 1002" && answered) t.feed(held);
            if (cmd != "K 1001") return;
            t.on_empty_read = [&] {
                read_before_answer = sent("R 1002");
                answered = true;
                t.feed("Msg 1001 killed\r" + prompt + (read_before_answer ? held : ""));
            };
        };
        ASSERT_TRUE(session('B'));
        EXPECT_EQ(read_before_answer, zabu);
        ASSERT_EQ(fx.index->count(), 2u);
        ASSERT_EQ(fx.index->record_read(2), 0);
        EXPECT_EQ(field_get(fx.index->buffer().subject), "second bulletin");
        EXPECT_TRUE(fx.sink.logged("TX ", "ZABU > QQ2BBS : R 1002"));
    }
}

// Four B accesses in one hour: the evening refuses the fourth; S and
// personal-mail-only pass the guard.
TEST_F(Session, SameHourGuard) {
    for (std::int64_t at : {k2010, k1010}) {
        now = at;
        bbs();
        for (int i = 0; i < 4; ++i) session('B');
        bool evening = at == k2010;
        EXPECT_EQ(script.runs, evening ? 3 : 4);
        EXPECT_EQ(
            notices().find(sj("規定回数を超えましたので、キャンセルします")) != std::string::npos,
            evening);
        session('S');
        session('B', {true, true});
        EXPECT_EQ(script.runs, evening ? 5 : 6);
        script.runs = 0;
        fx.sink.notices.clear();
    }
}

// The temporary access: a second one within the hour is refused with the
// fanfare; SHIFT forces it and counts it.
TEST_F(Session, TemporaryAccessGuard) {
    bbs();
    home->access_run(AccessKind::kTemporary);
    EXPECT_EQ(script.runs, 1);
    rig.clock.advance_s(3599);
    EXPECT_FALSE(home->access_run(AccessKind::kTemporary));
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(sounds.played.substr(sounds.played.size() - 8), "fanfare;");
    EXPECT_NE(notices().find(sj("何度も続けて[F.6]を押したらダメ！")), std::string::npos);
    rig.keyboard.hold(link::kScanShift);
    home->access_run(AccessKind::kTemporary);
    EXPECT_EQ(script.runs, 2);
    EXPECT_EQ(fx.env->block().forced_access_count, 1);
    EXPECT_NE(notices().find(sj("これは秘密ですよ!![1]")), std::string::npos);
}

// A SERIALFBB line is let go when the access session ends, also when its
// script failed before any bye; other lines keep their RTS.
TEST_F(Session, SerialFbbLineIsReleasedAtTheSessionEnd) {
    for (int tnc : {link::kTncSerialFbb, link::kTncSerial}) {
        SCOPED_TRACE(tnc);
        bbs(kGreeting, tnc);
        script.on_run = [] { return ScriptResult::kFailed; };
        rig.ports->port_set_rts(0, true);
        ASSERT_TRUE(rig.tnc().rts);
        EXPECT_FALSE(session('B'));
        EXPECT_EQ(rig.tnc().rts, tnc != link::kTncSerialFbb);
        fx.open();
    }
}

// The schedule is read again for every run: a section gone since start-up is
// told, no station is called, and the TNC takes connects again.
TEST_F(Session, RunWithoutTheAccessSectionStillReopensConnects) {
    bbs(kGreeting, link::kTncTnc2);
    fx.dir.write("ZABU.CFG", "[personal]\r\n@MYCALL=QQ0AAA\r\n[end]\r\n");
    rig.tnc().commands.clear();
    EXPECT_FALSE(home->access_run(AccessKind::kScheduled));
    EXPECT_TRUE(fx.sink.noticed("Section [access] が見つかりません"));
    EXPECT_EQ(script.runs, 0);
    EXPECT_TRUE(sent("CONOK ON"));
    EXPECT_TRUE(fx.sink.logged("ACS", "自動アクセス終了"));
}

// One station: the typed forward ID is the filter; HOME is refused and
// walks nothing. The run announces itself when asked to.
TEST_F(Session, OneStationAccessAndStatusMessages) {
    fx.cfg.async_msg_acc_status = 1;
    bbs();
    view.typed = "home";
    EXPECT_TRUE(home->access_run(AccessKind::kOneStation));
    EXPECT_EQ(view.asked, 1);
    EXPECT_EQ(script.runs, 0);
    EXPECT_NE(notices().find(sj("HOMEは指定できません")), std::string::npos);
    view.typed = "HO*";
    home->access_run(AccessKind::kOneStation);
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(status.sent, (std::vector<std::string>{"AS", "AC", "AS", "AC"}));
    fx.cfg.async_msg_acc_status = 0;
    home->access_run(AccessKind::kScheduled);
    EXPECT_EQ(status.sent.size(), 4u);
}

// Forwarding entries, the send-up of a home session and the distribution of
// what it downloads reach the forwarding module's forwarding; without one the
// stand-in says so in the log, and the entries fail the run.
TEST_F(Session, ForwardingIsTheModulesOrAStandInThatFailsIt) {
    using session::SessionResult;
    Forwards forwards;
    struct Case {
        const char* name;
        Forwards* module;
        SessionResult answer;
        char letter;
        bool ok;
        const char* reached;  // the module's calls, or the stand-in's log line
    } cases[] = {
        {"F, module", &forwards, SessionResult::kDone, 'F', true, "session HOME home F;"},
        {"F, module fails", &forwards, SessionResult::kFailed, 'F', false, "session HOME home F;"},
        {"F, none", nullptr, SessionResult::kDone, 'F', false,
         "forwarding is not available (HOME/F)"},
        {"Z, module", &forwards, SessionResult::kDone, 'Z', true, "file HOME;"},
        {"Z, module fails", &forwards, SessionResult::kFailed, 'Z', false, "file HOME;"},
        {"Z, none", nullptr, SessionResult::kDone, 'Z', false,
         "forwarding is not available (HOME/Z)"},
        // An older protocol sends up before listing; it failing ends the session.
        {"B, module", &forwards, SessionResult::kDone, 'B', true,
         "send_up HOME;distribute for you;distribute second bulletin;"},
        {"B, module fails", &forwards, SessionResult::kFailed, 'B', false, "send_up HOME;"},
        {"B, none", nullptr, SessionResult::kDone, 'B', true,
         "no forwarding: mail for HOME stays waiting"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        forwards = {};
        forwards.result = tc.answer;
        forwarding = tc.module ? static_cast<ForwardingProvider*>(tc.module) : &no_forwarding;
        fx.cfg.zabu_protocol_version = 800;
        fx.dir.write("ZABU.CFG",
                     "[access]\r\nHOME\r\n" + std::string(24, tc.letter) + "\r\nhome\r\n[end]\r\n");
        bbs();
        fx.env->block().homebbs_last_number = 0;  // the whole list again
        if (tc.module) {
            EXPECT_EQ(forwards.home, home.get());
        }
        EXPECT_EQ(home->schedule_walk("*", {}), tc.ok);
        if (tc.module) {
            EXPECT_EQ(forwards.calls, tc.reached);
        } else {
            EXPECT_TRUE(fx.sink.logged("ERR", tc.reached));
        }
        fx.open();
    }
}

// Each way the first message of the plan (1001, own mail) can fail, and what
// is stored, what is logged and what goes back on the download list.
TEST_F(Session, DownloadFailurePaths) {
    const std::string head =
        "Date: 06 Jan 97 11:41 UTC\rMessage-ID: <1001@QQ2BBS>\rFrom: QQ1ABC@QQ2BBS\r"
        "To: QQ0AAA@JPN\r";
    const std::string whole = head + "Subject: for you\r\r";
    struct Case {
        const char* name;
        std::string reply;  // to RH 1001
        bool f10_in_body;   // the operator aborts once the body has begun
        bool index_full;
        const char* category;
        const char* logged;  // UTF-8
        bool ok;
        int stored;            // records of 1001 (-1: the index was full)
        bool killed;           // 1001's record is marked killed
        bool read_second;      // R 1002 was asked for
        std::size_t put_back;  // lines at the front of ZABU.OML, 1001 first
    } cases[] = {
        {"prompt before the headers end",
         "Date: 06 Jan 97 11:41 UTC\rMessage-ID: <1001@QQ2BBS>\r" + std::string(kPrompt), false,
         false, "ERR", "ダウンロード失敗 fail code is 0005", true, 0, false, true, 0},
        {"headers incomplete at the blank line", head + "\rbody of 1001\r" + kPrompt, false, false,
         "ERR", "Subject: FAIL", true, 1, false, true, 0},
        {"link lost in the headers", "Date: 06 Jan 97 11:41 UTC\r*** DISCONNECTED\r", false, false,
         "ERR", "メッセージを待つ途中で回線が切断されました", false, 0, false, false, 2},
        {"link lost in the body", whole + "body of 1001\r*** DISCONNECTED\r", false, false, "ERR",
         "ダウンロードの途中で回線が切れました", false, 1, true, false, 2},
        {"operator abort in the body", whole + "body of 1001\r", true, false, "cmd", "強制中止",
         false, 1, true, false, 2},
        {"index full", "", false, true, nullptr, nullptr, true, -1, false, false, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        fx.sink.logs.clear();
        fx.sink.notices.clear();
        if (tc.index_full) {
            std::string bytes((store::kMaxRecords + 1) * store::kIndexRecordSize, '\0');
            store::IndexHeader h;
            h.count = static_cast<std::uint16_t>(store::kMaxRecords);
            store::encode(
                h, std::span<std::uint8_t, store::kIndexRecordSize>(
                       reinterpret_cast<std::uint8_t*>(bytes.data()), store::kIndexRecordSize));
            fx.dir.write("ZABU.IDX", bytes);
            fx.open();
        }
        bbs();
        rig.tnc().replies["RH 1001"] = tc.reply;
        bool armed = false, held = false;
        if (tc.f10_in_body) {
            rig.tnc().on_command = [&](const std::string& cmd, link::testing::ScriptedTnc&) {
                if (cmd == "RH 1001") armed = true;
            };
            // The first wait after the reply ran dry presses f10; the next lets it go.
            rig.clock.set_input_check([&](std::span<const int>) {
                if (armed && !held) {
                    rig.keyboard.hold(link::kScanF10);
                    held = true;
                } else if (held) {
                    rig.keyboard.release(link::kScanF10);
                    armed = false;
                }
                return false;
            });
        }
        const unsigned before = fx.index->count();
        EXPECT_EQ(session('B'), tc.ok);
        rig.clock.set_input_check(nullptr);
        if (tc.logged) {
            EXPECT_TRUE(fx.sink.logged(tc.category, tc.logged));
        }
        if (tc.index_full) {
            EXPECT_TRUE(fx.sink.noticed("メール数が最大処理数を超えました"));
            EXPECT_EQ(fx.index->count(), before);
            EXPECT_FALSE(sent("RH 1001"));
        } else {
            int of_1001 = 0;
            for (unsigned n = 1; n <= fx.index->count(); ++n) {
                ASSERT_EQ(fx.index->record_read(n), 0);
                if (field_get(fx.index->buffer().to) != "QQ0AAA") continue;
                ++of_1001;
                EXPECT_EQ((fx.index->buffer().status & store::kStatusKilled) != 0, tc.killed);
                EXPECT_EQ(fx.dir.read(std::to_string(fx.index->buffer().message_number)),
                          "body of 1001\r\n");
            }
            EXPECT_EQ(of_1001, tc.stored);
        }
        EXPECT_EQ(sent("R 1002"), tc.read_second);
        auto oml = list_load(fx.files, fx.dir.file("ZABU.OML"));
        ASSERT_EQ(oml.size(), tc.put_back);
        if (tc.put_back) {
            EXPECT_EQ(oml[0].substr(0, 4), "1001");
            EXPECT_EQ(oml[1].substr(0, 4), "1002");
        }
        EXPECT_TRUE(list_load(fx.files, fx.dir.file("ZABU.PML")).empty());
        for (const char* f : {"ZABU.OML", "ZABU.PML", "ZABU.BML", "ZABU.ENV", "ZABU.IDX"})
            std::filesystem::remove(fx.dir.file(f));
        fx.open();
    }
}

// A BBS that sends far more than its list gave: past 64 times the
// listed size, and at least 1 MiB, the message is read to its prompt but
// stored killed with no more body, and the next message comes as ever.
TEST_F(Session, BodyFarPastItsListedSizeIsKilledAndTheNextComes) {
    const std::string head =
        "Date: 06 Jan 97 11:41 UTC\rMessage-ID: <1001@QQ2BBS>\rFrom: QQ1ABC@QQ2BBS\r"
        "To: QQ0AAA@JPN\rSubject: for you\r\r";
    const std::string line(998, 'x');  // 1000 bytes stored with its line end
    struct Case {
        unsigned listed;
        std::size_t lines;
        bool overrun;
    } cases[] = {
        {90, 1100, true},       // 1.1 MB for 90 bytes
        {90, 1000, false},      // under the 1 MiB floor
        {20'000, 1250, false},  // 1.25 MB for 20 kB: within 64 times
        {17'000, 1200, true},   // 1.2 MB for 17 kB: past it
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.listed);
        SCOPED_TRACE(tc.lines);
        fx.sink.notices.clear();
        fx.cfg.dl_max_size = 65535;
        bbs();
        rig.tnc().replies["L"] = string_printf(
            "Msg#  TS   Size To     From   @BBS   Date/Time Subject\r"
            "1002  B$    120 ALL    QQ1ABC JPN    0106/2001 second bulletin\r"
            "1001  PN%7u QQ0AAA QQ1ABC QQ2BBS 0106/2000 for you\r%s",
            tc.listed, kPrompt);
        std::string body;
        for (std::size_t i = 0; i < tc.lines; ++i) body += line + "\r";
        rig.tnc().replies["RH 1001"] = head + body + kPrompt;
        ASSERT_TRUE(session('B'));
        ASSERT_EQ(fx.index->count(), 2u);
        ASSERT_EQ(fx.index->record_read(1), 0);
        EXPECT_EQ(field_get(fx.index->buffer().to), "QQ0AAA");
        EXPECT_EQ((fx.index->buffer().status & store::kStatusKilled) != 0, tc.overrun);
        const auto stored =
            std::filesystem::file_size(fx.index->body_path(fx.index->buffer().message_number));
        EXPECT_LE(stored, body_bound(tc.listed));
        if (!tc.overrun) {
            EXPECT_EQ(stored, tc.lines * 1000);
        }
        EXPECT_EQ(notices().find(sj("大きく超えた")) != std::string::npos, tc.overrun);
        EXPECT_EQ(sent("K 1001"), !tc.overrun);
        ASSERT_EQ(fx.index->record_read(2), 0);
        EXPECT_EQ(fx.index->buffer().status & store::kStatusKilled, 0);
        EXPECT_EQ(fx.dir.read(fx.index->body_path(2).substr(fx.cfg.folder_dir.size())),
                  "body of 1002\r\nsecond line\r\n");
        EXPECT_TRUE(list_load(fx.files, fx.dir.file("ZABU.OML")).empty());
        for (const char* f : {"ZABU.OML", "ZABU.PML", "ZABU.BML", "ZABU.ENV", "ZABU.IDX"})
            std::filesystem::remove(fx.dir.file(f));
        fx.open();
    }
}

// An FBB 7 user with paging: the list and the message each stop at page
// ends that wait without a line end. Each is answered with one line end, and
// nothing of them reaches the list or the message.
TEST_F(Session, PagedListAndMessageFromFbbAreAnsweredPageByPage) {
    const std::string list_page = "ENTER = continue, A = Abort, R/V # = Read message # ->";
    const std::string read_page = "ENTER = continue, A = Abort, N = Next, C = remove paging -->";
    const std::string fbb_prompt = "(1) QQ2BBS BBS (H for help) >\r";
    const std::string greeting = "[FBB-7.0.11-AFHMRX$]\rHello Alice\r" + fbb_prompt;
    bbs(greeting.c_str());
    std::vector<std::string> pages;
    auto& tnc = rig.tnc();
    tnc.replies["L"] =
        "\rMsg#   TSLD  Size To    @Route  From   Date/Time Subject\r"
        "102    B$L     19 ALL   @JPN    QQ1ABC 0104/0745 Test bulletin two\r" +
        list_page;
    pages = {"101    B$L     46 ALL   @JPN    QQ1ABC 0104/0745 Test bulletin one\r\r" + fbb_prompt};
    auto read = [&](const char* number, const char* subject, const char* body) {
        return std::vector<std::string>{
            std::string("From        : QQ1ABC\rTo          : ALL@JPN     \r") + read_page,
            std::string("Type/Status : B$\rDate/Time   : 04-Jan-27 07:45\r") + read_page,
            std::string("Message #   : ") + number + "\rSubject     : " + subject + "\r\r" +
                read_page,
            std::string(body) + "\r\r         --- End of message#: " + number +
                " from QQ1ABC to ALL ---\r\r" + fbb_prompt};
    };
    std::size_t answered = 0;
    tnc.on_command = [&](const std::string& cmd, link::testing::ScriptedTnc& t) {
        if (cmd == "R 101" || cmd == "R 102") {
            pages =
                read(cmd.c_str() + 2, cmd == "R 101" ? "Test bulletin one" : "Test bulletin two",
                     cmd == "R 101" ? "Hello all.\rSecond line." : "Two body.");
            t.feed(pages.front());
            pages.erase(pages.begin());
        } else if (cmd.empty() && !pages.empty()) {
            ++answered;
            t.feed(pages.front());
            pages.erase(pages.begin());
        }
    };
    ASSERT_TRUE(session('B')) << view.shown;
    EXPECT_EQ(answered, 1u + 3u + 3u);
    EXPECT_EQ(list_load(fx.files, fx.dir.file("ZABU.OML")).size(), 0u);
    ASSERT_EQ(fx.index->count(), 2u);
    std::map<std::string, std::string> bodies;
    for (unsigned n = 1; n <= 2; ++n) {
        ASSERT_EQ(fx.index->record_read(n), 0);
        const auto& r = fx.index->buffer();
        EXPECT_EQ(r.status & store::kStatusKilled, 0);
        bodies[field_get(r.subject)] = fx.dir.read(std::to_string(r.message_number));
    }
    EXPECT_EQ(bodies["Test bulletin one"], "Hello all.\r\nSecond line.\r\n");
    EXPECT_EQ(bodies["Test bulletin two"], "Two body.\r\n");
}

// A peer asking for security IDs is answered by the module's exchange; a
// program without one refuses the log-in and says why.
TEST_F(Session, SecurityIdsAreTheModulesOrTheLogInFails) {
    fx.cfg.security = 1;
    Exchange exchange;
    for (SecurityExchange* module : {static_cast<SecurityExchange*>(&exchange),
                                     static_cast<SecurityExchange*>(&no_security)}) {
        security = module;
        bbs();
        home->peer_security = true;
        if (module == &exchange) {
            // The peer's next prompt belongs to the log-in, not to the first command.
            exchange.passed = [&] { rig.tnc().feed("ZABU MODE >\r"); };
            EXPECT_EQ(home->finish_login("QQ2BBS"), session::SessionResult::kDone);
            EXPECT_EQ(exchange.asked, std::vector<std::string>{"QQ2BBS"});
            EXPECT_TRUE(home->is_prompt("ZABU MODE >"));
            EXPECT_TRUE(rig.ports->rx_empty(0));
        } else {
            EXPECT_EQ(home->finish_login("QQ2BBS"), session::SessionResult::kFailed);
            EXPECT_TRUE(fx.sink.logged("SEC", "security-ID exchange with QQ2BBS is not built"));
        }
    }
}

TEST(TransferLine, TimeRateAndBar) {
    struct Case {
        TransferStatus s;
        int time_attr, rate_attr;
        const char* text;
    } cases[] = {
        {{200, 0, 0, 1000, -1},
         kCyan | kReverse,
         kCyan | kReverse,
         "03:20 This:    0 Total:     0 #----+----+----+----+ Rate: -- byte/sec."},
        {{120, 500, 1500, 1000, 30},
         kYellow | kReverse,
         kYellow | kReverse,
         "02:00 This:  500 Total:  1500 ###########----+----+ Rate:  30byte/sec."},
        {{45, 5000, 5000, 1000, 10},
         kPurple | kReverse,
         kRed | kReverse,
         "00:45 This: 5000 Total:  5000 ##################### Rate:  10byte/sec."},
        {{-75, 10, 10, 0, 5},
         kRed | kReverse | kBlink,
         kRed | kReverse | kBlink,
         "01:15 This:   10 Total:    10 +----+----+----+----+ Rate:   5byte/sec."},
        {{30, 10, 10, 0, 36}, kRed | kReverse, kCyan | kReverse, nullptr},
    };
    for (const auto& tc : cases) {
        auto pieces = transfer_line(tc.s);
        ASSERT_EQ(pieces.size(), 5u);
        EXPECT_EQ(pieces[0].attr, tc.time_attr);
        EXPECT_EQ(pieces[4].attr, tc.rate_attr);
        if (tc.text) {
            EXPECT_EQ(transfer_text(tc.s), tc.text);
        }
    }
}

// The sessions whose store lies on an in-memory disk that fills up.
class SessionOnFakeDisk : protected platform::FakeDiskHolder, public Session {
  protected:
    SessionOnFakeDisk() : Session(disk) {}
};

// The disk fills up in the body of the second message: the run ends at once
// with the write error's report naming the full disk, the part written is
// gone, and the next access (room again) stores that message once beside
// the first.
TEST_F(SessionOnFakeDisk, AFullDiskDuringADownloadEndsTheRunAndLosesNothing) {
    bbs();
    // 1001 is stored and killed on the BBS before 1002 is asked for.
    rig.tnc().on_command = [&](const std::string& cmd, link::testing::ScriptedTnc&) {
        if (cmd == "R 1002") disk.capacity_set(disk.used() + 10);
    };
    const std::string second_body = fx.index->body_path(2);
    try {
        session('B');
        ADD_FAILURE() << "the session went on past the full disk";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 42);
    }
    rig.tnc().on_command = nullptr;
    EXPECT_EQ(fx.fatal.last_errno, ENOSPC);
    EXPECT_EQ(frame::fatal_file_path(), second_body);
    const std::string report = frame::fatal_report(42, ENOSPC, frame::fatal_file_path());
    EXPECT_NE(report.find(frame::fatal_message(42)), std::string::npos);
    EXPECT_NE(report.find(sj("ディスクが一杯です")), std::string::npos);
    EXPECT_FALSE(disk.exists(second_body));
    EXPECT_FALSE(sent("B"));
    EXPECT_EQ(rig.line[0]->commands.back(), "R 1002");

    disk.capacity_set(std::uint64_t{1} << 30);
    fx.open();
    EXPECT_EQ(fx.index->count(), 1u);
    bbs();
    rig.tnc().replies["L 1003 1063"] = kPrompt;
    ASSERT_TRUE(session('B'));
    std::map<int, std::string> stored;
    for (unsigned n = 1; n <= fx.index->count(); ++n) {
        ASSERT_EQ(fx.index->record_read(n), 0);
        const auto& r = fx.index->buffer();
        EXPECT_FALSE(r.status & store::kStatusKilled);
        stored[r.origin_number] += disk.contents(fx.index->body_path(r.message_number));
    }
    EXPECT_EQ(stored, (std::map<int, std::string>{{1001, "body of 1001\r\nsecond line\r\n"},
                                                  {1002, "body of 1002\r\nsecond line\r\n"}}));
    const ListPaths paths(fx.cfg, fx.files);
    EXPECT_TRUE(list_load(fx.files, paths.oml).empty());
    EXPECT_TRUE(list_load(fx.files, paths.pml).empty());
}

// The message list the disk does not take is not selected from: the error
// is shown, the link dropped, nothing read, and the next access lists again.
TEST_F(SessionOnFakeDisk, AListTheDiskDoesNotTakeDropsTheLinkAndSelectsNothing) {
    bbs();
    disk.fault_add({platform::FakeFileSystem::Op::kWrite, "ZABU.LST", ENOSPC});
    EXPECT_FALSE(session('B'));
    EXPECT_NE(notices().find(sj("ディスクが一杯です")), std::string::npos) << notices();
    EXPECT_TRUE(sent("*** DISCONNECTED"));
    EXPECT_FALSE(sent("RH 1001"));
    EXPECT_EQ(fx.index->count(), 0u);
    const ListPaths paths(fx.cfg, fx.files);
    EXPECT_TRUE(list_load(fx.files, paths.oml).empty());
    EXPECT_EQ(fx.env->block().homebbs_last_number, 0u);

    disk.faults_clear();
    bbs();
    ASSERT_TRUE(session('B'));
    EXPECT_EQ(fx.index->count(), 2u);
}

}  // namespace
}  // namespace zabu::homebbs
