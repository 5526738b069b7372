#include "ui/screens/compose.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "link/link_test_support.h"
#include "platform/fake/fake_file_system.h"
#include "store/index.h"
#include "ui/screens/screens_fixture.h"

namespace zabu::screens {
namespace {

namespace k = platform;
using store::field_get;
using testing::StationFixture;

// Post hooks that remember what posting asked of them.
struct RecordingHooks : PostHooks {
    std::optional<std::string> swap(std::string_view bbs) override {
        if (bbs == "OLD") return std::string("NEW");
        return std::nullopt;
    }
    std::vector<FriendEntry> friends() override { return friend_list; }
    void distribute(store::IndexRecord& r) override {
        distributed.push_back(field_get(r.to));
        for (const std::string& id : partners) {
            for (auto& s : r.slots) {
                if (s.station[0] != 0) continue;
                store::field_set(s.station, id);
                s.state = store::kSlotToForward;
                break;
            }
        }
    }
    void friend_update(const store::IndexRecord& r) override {
        friend_updates.push_back(field_get(r.to));
    }
    void file_server(unsigned record) override { served.push_back(record); }

    std::vector<FriendEntry> friend_list;
    std::vector<std::string> partners, distributed, friend_updates;
    std::vector<unsigned> served;
};

struct ComposeTest : ::testing::Test, StationFixture {
    RecordingHooks hooks;
    MailWriter writer{st, hooks};
    ComposeTest() { st.config.mail_signature.clear(); }
    ComposeForm form(char type, const char* to, const std::string& include = "") {
        ComposeForm f;
        f.type = type;
        f.to = to;
        f.from = "QQ0AAA";
        f.subject = "subject";
        f.edit = false;
        f.header = false;
        f.signature = false;
        f.include = include;
        return f;
    }
};

TEST_F(ComposeTest, TheSizeLimitHoldsAbove10000Bytes) {
    // The include follows a CR LF: 9998 bytes make a 10000-byte message.
    for (std::size_t bytes : {9998u, 9999u}) {
        std::string inc = dir.path().string() + "/inc" + std::to_string(bytes);
        write(inc, std::string(bytes, 'x'));
        ComposeForm f = form('P', "QQ1XYZ", inc);
        ASSERT_EQ(writer.post(f), 0);
    }
    store::IndexRecord small = record(1), big = record(2);
    EXPECT_EQ(small.size, 10000);
    EXPECT_FALSE(small.status & store::kStatusHeld);
    EXPECT_EQ(big.size, 10001);
    EXPECT_TRUE(big.status & store::kStatusHeld);
    EXPECT_TRUE(sink.noticed("メールサイズが転送許容範囲を超えているのでホールドします"));
}

TEST_F(ComposeTest, PostingFillsTheRecordAndCallsTheHooks) {
    hooks.partners = {"QQ5BBS", "QQ6BBS"};
    ComposeForm f = form('P', "JQ1ABC");
    f.to_bbs = "OLD";
    f.route = "#X.JPN";
    ASSERT_EQ(writer.post(f), 0);
    store::IndexRecord r = record(1);
    EXPECT_EQ(field_get(r.to_bbs), "NEW");  // swapped, route cleared
    EXPECT_EQ(field_get(r.route), "");
    EXPECT_EQ(field_get(r.from_bbs), "QQ0AAA");
    EXPECT_EQ(field_get(r.slots[0].station), "QQ0AAA");
    EXPECT_EQ(r.slots[0].state, store::kSlotReceivedFrom);
    // Two partners without '+': personal mail gets a bulletin ID too.
    EXPECT_EQ(field_get(r.bid), "QQ0AAA00.001");
    EXPECT_EQ(st.bid.bid_known("QQ0AAA00.001"), 1);  // a copy coming back is refused
    EXPECT_TRUE(st.env.active_get(1));
    EXPECT_EQ(hooks.friend_updates, std::vector<std::string>{"JQ1ABC"});
    EXPECT_EQ(hooks.served, std::vector<unsigned>{1});
    EXPECT_EQ(sink.logged_mask("CON", "POST SP JQ1ABC@NEW. L:0 S:subject"), 256u);

    ComposeForm cancel = form('B', "ALL");
    cancel.subject = "..";
    EXPECT_EQ(writer.post(cancel), -1);
    EXPECT_EQ(st.index.count(), 1u);
}

TEST_F(ComposeTest, AddressCompletionAsksTheFriends) {
    hooks.friend_list = {{1, "QQ1XYZ", "QQ2BBS", "#TKY.JPN", "", false},
                         {2, "QQ3ABC", "QQ4BBS", "#OSK.JPN", "", false}};
    struct Case {
        const char *to, *bbs, *want_bbs, *want_route;
    } cases[] = {
        {"QQ1XYZ", "", "QQ2BBS", "#TKY.JPN"},        // the friend's home
        {"QQ7AAA", "QQ4BBS", "QQ4BBS", "#OSK.JPN"},  // the route of a friend's BBS
        {"QQ1XYZ", "%", "", ""},                     // "%" clears both
    };
    for (const Case& c : cases) {
        ComposeForm f = form('P', c.to);
        f.to_bbs = c.bbs;
        writer.address_complete(f);
        EXPECT_EQ(f.to_bbs, c.want_bbs) << c.to;
        EXPECT_EQ(f.route, c.want_route) << c.to;
    }
}

TEST_F(ComposeTest, AnEditorThatCannotStartHoldsTheMessage) {
    runner.program = [](const std::vector<std::string>&) { return -1; };
    ComposeForm f = form('P', "QQ1XYZ");
    f.edit = true;
    ASSERT_EQ(writer.post(f), 0);
    EXPECT_TRUE(record(1).status & store::kStatusHeld);
    EXPECT_TRUE(sink.noticed("エディタの起動に失敗しました"));
    ASSERT_FALSE(runner.commands.empty());
    EXPECT_EQ(runner.commands[0], "ed " + st.index.body_path(1));
}

TEST_F(ComposeTest, FollowUpCarriesReferencesAndTheNewSubject) {
    add('B', "ALL", "QQ1XYZ", "Re: x (QQ9ZZZ)", "References: <5@QQ8BBS>\r\nbody\r\n");
    // Form confirmed, quotation cancelled.
    keys({k::kKeyCr, k::kKeyEsc});
    ASSERT_TRUE(writer.reply(1, 1));
    store::IndexRecord r = record(2);
    EXPECT_EQ(field_get(r.subject), "Re2: x (QQ9ZZZ,QQ1XYZ)");
    EXPECT_EQ(r.type, 'B');
    EXPECT_EQ(field_get(r.to), "ALL");
    std::string body = read(st.index.body_path(r.message_number));
    EXPECT_NE(body.find("References: <1@QQ1BBS> by QQ1XYZ@QQ1BBS\r\n"), std::string::npos);
    EXPECT_NE(body.find("            <5@QQ8BBS>\r\n"), std::string::npos);
    EXPECT_EQ(body.find("body"), std::string::npos);  // no quotation
}

TEST_F(ComposeTest, FollowUpToPosterBecomesAReply) {
    add('B', "ALL", "QQ1XYZ", "question", "Followup-To: poster\r\nwhat?\r\n");
    keys({k::kKeyCr, k::kKeyCr});
    ASSERT_TRUE(writer.reply(1, 1));
    store::IndexRecord r = record(2);
    EXPECT_EQ(field_get(r.subject), "Re: question");
    EXPECT_EQ(field_get(r.to), "QQ1XYZ");
    EXPECT_EQ(r.type, 'P');
    EXPECT_TRUE(r.status & store::kStatusUnread);
}

// A reply quotes a UTF-8 message as the Shift-JIS it reads as, and is itself
// the station's own Shift-JIS mail.
TEST_F(ComposeTest, ReplyQuotesAMessageThroughItsSet) {
    add('P', "QQ0AAA", "DL1ABC", "Hallo",
        "Gr\xC3\xBC\xC3\x9F"
        "e 晴れ\r\n");
    store::IndexRecord m = record(1);
    store::record_charset_set(m, Charset::kUtf8);
    st.index.record_write(1, m);
    keys({k::kKeyCr, k::kKeyCr});
    ASSERT_TRUE(writer.reply(1, 0));
    store::IndexRecord r = record(2);
    const std::string body = read(st.index.body_path(r.message_number));
    EXPECT_NE(body.find("Grusse " + sj("晴れ")), std::string::npos) << body;
    EXPECT_EQ(store::record_charset(r), Charset::kSjis);
}

// A bulletin whose File is a pattern: the chooser lists the matching files,
// the ticked ones go out as a series spaced by the interval typed as a time
// value.
TEST_F(ComposeTest, SeriesPostsTheChosenFilesAtTheTimeValueInterval) {
    std::string d = dir.path().string() + "/pics/";
    std::filesystem::create_directories(d);
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.dat"})
        write(d + n, std::string(n) + "\r\n");
    std::string pattern = d + "*.TXT";
    ASSERT_LT(pattern.size(), 63u);
    struct Case {
        const char* interval;  // typed over the offered "3"
        std::uint32_t seconds;
    };
    const Case cases[] = {{"90M", 90 * 60}, {"1day", 86400}, {"2", 7200}};
    for (const Case& c : cases) {
        std::filesystem::remove(dir.path() / "ZABU.BUL");  // no address menu first
        unsigned before = st.index.count();
        bool chooser = false;
        clock.set_input_check([&](std::span<const int> fds) {
            if (screen.dump().find("該当ファイル") != std::string::npos) chooser = true;
            return kb.pace(fds);
        });
        // The form: UP twice reaches File; the subject; CR confirms.
        keys({k::kKeyUp, k::kKeyUp});
        for (char ch : pattern) key(k::key_ascii(static_cast<unsigned char>(ch)));
        key(k::kKeyUp);
        for (char ch : std::string("pics")) key(k::key_ascii(static_cast<unsigned char>(ch)));
        key(k::kKeyCr);
        // The chooser: a.txt ticked, CR on c.txt; b.txt is left out.
        keys({k::kKeySpace, k::kKeyDown, k::kKeyDown, k::kKeyCr});
        // Subject and B-ID as offered, then the interval.
        keys({k::kKeyCr, k::kKeyCr, k::kKeyBs});
        for (const char* ch = c.interval; *ch; ++ch)
            key(k::key_ascii(static_cast<unsigned char>(*ch)));
        key(k::kKeyCr);
        std::uint32_t now = static_cast<std::uint32_t>(clock.unix_time());
        writer.write_bulletin();
        clock.set_input_check([this](std::span<const int> fds) { return kb.pace(fds); });

        EXPECT_TRUE(chooser) << c.interval;
        ASSERT_EQ(st.index.count(), before + 2) << c.interval;
        store::IndexRecord one = record(before + 1), two = record(before + 2);
        EXPECT_EQ(field_get(one.subject), "pics (1/2)") << c.interval;
        EXPECT_EQ(field_get(two.subject), "pics (2/2)") << c.interval;
        EXPECT_NE(read(st.index.body_path(one.message_number)).find("a.txt"), std::string::npos);
        EXPECT_NE(read(st.index.body_path(two.message_number)).find("c.txt"), std::string::npos);
        EXPECT_LE(two.forward_after - one.forward_after - c.seconds, 1u) << c.interval;
        EXPECT_LE(one.forward_after - now, 1u) << c.interval;
    }
}

// ESC in the chooser sends nothing.
TEST_F(ComposeTest, SeriesLeftInTheChooserSendsNothing) {
    std::string d = dir.path().string() + "/pics/";
    std::filesystem::create_directories(d);
    write(d + "a.txt", "a\r\n");
    keys({k::kKeyUp, k::kKeyUp});
    for (char ch : d + "*.TXT") key(k::key_ascii(static_cast<unsigned char>(ch)));
    keys({k::kKeyUp, k::key_ascii('s'), k::kKeyCr, k::kKeyEsc});
    writer.write_bulletin();
    EXPECT_EQ(st.index.count(), 0u);
    EXPECT_TRUE(sink.noticed("該当するファイルは見つかりません"));
}

TEST_F(ComposeTest, ReplyToAMissingMessageSaysSo) {
    EXPECT_FALSE(writer.reply(77, 0));
    EXPECT_TRUE(sink.noticed("メッセージが見つかりません"));
}

TEST(ExternalWords, DollarsBecomeThePathWordByWord) {
    EXPECT_EQ(external_words("PRT $$ $", "/m/1"), (std::vector<std::string>{"PRT", "$", "/m/1"}));
    EXPECT_EQ(external_words("v\t-f=$x", "a b"), (std::vector<std::string>{"v", "-f=a bx"}));
}

TEST(EditorText, ConvertsBothWaysAndNamesLostCharacters) {
    std::string sjis = sj("漢字") + "\r\nline\r\n";
    std::string utf8 = text_to_utf8(sjis);
    EXPECT_EQ(utf8, "漢字\nline\n");
    SjisText back = text_from_utf8(utf8);
    EXPECT_EQ(back.text, sjis);
    EXPECT_TRUE(back.bad_lines.empty());
    back = text_from_utf8("ok\nsnow \u2603 here\n");
    EXPECT_EQ(back.bad_lines, std::vector<int>{2});
    EXPECT_EQ(back.text, "ok\r\nsnow \x81\xac here\r\n");
}

}  // namespace
}  // namespace zabu::screens

namespace zabu::screens {
namespace {

// The file-edit menu's configuration item opens the file the station read
// (here zabu.cfg), not a ZABU.CFG that is not there.
TEST_F(ComposeTest, TheConfigurationItemEditsTheFileInUse) {
    st.config.path = dir.path().string() + "/zabu.cfg";
    write(st.config.path, "[personal]\r\n@MYCALL=QQ0AAA\r\n");
    std::string edited;
    runner.program = [&](const std::vector<std::string>& argv) {
        edited = read(argv.back());
        return 0;
    };
    key('C');
    station_file_edit(st, writer);
    EXPECT_EQ(edited, "[personal]\r\n@MYCALL=QQ0AAA\r\n");
}

// A stored body goes to the editor straight from its set: accents Shift-JIS
// lacks reach the editor whole.
TEST(EditorText, StoredBodyGoesToTheEditorFromItsSet) {
    EXPECT_EQ(editor_text("caf\xE9\r\nM\xFC"
                          "nchen\r\n",
                          Charset::kLatin1),
              "café\nMünchen\n");
    EXPECT_EQ(editor_text("Grüße 😀\r\n", Charset::kUtf8), "Grüße 😀\n");
    EXPECT_EQ(editor_text(sj("表ソ\r\n"), Charset::kSjis), "表ソ\n");
}

TEST_F(ComposeTest, TheTncMonitorIsOffWhileTheEditorRuns) {
    link::PortSettings settings;
    settings.ports[0].in_use = true;
    settings.ports[0].tnc = link::kTncTnc2;
    link::testing::ScriptedTnc* tnc = nullptr;
    st.ports.ports_configure(settings, [&tnc](int, const std::string&, bool, platform::LineError*) {
        auto l = std::make_unique<link::testing::ScriptedTnc>();
        tnc = l.get();
        return std::unique_ptr<platform::SerialLine>(std::move(l));
    });
    st.ports.ports_open_all();
    ASSERT_NE(tnc, nullptr);
    st.config.async_msg_always = 1;
    std::vector<std::string> during;
    runner.program = [&](const std::vector<std::string>&) {
        during = tnc->commands;
        return 0;
    };
    std::string path = dir.path().string() + "/note.txt";
    write(path, "text\r\n");
    ASSERT_TRUE(writer.edit_file(path));
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.back(), "MONITOR OFF");
    EXPECT_EQ(tnc->commands.back(), "MONITOR ON");  // as configured
}

}  // namespace
}  // namespace zabu::screens

namespace zabu::screens {
namespace {

// Writing mail onto an in-memory disk with faults.
struct ComposeOnFakeDisk : ::testing::Test, platform::FakeDiskHolder, StationFixture {
    ComposeOnFakeDisk() : StationFixture(&disk) { st.config.mail_signature.clear(); }
    RecordingHooks hooks;
    MailWriter writer{st, hooks};
    ComposeForm form(const std::string& include) {
        ComposeForm f;
        f.type = 'B';
        f.to = "ALL";
        f.from = "QQ0AAA";
        f.subject = "subject";
        f.edit = f.header = f.signature = false;
        f.include = include;
        return f;
    }
};

// A message file that cannot be written whole stores nothing and says so:
// no record, no body, no bulletin ID, the message number free. Once the
// disk is right the same mail posts whole.
TEST_F(ComposeOnFakeDisk, AFailedBodyWriteStoresNothing) {
    using Op = platform::FakeFileSystem::Op;
    const std::string inc = dir.path().string() + "/inc.txt";
    const std::string text(3000, 't');
    const std::string body_path = st.index.body_path(1);
    struct Case {
        const char* what;
        platform::FakeFileSystem::Fault fault;
        std::uint64_t room;  // beyond what is used
    };
    const Case cases[] = {
        {"disk full", {Op::kOpen, "none"}, 100},
        {"write fails", {Op::kWrite, body_path + ".tmp"}, 1u << 20},
        {"flush fails", {Op::kSync, body_path + ".tmp"}, 1u << 20},
        {"rename fails", {Op::kRename, body_path}, 1u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disk.faults_clear();
        disk.capacity_set(std::uint64_t{1} << 30);
        disk.put(inc, text);
        const std::string bids = disk.contents(st.config.system_dir + "ZABU.BID");
        const auto next = st.env.block().next_message_number;
        sink.notices.clear();
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        ComposeForm f = form(inc);
        EXPECT_EQ(writer.post(f), -1);
        EXPECT_EQ(st.index.count(), 0u);
        EXPECT_FALSE(disk.exists(body_path));
        EXPECT_FALSE(disk.exists(body_path + ".tmp"));
        EXPECT_EQ(st.env.block().next_message_number, next);
        EXPECT_EQ(disk.contents(st.config.system_dir + "ZABU.BID"), bids);
        EXPECT_TRUE(sink.noticed("メールは保存されません"));
        EXPECT_TRUE(sink.logged("ERR", "nothing is stored"));
        EXPECT_EQ(disk.contents(inc), text);  // the operator's file is untouched
    }
    disk.faults_clear();
    disk.capacity_set(std::uint64_t{1} << 30);
    ComposeForm f = form(inc);
    ASSERT_EQ(writer.post(f), 0);
    EXPECT_EQ(disk.contents(body_path), "\r\n" + text);  // the include follows a CR LF
    EXPECT_EQ(record(1).size, text.size() + 2);
}

// An include file that cannot be read: the copy notice, and the message is
// stored without it.
TEST_F(ComposeOnFakeDisk, AnUnreadableIncludeIsLeftOut) {
    const std::string inc = dir.path().string() + "/inc.txt";
    disk.put(inc, "included\r\n");
    disk.fault_add({platform::FakeFileSystem::Op::kShortRead, inc});
    ComposeForm f = form(inc);
    ASSERT_EQ(writer.post(f), 0);
    EXPECT_TRUE(sink.noticed("のコピーに失敗しました"));
    EXPECT_EQ(disk.contents(st.index.body_path(1)), "");
    EXPECT_EQ(record(1).size, 0);
}

// The editor's UTF-8 text goes back into the file whole, or stays where the
// editor saved it and the operator is told where: never a file half
// written, never the text lost.
TEST_F(ComposeOnFakeDisk, EditedTextIsStoredWholeOrKept) {
    const std::string path = dir.path().string() + "/m";
    const std::string edited = path + ".txt";
    disk.put(path, "old\r\n");
    disk.put(edited, "漢字\nnew\n");
    disk.capacity_set(disk.used() + 4);
    EXPECT_FALSE(edited_text_store(disk, edited, path));
    EXPECT_EQ(disk.contents(path), "old\r\n");
    EXPECT_EQ(disk.contents(edited), "漢字\nnew\n");
    EXPECT_TRUE(sink.noticed("に残してあります"));
    EXPECT_TRUE(sink.logged("ERR", ("the text is kept in " + edited).c_str()));

    disk.capacity_set(std::uint64_t{1} << 30);
    EXPECT_TRUE(edited_text_store(disk, edited, path));
    EXPECT_EQ(disk.contents(path), sj("漢字") + "\r\nnew\r\n");
    EXPECT_FALSE(disk.exists(edited));
}

}  // namespace
}  // namespace zabu::screens
