/*
 * Runs whole mailbox sessions against a scripted caller and checks the text sent back, the stored
 * messages and users, and what the host was told. The fixture's run() queues the caller's lines on
 * one scripted link, and the session, its caller wait and the forwarding adapter work on that same
 * link, so the lines are used up in order whoever reads them. Messages, users, configuration and
 * the host's records last through a test, so a second run() sees what the first one left. fresh()
 * clears the link side between runs, so that the next checks see just the new output.
 */
#include "mailbox/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/text.h"
#include "forward/fbb.h"
#include "forward/forwarder.h"
#include "forward/testing/forward_fixture.h"

namespace zabu::mailbox {
namespace {

using forward::ReadStatus;
using forward::testing::ScriptedLink;

// Passes the session's wait for a caller's line straight to the scripted link. Sharing the link
// with the forwarding adapter keeps one script for both.
class ScriptWait : public CallerWait {
  public:
    explicit ScriptWait(ScriptedLink& link) : link_(link) {}
    ReadStatus caller_wait(std::string& line, int seconds) override {
        return link_.read_line(line, seconds);
    }

  private:
    ScriptedLink& link_;
};

// Message entry and sending up go through a real Forwarder built for the call, on the same link
// and link state as the session, so these tests cover the stored result too. The batch dialogue is
// just counted, which lets a test see that the session handed over without scripting that
// protocol.
class RealForwarding : public MailboxForwarding {
  public:
    RealForwarding(forward::ForwardServices& s, ScriptedLink& link) : s_(s), link_(link) {}
    session::SessionResult receive_entry(std::string_view line,
                                         forward::LinkState& state) override {
        return forward::Forwarder(s_, link_, state).receive_entry(line);
    }
    session::SessionResult send_up(forward::LinkState& state) override {
        // Counted before the call, so an attempt that fails still shows.
        ++send_ups;
        return forward::Forwarder(s_, link_, state).send_up();
    }
    void fbb_slave(forward::LinkState&) override { ++fbb; }
    int send_ups = 0, fbb = 0;

  private:
    forward::ForwardServices& s_;
    ScriptedLink& link_;
};

// Records what the session tells the station and answers its questions from plain fields that a
// test can preset. Opening and showing text go to the same list, while titles are kept apart.
class Host : public MailboxHost {
  public:
    void window_open(std::string_view t) override { shown.emplace_back(t); }
    void window_title(std::string_view t) override { titles.emplace_back(t); }
    void window_show(std::string_view t) override { shown.emplace_back(t); }
    void window_close() override {}
    void qso_open(std::string_view, std::string_view remark) override { qso = remark; }
    void qso_close(std::int64_t) override {}
    void morse_announce(std::string_view c) override { morse.emplace_back(c); }
    std::string urgent_get() override { return urgent; }
    void urgent_set(const std::string& t) override { urgent = t; }
    void urgent_alert() override { ++alerts; }
    bool chat_request(std::string_view) override { return chat_taken; }
    void reorganise() override { ++reorganised; }
    bool status_report(const std::string&) override { return false; }
    std::vector<std::string> help_lines() override { return {"Help for $U", "L: list"}; }
    // 3 << 20 is 3145728 bytes, which the title test expects $F to print as 3M.
    std::int64_t free_bytes() override { return 3 << 20; }
    void quit_request(session::QuitCause c) override { cause = c; }
    // Once a quit cause is set it stays pending for later runs as well, until a test puts it back
    // to kNone.
    bool quit_pending() override { return cause != session::QuitCause::kNone; }
    // A byte search within each shown text, so a test can look for a part of a line.
    bool showed(const std::string& sjis) const {
        for (const auto& s : shown)
            if (s.find(sjis) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> shown, titles, morse;
    std::string qso, urgent = "none";
    int alerts = 0, reorganised = 0;
    bool chat_taken = false;
    session::QuitCause cause = session::QuitCause::kNone;
};

class Mailbox : public ::testing::Test {
  protected:
    Mailbox()
        : users(ff.fx.files, ff.fx.dir.file("ZABU.EUR")),
          wait(ff.link),
          forwarding(*ff.services, ff.link) {
        // With 0 here a partner stays in the prompt dialogue; the automatic access test sets 1 to
        // reach the batch protocol.
        ff.fx.cfg.fbb_protocol = 0;
        ff.fx.cfg.post_msg = 0;
        ff.fx.cfg.pmb_title = {"Welcome to $U"};
        ff.fx.cfg.pmb_end_title = {"73 from the mailbox"};
        ff.fx.cfg.pmb_mail_header = {"Msg for $U"};
        // Mixed case on purpose of the shutdown test, where secret9 must fail and Secret9 pass.
        ff.fx.cfg.remote_sysop_passwd = "Secret9";
        users.open();
        ff.state = {};
    }
    // A message from `from` to `to`; its storage number.
    unsigned msg(char type, const char* to, const char* from, const char* subject = "subj",
                 const std::string& body = "text line\r\n") {
        store::IndexRecord r;
        // Has to come first: the record's message number, which names the body file and is
        // returned, is taken from it afterwards. The fields set below then replace what it put
        // there.
        ff.fx.index->record_new(r, from);
        r.type = type;
        store::field_set(r.to, to);
        store::field_set(r.from, from);
        store::field_set(r.to_bbs, "JPN");
        store::field_set(r.subject, subject);
        r.receive_date = static_cast<std::uint32_t>(ff.fx.clock.unix_time());
        // The body is in place before the index entry is appended, so an entry in the index has
        // its text.
        ff.fx.write_file(ff.fx.index->body_path(r.message_number), body);
        // The size field has 16 bits, so bodies passed in here must stay below 65536 bytes.
        r.size = static_cast<std::uint16_t>(body.size());
        ff.fx.index->record_append(r, {ff.fx.no_distribution, false});
        return r.message_number;
    }
    // Runs a session for the caller with these lines; then the link goes.
    session::LoopResult run(const char* call, std::vector<std::string> lines) {
        // The lines go behind any steps still queued, so a run after one that left lines unread
        // needs fresh() first.
        for (auto& l : lines) ff.link.line(l);
        MailboxParts parts{ff.fx.cfg, *ff.fx.index, ff.fx.clock, users,  ff.link, ff.state,
                           wait,      forwarding,   host,        random, access};
        parts.pattern_budget = budget;
        MailboxSession s(parts, call, call);
        auto r = s.run();
        // The session object ends with this method, so the two values the tests ask for are copied
        // out. These flags are the session's own; users.read() shows what reached the file.
        automatic = s.automatic();
        flags = s.caller().flags;
        return r;
    }
    std::string sent() const { return ff.link.sent; }
    bool sent_has(const std::string& sjis) const { return sent().find(sjis) != std::string::npos; }
    // The storage numbers of list lines in what was sent.
    std::vector<unsigned> listed() const {
        // Picks list lines out of the output by their columns alone: a digit at index 4, a blank
        // at 5 and a capital letter at 6. For "   25 B    " these are the 5, the blank and the B,
        // which gives 25. Prompts and other text fail the test and are skipped.
        std::vector<unsigned> v;
        std::istringstream in(sent());
        std::string l;
        while (std::getline(in, l)) {
            // The casts matter because bytes of double-byte text can be negative as char, which
            // isdigit and isupper do not accept. The length test comes first and keeps the indexes
            // inside the line.
            if (l.size() < 8 || l[5] != ' ' || !std::isdigit(static_cast<unsigned char>(l[4])) ||
                !std::isupper(static_cast<unsigned char>(l[6])))
                continue;
            unsigned n = 0;
            if (std::sscanf(l.c_str(), "%5u", &n) == 1) v.push_back(n);
        }
        return v;
    }
    // Stored messages, users, configuration, the host's records and the link's character set are
    // not reset here; a test that changes one of them carries it into its next run.
    void fresh() {
        ff.link.sent.clear();
        ff.link.steps.clear();
        ff.link.dropped = false;
        ff.state = {};
    }

    // Must stay the first member: users, wait and forwarding are built from it, and members are
    // initialised in the order they are declared.
    forward::testing::ForwardFixture ff;
    UserFile users;
    ScriptWait wait;
    RealForwarding forwarding;
    Host host;
    session::SecureRandom random;
    std::vector<homebbs::AccessEntry> access;
    // Time allowed for pattern searches, handed to each session; the catastrophic pattern test
    // shortens it.
    std::chrono::milliseconds budget = kPatternBudget;
    bool automatic = false;
    std::uint16_t flags = 0;
};

// Of the three personal messages, one is for another station and one is already marked forwarded,
// so the notice must count 1 and list just the first.
TEST_F(Mailbox, GreetsWithSystemIdTitleAndMailNoticeThenMorse) {
    msg('P', "QQ1ABC", "QQ5XYZ", "for you");
    msg('P', "QQ7OTH", "QQ5XYZ", "not for you");
    unsigned gone = msg('P', "QQ1ABC", "QQ5XYZ", "forwarded");
    // record_find brings the record into the index's buffer; the status bit is changed there and
    // record_write puts it back under its record number.
    ff.fx.index->record_find(gone);
    ff.fx.index->buffer().status |= store::kStatusForwarded;
    ff.fx.index->record_write(ff.fx.index->buffer().record_number);
    run("QQ1ABC", {"B"});
    std::string s = sent();
    // rfind with position 0 can match only at the start, so this checks that the system ID is the
    // very first thing sent.
    EXPECT_EQ(s.rfind("[ZABU-9.17.10235-", 0), 0u) << s;
    EXPECT_TRUE(sent_has("Welcome to QQ1ABC\n")) << s;
    EXPECT_TRUE(sent_has(sj("あなた宛のメイルが届いています\n")));
    EXPECT_TRUE(
        sent_has(sj("以上 1 個のメイルです  読み終わったらＫコマンドで削除してください\n")));
    EXPECT_TRUE(sent_has("for you"));
    EXPECT_FALSE(sent_has("not for you"));
    EXPECT_FALSE(sent_has("forwarded"));
    EXPECT_TRUE(sent_has("ZABU >\n"));
    EXPECT_TRUE(sent_has("73 from the mailbox\n"));
    EXPECT_TRUE(ff.link.dropped);
    EXPECT_EQ(host.morse, std::vector<std::string>{"QQ1ABC"});  // new users hear CW
    EXPECT_EQ(host.qso, "ZABU (PMB-mode)");
    // Stops the test here if no title came, since the next line reads element 0.
    ASSERT_FALSE(host.titles.empty());
    EXPECT_NE(host.titles[0].find("QQ1ABC"), std::string::npos);

    // An expert user gets neither title, notice nor end title; NE twice is a no-op.
    fresh();
    run("QQ1ABC", {"NE", "B"});
    EXPECT_TRUE(flags & kUserExpert);
    fresh();
    // The user is already an expert from the run before, so this greeting shows the stored flag at
    // work. NE sent twice more must leave the flag set rather than toggle it.
    run("QQ1ABC", {"NE", "NE", "B"});
    EXPECT_FALSE(sent_has("Welcome"));
    EXPECT_FALSE(sent_has(sj("あなた宛のメイルが届いています\n")));
    EXPECT_FALSE(sent_has("73 from the mailbox"));
    EXPECT_TRUE(users.read(1).flags & kUserExpert);
}

// A caller's texts read the store and the host: the first stored message,
// the free space the host tells.
TEST_F(Mailbox, TitleMacrosAskTheStoreAndTheHost) {
    // The second message makes the check tell the first stored number from the newest one.
    unsigned first = msg('B', "ALL", "QQ5XYZ");
    msg('B', "ALL", "QQ5XYZ");
    ff.fx.cfg.pmb_title = {"first \\Q free $F"};
    run("QQ1ABC", {"B"});
    EXPECT_TRUE(sent_has("first " + std::to_string(first) + " free 3M\n")) << sent();
}

// Stores messages 1 to 105 with a few that stand out: each tenth goes to QQ2TEN, odd ones come
// from QQ5ODD, 42 has its own subject, 33 its own body text, and 77 is personal. Each list form
// must then pick exactly its numbers, newest first, and 77 must not appear for this caller.
TEST_F(Mailbox, ListFormsSelectTheRightMessagesNewestFirst) {
    for (int i = 1; i <= 105; ++i) {
        std::string to = i % 10 == 0 ? "QQ2TEN" : "ALL";
        std::string subject = i == 42 ? "Antenna party" : "news " + std::to_string(i);
        msg(i == 77 ? 'P' : 'B', to.c_str(), i % 2 ? "QQ5ODD" : "QQ6EVN", subject.c_str(),
            i == 33 ? "first\r\nthe WORD is here\r\n" : "plain\r\n");
    }
    // Numbers from hi down to lo without 77. lo must be at least 1: n is unsigned, so with 0 the
    // loop condition would hold forever.
    auto range = [](unsigned hi, unsigned lo) {
        std::vector<unsigned> v;
        for (unsigned n = hi; n >= lo; --n)
            if (n != 77) v.push_back(n);
        return v;
    };
    // Numbers are accepted in either order, and one number alone means from there to the newest.
    // With 105 as the newest, -2 gives 105 - 2 = 103 and +0 gives 105. The subject and body rows
    // are written in another case than the stored text, so they also show that case does not
    // matter.
    struct Case {
        const char* command;
        std::vector<unsigned> want;
    } cases[] = {
        {"L 100 90", range(100, 90)},
        {"L 90 100", range(100, 90)},
        {"L 103", range(105, 103)},
        {"L -2", range(105, 103)},  // relative to the newest message
        {"L 78 +0", range(105, 78)},
        {"LL 3", {105, 104, 103}},
        {"L> QQ2T.*", {100, 90, 80, 70, 60, 50, 40, 30, 20, 10}},
        {"L< QQ5O.*", {}},  // filled in below
        {"LT antenna", {42}},
        {"LB THE WORD", {33}},
        {"L@ JPN", range(105, 1)},
        {"L 76 78", {78, 76}},  // 77 is another station's personal mail
    };
    // Index 7 is the L< row, so rows added above it would shift this number. The odd numbers from
    // 105 to 1 without 77 make 52 entries.
    for (int n = 105; n >= 1; n -= 2)
        if (n != 77) cases[7].want.push_back(static_cast<unsigned>(n));
    for (const Case& c : cases) {
        // Cleared for each command, so the numbers and the count line come from this command
        // alone.
        fresh();
        run("QQ1ABC", {c.command, "B"});
        EXPECT_EQ(listed(), c.want) << c.command;
        EXPECT_TRUE(sent_has(
            c.want.empty() ? sj("アクティブ・メッセージがみつかりません\n")
                           : string_printf(sjc("*** %u 個のアクティブ・メッセージがあります\n"),
                                           unsigned(c.want.size()))))
            << c.command;
    }
    fresh();
    run("QQ1ABC", {"LX", "L abc", "B"});
    EXPECT_EQ(listed(), std::vector<unsigned>{});
    std::string wrong = sj("コマンドがちがいます\n");
    // The first and the last place of the answer differ only when it was sent at least twice, once
    // for LX and once for L abc.
    EXPECT_NE(sent().find(wrong), sent().rfind(wrong)) << "both answered as wrong";
}

// With 25 new messages the listing asks after 20. The empty line answers that question and brings
// the other five, where the second run's \"..\" leaves it at 20.
TEST_F(Mailbox, ListLineLayoutAndPagingOfNewMessages) {
    for (int i = 0; i < 25; ++i) msg('B', "ALL", "QQ5XYZ", "bulletin");
    // First connect registers; everything visible is new after F.
    run("QQ1ABC", {"F", "L", "", ".."});
    EXPECT_TRUE(sent_has(sj("しばらくお待ちください\n")));
    EXPECT_TRUE(sent_has(sj("20/25 --- [..]:中止  [CR]:継続 >\n"))) << sent();
    EXPECT_EQ(listed().size(), 25u);
    // Five columns of number, a blank, then the type: the layout that listed() relies on.
    std::string line = "   25 B    ";
    EXPECT_TRUE(sent_has(line)) << sent();

    // ".." at the question stops the listing.
    fresh();
    run("QQ1ABC", {"F", "L", "..", "B"});
    EXPECT_EQ(listed().size(), 20u);
    EXPECT_TRUE(sent_has(sj("中止します\n")));

    // Cut at 79 bytes, one earlier when a double-byte character would be split.
    fresh();
    // 30 single bytes and four double-byte characters make 38 bytes, enough for the line limit to
    // fall among the double-byte ones.
    std::string subject = std::string(30, 'a') + sj("漢字漢字");
    msg('B', "ALL", "QQ5XYZ", subject.c_str());
    run("QQ1ABC", {"LL 1", "B"});
    std::istringstream in(sent());
    std::string l;
    // Without this flag the size check would pass unnoticed if no line held the subject.
    bool seen = false;
    while (std::getline(in, l))
        if (l.find("aaaa") != std::string::npos) {
            seen = true;
            EXPECT_EQ(l.size(), 78u) << "the 79th byte begins a double-byte character";
        }
    EXPECT_TRUE(seen) << sent();
}

TEST_F(Mailbox, ReadsBulletinsAndOwnMailOnlyUnlessSuperUser) {
    unsigned bull = msg('B', "ALL", "QQ5XYZ", "bull",
                        "R:970101/0000 @:QQ2BBS.#12.JNET1.JPN.AS\r\nR:970101/0000 @QQ3BBS\r\n"
                        "R:970101/0000 no at sign\r\nbody of bulletin\r\n");
    unsigned other = msg('P', "QQ7OTH", "QQ5XYZ", "secret", "private text\r\n");
    // A bulletin held as it came in is read all the same.
    unsigned held = msg('B', "ALL", "QQ5XYZ", "held", "held bulletin text\r\n");
    ff.fx.index->record_find(held);
    ff.fx.index->buffer().status |= store::kStatusHeld;
    ff.fx.index->record_write(ff.fx.index->buffer().record_number);
    // One command for each outcome: a bulletin, another station's mail, a held bulletin and a
    // number that does not exist.
    run("QQ1ABC", {"R " + std::to_string(bull), "R " + std::to_string(other),
                   "R " + std::to_string(held), "R 999", "B"});
    EXPECT_TRUE(sent_has("held bulletin text\n")) << sent();
    EXPECT_TRUE(sent_has("Msg for QQ1ABC\nPath: QQ0AAA!QQ2BBS!QQ3BBS!??????\nbody of bulletin\n"))
        << sent();
    EXPECT_TRUE(sent_has(sj("あなたはこのメッセージを読むことはできません\n")));
    EXPECT_FALSE(sent_has("private text"));
    EXPECT_TRUE(sent_has(sj("メッセージがみつかりません\n")));

    // RH: the own route line (its $R is its line end), then the stored lines
    // as they are.
    fresh();
    ff.fx.cfg.my_routeheader = "R:own line$R";
    run("QQ1ABC", {"RH " + std::to_string(bull), "RX 1", "B"});
    EXPECT_TRUE(
        sent_has("Msg for QQ1ABC\nR:own line\nR:970101/0000 @:QQ2BBS.#12.JNET1.JPN.AS\n"
                 "R:970101/0000 @QQ3BBS\nR:970101/0000 no at sign\nbody of bulletin\n"))
        << sent();
    EXPECT_FALSE(sent_has(sj("コマンドがちがいます")));  // RX sends nothing

    // A super user reads everything.
    fresh();
    // User 1 is QQ1ABC, registered by the first run. The flag is written to the user file between
    // sessions, and the next connect picks it up from there.
    UserRecord u = users.read(1);
    u.flags |= kUserSuper;
    users.write(1, u);
    run("QQ1ABC", {"R " + std::to_string(other), "B"});
    EXPECT_TRUE(sent_has("private text\n")) << sent();
}

// A caller whose set is UTF-8 reads a message's text in UTF-8 (one stored
// in UTF-8 as it came); the mailbox's own lines around it stay Shift-JIS.
TEST_F(Mailbox, MessageTextGoesInTheCallersSet) {
    ff.link.set = Charset::kUtf8;
    ff.fx.cfg.pmb_mail_header = {sj("$U 宛")};
    // Left without a character set mark: it is stored in Shift-JIS and must arrive converted.
    unsigned own = msg('B', "ALL", "QQ5XYZ", "bull", sj("本文です\r\n"));
    unsigned utf8 = msg('B', "ALL", "QQ5XYZ", "bull", "Grüße \xFF\r\n");
    unsigned latin = msg('B', "ALL", "QQ5XYZ", "bull", "caf\xE9 \x85\r\n");
    // The two other bodies need their set marked in the record, since their bytes alone do not
    // tell it.
    for (unsigned m : {utf8, latin}) {
        ff.fx.index->record_find(m);
        store::record_charset_set(ff.fx.index->buffer(),
                                  m == utf8 ? Charset::kUtf8 : Charset::kLatin1);
        ff.fx.index->record_write(ff.fx.index->buffer().record_number);
    }
    run("QQ1ABC", {"R " + std::to_string(own), "R " + std::to_string(utf8),
                   "R " + std::to_string(latin), "B"});
    EXPECT_TRUE(sent_has(sj("QQ1ABC 宛") + "\n\n本文です\n")) << sent();
    EXPECT_TRUE(sent_has("\nGrüße \xFF\n")) << sent();
    // The Latin-1 byte E9 becomes é, while 85 is sent as EF BF BD, the UTF-8 form of the
    // replacement character U+FFFD.
    EXPECT_TRUE(sent_has("\ncafé \xEF\xBF\xBD\n")) << sent();
    // One notice for three messages: the replaced Latin-1 byte is reported, but the FF in the
    // UTF-8 message went out as stored and counts as no loss.
    ASSERT_EQ(ff.fx.sink.notices.size(), 1u);
    EXPECT_TRUE(ff.fx.sink.logged(
        "ERR", ("QQ1ABC: message " + std::to_string(latin) + " went with 1 characters").c_str()));
}

// A body that cannot be read whole is answered as missing: the caller never
// gets a part (here nothing) of it as if it were the whole message.
TEST_F(Mailbox, AnUnreadableBodyIsNotSentAsTheMessage) {
    unsigned n = msg('B', "ALL", "QQ5XYZ", "bull", "body of bulletin\r\n");
    const std::string path = ff.fx.index->body_path(n);
    // The file has to go first, because a directory cannot be created under a name in use.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);  // opens, but every read fails
    run("QQ1ABC", {"R " + std::to_string(n), "B"});
    EXPECT_TRUE(sent_has(string_printf(sjc("メッセージ(%s)がみつかりません\n"), path.c_str())))
        << sent();
}

TEST_F(Mailbox, KillsOnlyMailOfTheCaller) {
    unsigned mine = msg('P', "QQ1ABC", "QQ5XYZ");
    unsigned sent_by = msg('B', "ALL", "QQ1ABC");
    unsigned theirs = msg('B', "ALL", "QQ5XYZ");
    // Tries mail to the caller, mail from the caller, someone else's, an unknown number and no
    // number at all. The first two are killed; the other three each get their own answer.
    run("QQ1ABC", {"K " + std::to_string(mine), "K " + std::to_string(sent_by),
                   "K " + std::to_string(theirs), "K 999", "K", "B"});
    // Finds the record again for each question, since the index has one buffer that holds the
    // record found last.
    auto status = [&](unsigned m) {
        ff.fx.index->record_find(m);
        return ff.fx.index->buffer().status & store::kStatusKilled;
    };
    EXPECT_TRUE(status(mine));
    EXPECT_TRUE(status(sent_by));
    EXPECT_FALSE(status(theirs));
    EXPECT_TRUE(sent_has(sj("削除することはできません\n")));
    EXPECT_TRUE(sent_has(sj("メッセージが見つかりません\n")));
    EXPECT_TRUE(sent_has(sj("コマンドがちがいます\n")));
}

TEST_F(Mailbox, PlainUserSendsWithPromptsAndBulletinGetsBid) {
    // After each send command comes the subject, then text up to /EX. The second command follows
    // at once, which shows that the session is back at its prompt.
    run("QQ1ABC",
        {"SB ALL @ JPN", "Hello all", "line one", "/EX", "SP QQ5XYZ", "Hi", "x", "/EX", "B"});
    EXPECT_TRUE(sent_has("Subject:\nMessage: [/EX]:EOF\n")) << sent();
    // Both reads below need these two records, so the test stops here if one is missing.
    ASSERT_EQ(ff.fx.index->count(), 2u);
    store::IndexRecord b, p;
    ff.fx.index->record_read(1, b);
    ff.fx.index->record_read(2, p);
    EXPECT_EQ(store::field_get(b.subject), "Hello all");
    EXPECT_EQ(store::field_get(b.from), "QQ1ABC");
    EXPECT_FALSE(store::field_get(b.bid).empty());
    EXPECT_TRUE(store::field_get(p.bid).empty());
}

TEST_F(Mailbox, FiveUnknownCommandsDisconnectButAListResetsTheCount) {
    // X, Y, Z, 9 and BX make five errors, so the link drops with lines still queued.
    run("QQ1ABC", {"X", "Y", "Z", "9", "BX", "?", "W"});
    EXPECT_TRUE(sent_has("*** Too many errors\n"));
    EXPECT_TRUE(ff.link.dropped);
    EXPECT_FALSE(ff.link.steps.empty()) << "W was never read";
    EXPECT_TRUE(host.showed(sj("エラーが規定回数を越えましたので、ディスコネクトします")));

    fresh();
    // Eight errors in all, but the L after the fourth starts the count again, so neither group
    // reaches five and BYE is still read.
    run("QQ1ABC", {"X", "Y", "Z", "9", "L", "X", "Y", "Z", "9", "BYE"});
    EXPECT_FALSE(sent_has("*** Too many errors"));
    EXPECT_TRUE(ff.link.steps.empty());
    // bye is upper-cased and ends with the end title.
    EXPECT_TRUE(sent_has("73 from the mailbox\n"));
}

TEST_F(Mailbox, ZabuSystemIdGivesAutomaticAccessMode) {
    msg('B', "ALL", "QQ5XYZ", "auto listed");
    // The first A comes before the system ID and must be refused; the second comes after it and
    // switches the mode.
    run("QQ4ZAB", {"A", "[ZABU-9.17.10235-PFMHI$]", "A", "LL 1", "R 1", "B"});
    EXPECT_TRUE(automatic);
    std::string s = sent();
    // Before the system ID, A is a wrong command.
    EXPECT_LT(s.find(sj("コマンドがちがいます")), s.find("Change to ZABU Auto Access Mode\n"));
    EXPECT_TRUE(sent_has("ZABU MODE >\n"));
    EXPECT_TRUE(sent_has("Msg# Stat Size To     From   @BBS   Date/Time Title\n")) << s;
    EXPECT_TRUE(sent_has("Message-ID: <"));
    EXPECT_TRUE(sent_has("Subject: auto listed\n"));
    EXPECT_FALSE(sent_has("73 from the mailbox"));  // B for a partner: no end title
    EXPECT_FALSE(sent_has(sj("アクティブ・メッセージ")));
    EXPECT_EQ(forwarding.fbb, 0);

    // With the batch protocol on both sides, the FBB dialogue runs and ends it.
    fresh();
    ff.fx.cfg.fbb_protocol = 1;
    // The L must stay unread, as the session ends with the batch dialogue.
    run("QQ2BBS", {"[FBB-7.0.11-AFHMRX$]", "L"});
    EXPECT_EQ(forwarding.fbb, 1);
    EXPECT_FALSE(ff.link.steps.empty());

    // F> sends what waits and drops the link; only for a partner.
    fresh();
    ff.fx.cfg.fbb_protocol = 0;
    // F> is sent both before and after the system ID, and a single send-up shows that the first
    // one was not obeyed.
    run("HOME", {"F>", "[RLI-15.25-H$]", "F>", "L"});
    EXPECT_EQ(forwarding.send_ups, 1);
    EXPECT_TRUE(ff.link.dropped);
    EXPECT_FALSE(ff.link.steps.empty());
}

TEST_F(Mailbox, RemoteShutdownNeedsExactlyQuitAndThePassword) {
    // Has to exist before the session runs, because the checks below read the log lines collected
    // during it.
    testing::RecordingSink sink;
    // Four wrong attempts: no password, a short one, one in the wrong case, and the right one with
    // a word after it. The fifth is accepted, so the command word may be in small letters while
    // the password must match exactly. L is never read.
    run("QQ1ABC", {"Q", "QUIT Secret", "QUIT secret9", "QUIT Secret9 now", "quit Secret9", "L"});
    EXPECT_EQ(host.cause, session::QuitCause::kRemote);
    std::string wrong = sj("コマンドがちがいます\n");
    std::size_t wrongs = 0;
    for (std::size_t p = sent().find(wrong); p != std::string::npos; p = sent().find(wrong, p + 1))
        ++wrongs;
    EXPECT_EQ(wrongs, 4u);
    EXPECT_TRUE(
        sent_has(sj("リモート・シスオペにより当システムをダウンします\n73 from the mailbox\n")));
    EXPECT_TRUE(ff.link.dropped);
    EXPECT_FALSE(ff.link.steps.empty());
    EXPECT_TRUE(sink.logged("SYS", "リモートシスオペによるシャットダウン"));
    bool rx = false;
    for (const auto& e : sink.logs) {
        // Searched without its first letter, so that both Secret and secret would be found, also
        // in the failed attempts.
        EXPECT_EQ(e.text.find("ecret"), std::string::npos) << e.category << e.text;
        // Eight stars stand for the seven characters of Secret9, so the logged line does not give
        // away the length either.
        if (e.category == "RX " && e.text == "QQ1ABC > ZABU : quit ********") rx = true;
    }
    EXPECT_TRUE(rx);
    for (const auto& s : host.shown) EXPECT_EQ(s.find("ecret"), std::string::npos) << s;

    // Without a password set, nothing shuts the station down.
    fresh();
    // The host would otherwise still report the quit of the first run as pending.
    host.cause = session::QuitCause::kNone;
    ff.fx.cfg.remote_sysop_passwd.clear();
    EXPECT_EQ(run("QQ1ABC", {"QUIT ", "B"}), session::LoopResult::kNext);
    EXPECT_EQ(host.cause, session::QuitCause::kNone);
}

TEST_F(Mailbox, CatastrophicPatternEndsTheCommandAndTheSessionGoesOn) {
    // Subjects of 60 a's without a b can never match (a*)*b, and a backtracking search tries a
    // huge number of ways to split the a's before it gives up.
    for (int i = 0; i < 60; ++i) msg('B', "ALL", "QQ5XYZ", std::string(60, 'a').c_str());
    budget = std::chrono::milliseconds(30);
    // The second pattern has an unclosed bracket and is refused as invalid instead of timed out.
    // LL 1 then shows that the session still answers.
    run("QQ1ABC", {"LT (a*)*b", "L> [", "LL 1", "B"});
    EXPECT_TRUE(sent_has(sj("*** 検索に時間がかかりすぎるため打ち切りました\n"))) << sent();
    EXPECT_TRUE(sent_has(sj("検索パターンが正しくありません\n")));
    EXPECT_EQ(listed().size(), 1u);  // LL 1 still answered
}

TEST_F(Mailbox, RefusedByTheHourOrAsExcludedUser) {
    // Twenty-four X, one for each hour, refuse this caller whatever time the clock shows.
    access = {{"QQ1ABC", std::string(24, 'X'), "x"}};
    run("QQ1ABC", {"L"});
    EXPECT_TRUE(host.showed(sj("この時間帯はアクセス拒否[QQ1ABC]")));
    EXPECT_TRUE(ff.link.dropped);
    // The refusal comes before anything else: no system ID is sent and the caller is not
    // registered as a user.
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(users.count(), 0u);

    fresh();
    access.clear();
    // Added ahead of the connect, so the session finds the caller already marked as excluded.
    users.add("QQ9BAD", 0, kUserExcluded);
    run("QQ9BAD", {"L"});
    EXPECT_TRUE(host.showed(sj("排他ユーザ")));
    EXPECT_TRUE(ff.link.dropped);
    EXPECT_FALSE(sent_has("ZABU >"));
}

TEST_F(Mailbox, UrgentMessageTakesOneLineWithCallerAndTime) {
    run("QQ1ABC", {"U now", "U", "Tower down!", "B"});
    EXPECT_TRUE(sent_has(sj("現在の緊急メッセージは <none> です\n")));
    EXPECT_TRUE(sent_has(sj("緊急メッセージを受理しました\n")));
    // The stored text is the caller's line followed by call and time in brackets. The time is not
    // compared; the next check just makes sure that the bracket closes.
    EXPECT_EQ(host.urgent.rfind("Tower down! [QQ1ABC ", 0), 0u) << host.urgent;
    EXPECT_EQ(host.urgent.back(), ']');
    EXPECT_EQ(host.alerts, 2);
}

// The called side's security check: the caller answers from its own copy.
TEST_F(Mailbox, SecurityCheckPassesWithTheSameTableAndFailsWithout) {
    ff.fx.cfg.security = 1;
    std::string path = session::sid_path(ff.fx.cfg, "QQ4ZAB");
    ASSERT_EQ(session::sid_create(ff.fx.index->files(), path, random), 0);
    auto table = session::sid_load(ff.fx.index->files(), path);
    // The first round answers with the station's own table and must pass; the second uses a table
    // filled with 7 and must fail.
    for (const auto& [theirs, pass] :
         {std::pair{table, true},
          {std::optional<session::SidTable>(session::SidTable(session::kSidWords, 7)), false}}) {
        fresh();
        testing::RecordingSink sink;
        bool answered = false;
        // Plays the partner from inside the link's read: it waits until the challenge has been
        // sent, works out the answer and puts it into the script. theirs is copied in by name
        // because a structured binding could not be captured by [&] before C++20.
        ff.link.on_read = [&, theirs = theirs] {
            std::size_t at = ff.link.sent.find("$]\n", ff.link.sent.find("ZABU >\n"));
            if (answered || ff.link.sent.find("[ZABU") == std::string::npos) return;
            // Skips the first prompt, whose text with its line end is 7 characters long; the lines
            // after it are the challenge.
            std::istringstream in(ff.link.sent.substr(ff.link.sent.find("ZABU >\n") + 7));
            std::vector<std::string> ls;
            std::string l;
            while (std::getline(in, l)) ls.push_back(l);
            // Too few lines means that the challenge is not complete yet, so a later read tries
            // again.
            if (ls.size() < session::kSidLines) return;
            (void)at;
            // Set before answering, so later reads do not add a second answer. The check after the
            // run uses it to prove that the exchange took place.
            answered = true;
            ScriptedLink side;
            for (const auto& c : ls) side.line(c);
            session::SecureRandom r;
            SidPartnerLine side_line(side);
            // Expected to succeed with the wrong table as well: the partner always produces an
            // answer, and judging it is the session's part.
            ASSERT_TRUE(session::sid_respond(side_line, theirs, r));
            std::istringstream ans(side.sent);
            std::vector<ScriptedLink::Step> front;
            while (std::getline(ans, l)) front.push_back({ReadStatus::kLine, l});
            // Put in front of the queued lines, so that the session reads the answer before A and
            // B.
            ff.link.steps.insert(ff.link.steps.begin(), front.begin(), front.end());
        };
        run("QQ4ZAB", {"[ZABU-9.17.10235-PMHI$]", "A", "B"});
        // The callback refers to variables of this loop round, so it is removed before they go.
        ff.link.on_read = nullptr;
        EXPECT_TRUE(answered);
        EXPECT_EQ(sent_has("Change to ZABU Auto Access Mode\n"), pass) << sent();
        EXPECT_EQ(sink.logged("SEC", "不正なSecurity ID"), !pass);
        EXPECT_TRUE(ff.link.dropped);
    }
}

}  // namespace
}  // namespace zabu::mailbox
