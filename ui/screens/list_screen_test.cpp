/*
 * Drives the message list through whole runs on a test station: a test stores messages, queues
 * keys, calls list_run and then looks at the index records, active marks, notices, log or screen.
 * A run ends with a closing key or when the queued keys run out, and the list keeps its mode and
 * order for the next one. What shows while the list waits is copied from the clock's input check.
 * Failing writes come from a fake disk, and the extended-menu table gets a new station for each
 * case.
 */
#include "ui/screens/list_screen.h"

#include <gtest/gtest.h>

#include "common/colors.h"
#include "common/text.h"
#include "platform/fake/fake_file_system.h"
#include "store/index.h"
#include "ui/screens/screens_fixture.h"

namespace zabu::screens {
namespace {

namespace k = platform;
using store::field_get;
using testing::StationFixture;

struct PagerCall {
    std::string path;
    unsigned record;
};

// Reading tools whose pager records its calls and answers with an action.
ReadingTools recording_tools(std::vector<PagerCall>& calls, int action = kActionNone) {
    ReadingTools t;
    // calls is captured by reference, so the vector has to outlive the list that holds these
    // tools; action is captured by value and answers each call.
    t.page = [&calls, action](session::Station&, ListServices&, const std::string& path,
                              store::IndexRecord& r) {
        calls.push_back({path, r.record_number});
        return action;
    };
    return t;
}

struct ListTest : ::testing::Test, StationFixture {
    session::LoopResult run(MessageList& list) { return list.list_run(st); }
};

// Traced for five records with 3 and 5 active: in mode 2 newest first, position 4 is record 1; in
// mode 1 newest first, position 0 is 5 and position 1 is 3, and oldest first swaps those two.
TEST_F(ListTest, PositionToRecordByModeAndOrder) {
    for (int i = 0; i < 5; ++i) add('B', "ALL", "QQ1XYZ", "s");
    for (unsigned n : {1u, 2u, 4u}) st.env.active_set(n, false);  // active: 3 and 5
    MessageList list(no_mail);
    run(list);  // opens on this station; no keys: back to automatic mode
    struct Case {
        int mode, order;
        unsigned pos, want;
    } cases[] = {
        {2, 0, 0, 5}, {2, 0, 4, 1}, {2, 1, 0, 1}, {2, 1, 4, 5},
        {1, 0, 0, 5}, {1, 0, 1, 3}, {1, 1, 0, 3}, {1, 1, 1, 5},
    };
    for (const Case& c : cases) {
        list.mode = c.mode;
        list.order = c.order;
        EXPECT_EQ(list.position_record(c.pos, false), c.want) << c.mode << c.order << c.pos;
    }
    list.mode = 1;
    EXPECT_EQ(list.line_count(), 2u);
    EXPECT_EQ(list.position_record(2), 1u);  // none there: record 1, with the notice
    EXPECT_TRUE(sink.noticed("アクティブなメッセージはありません"));
}

// ESC returns kNext with no quit pending, while f2 returns kQuit and records the operator as the
// cause; both ways out are taken from the same list object.
TEST_F(ListTest, EscGoesToAutomaticModeAndF2EndsTheProgram) {
    add('B', "ALL", "QQ1XYZ", "s");
    MessageList list(no_mail);
    key(k::kKeyEsc);
    EXPECT_EQ(run(list), session::LoopResult::kNext);
    EXPECT_FALSE(st.quit.pending());
    key(k::key_f(2));
    EXPECT_EQ(run(list), session::LoopResult::kQuit);
    EXPECT_EQ(st.quit.cause(), session::QuitCause::kOperator);
}

// Without a TNC there is no automatic mode to go back to, so the ESC that gives kNext elsewhere
// gives kQuit here. f1 just puts up its notice and leaves the list open, which is why a second key
// is needed to end the run.
TEST_F(ListTest, WithoutATncEscEndsTheProgramAndF1SaysThereIsNoStandby) {
    add('B', "ALL", "QQ1XYZ", "s");
    st.options.non_tnc = true;
    MessageList list(no_mail);
    key(k::key_f(1));
    key(k::kKeyEsc);
    EXPECT_EQ(run(list), session::LoopResult::kQuit);
    EXPECT_TRUE(sink.noticed("非ＴＮＣモードでは待機モードに入れません"));
    EXPECT_EQ(st.quit.cause(), session::QuitCause::kOperator);
}

// A notice still up when the list opens ends under it while the list waits
// for a key; the free space and count on the top line stay.
TEST_F(ListTest, TopLineKeepsTheCountWhenANoticeUnderTheListEnds) {
    add('B', "ALL", "QQ1XYZ", "s");
    st.toolkit.notice_linger(kYellow, 20, "notice");
    // Thirty frames on, which has to be later than the end of the notice; a longer notice needs a
    // longer wait here.
    const std::int64_t later = clock.monotonic_us() + 30 * platform::kFrameUs;
    std::string top;
    // Returning false tells the list that no input is there yet, so ESC stays queued. The first
    // check after the wait copies the top screen line while the list is still open, and kb.pace
    // then hands keys on as usual.
    clock.set_input_check([&](std::span<const int> fds) {
        if (clock.monotonic_us() < later) return false;
        if (top.empty()) top = screen.dump().substr(0, screen.dump().find('\n'));
        return kb.pace(fds);
    });
    MessageList list(no_mail);
    key(k::kKeyEsc);  // held back until the notice has ended
    run(list);
    EXPECT_NE(top.find("B[   1/   1]"), std::string::npos) << top;
}

TEST_F(ListTest, AnEmptyIndexGetsTheInformationMessageFirst) {
    MessageList list(no_mail);
    run(list);
    ASSERT_EQ(st.index.count(), 1u);
    EXPECT_EQ(field_get(record(1).subject), "ZABU Information");
    EXPECT_EQ(list.mode, 2);
}

// What K does to the active mark depends on the mode: mode 1 leaves it, so the killed message is
// still listed there; mode 2 moves it opposite to the killed bit, so killing clears the mark and K
// again sets it.
TEST_F(ListTest, KillKeepsTheLineInActiveModeAndDropsItInAllMode) {
    add('B', "ALL", "QQ1XYZ", "one");
    add('B', "ALL", "QQ1XYZ", "two");  // record 2: the top line, newest first
    MessageList list(no_mail);
    // With 0 the cursor stays on the line after an action, and the later K keys meet record 2
    // again.
    list.auto_move = 0;
    list.mode = 1;
    keys({k::key_ascii('K')});
    run(list);
    EXPECT_TRUE(record(2).status & store::kStatusKilled);
    EXPECT_TRUE(st.env.active_get(2));  // mode 1 leaves the mark
    EXPECT_EQ(list.line_count(), 2u);
    keys({k::kKeyTab, k::kKeyTab});
    run(list);
    EXPECT_EQ(list.mode, 1);
    EXPECT_EQ(list.line_count(), 2u);  // still there after switching twice

    list.mode = 2;
    keys({k::key_ascii('K')});  // clears K again: the mark is set
    run(list);
    EXPECT_FALSE(record(2).status & store::kStatusKilled);
    EXPECT_TRUE(st.env.active_get(2));
    keys({k::key_ascii('K')});
    run(list);
    EXPECT_TRUE(record(2).status & store::kStatusKilled);
    EXPECT_FALSE(st.env.active_get(2));  // gone from mode 1
}

// Letters work in either case and toggle: the first run sets three bits, the second clears the
// same three. The comparison is with the full status byte, so a stray bit such as the read bit
// would fail it.
TEST_F(ListTest, FlagKeysToggleTheirBits) {
    add('B', "ALL", "QQ1XYZ", "one");
    MessageList list(no_mail);
    list.auto_move = 0;
    keys({k::key_ascii('S'), k::key_ascii('h'), k::key_ascii('U')});
    run(list);
    EXPECT_EQ(record(1).status, store::kStatusSaved | store::kStatusHeld | store::kStatusUnread);
    keys({k::key_ascii('s'), k::key_ascii('H'), k::key_ascii('u')});
    run(list);
    EXPECT_EQ(record(1).status, 0);
}

TEST_F(ListTest, DeleteMarksAndLogsAlsoWhenTheFileIsGone) {
    unsigned m = add('B', "ALL", "QQ1XYZ", "gone");
    // The body file goes but the index record stays, and D must still mark and log it.
    std::filesystem::remove(st.index.body_path(m));
    MessageList list(no_mail);
    keys({k::key_ascii('D')});
    run(list);
    EXPECT_EQ(record(1).status & (store::kStatusKilled | store::kStatusHeld),
              store::kStatusKilled | store::kStatusHeld);
    // A message change: written only when @LOG-MODE has the message-changes bit.
    EXPECT_EQ(sink.logged_mask("CON", "delete #1 ALL@ < QQ1XYZ@QQ1BBS gone"), 256u);
}

// Mode 1 refuses A with a notice and leaves the mark alone; in mode 2 the same key toggles the
// mark, here from set, as add() leaves it, to clear.
TEST_F(ListTest, ActiveKeyIsRefusedInActiveMode) {
    add('B', "ALL", "QQ1XYZ", "one");
    MessageList list(no_mail);
    list.mode = 1;
    keys({k::key_ascii('A')});
    run(list);
    EXPECT_TRUE(st.env.active_get(1));
    EXPECT_TRUE(sink.noticed("この表示モードでは利用できません"));
    list.mode = 2;
    keys({k::key_ascii('A')});
    run(list);
    EXPECT_FALSE(st.env.active_get(1));
}

// A bulletin gets the read bit, and a personal message gets it when it is to the station's own
// user, QQ0AAA here. That gives set for records 1 and 3 and clear for 2.
TEST_F(ListTest, ReturnOpensThePagerAndSetsTheReadBitAsTheAddressSays) {
    add('B', "ALL", "QQ1XYZ", "bulletin");
    add('P', "QQ2ABC", "QQ1XYZ", "not ours");
    add('P', "QQ0AAA", "QQ1XYZ", "ours");
    std::vector<PagerCall> calls;
    MessageList list(no_mail, recording_tools(calls));
    // Newest first: 3, 2, 1; the cursor moves down after each CR.
    keys({k::kKeyCr, k::kKeyCr, k::kKeyCr});
    run(list);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].record, 3u);
    EXPECT_EQ(calls[0].path, st.index.body_path(3));
    EXPECT_EQ(calls[2].record, 1u);
    EXPECT_TRUE(record(1).status & store::kStatusRead);
    EXPECT_FALSE(record(2).status & store::kStatusRead);
    EXPECT_TRUE(record(3).status & store::kStatusRead);
}

TEST_F(ListTest, FileDestinationAppendsTheMessage) {
    add('B', "ALL", "QQ1XYZ", "one", "first\r\n");
    MessageList list(no_mail);
    list.out_kind = kOutFile;
    list.out_file = dir.path().string() + "/out.txt";
    keys({k::kKeyCr, k::kKeyUp, k::kKeyCr});
    run(list);
    EXPECT_EQ(read(list.out_file), "first\r\nfirst\r\n");
    // The directory does not exist, so the file cannot be opened for writing and the run has to
    // report it.
    list.out_file = dir.path().string() + "/no/such/dir/out.txt";
    keys({k::kKeyCr});
    run(list);
    EXPECT_TRUE(sink.noticed("に失敗しました"));
}

// Output to a file on a full disk leaves the file as it was and says so; a
// message read short is not written out as if whole.
struct ListOnFakeDisk : ::testing::Test, platform::FakeDiskHolder, StationFixture {
    // disk can be handed over here because FakeDiskHolder stands before StationFixture among the
    // bases and is built first; swapping them would pass a disk not yet constructed.
    ListOnFakeDisk() : StationFixture(&disk) {}
    session::LoopResult run(MessageList& list) { return list.list_run(st); }
};

// The same copy is tried with a different failure each time, and the target must keep its old text
// unchanged. The body is 25 bytes, so with room for 10 the first case runs out of space; its fault
// is set on /none, a path the test does not use, and has no effect.
TEST_F(ListOnFakeDisk, FailedCopyLeavesTheTargetWholeAndSaysSo) {
    unsigned m = add('B', "ALL", "QQ1XYZ", "one");
    const std::string body = st.index.body_path(m), out = "/out.txt";
    disk.put(body, "first line\r\nsecond line\r\n");
    disk.put(out, "before\r\n");
    using Op = platform::FakeFileSystem::Op;
    // clang-format off
    struct { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; } cases[] = {
        {"disk full", {Op::kWrite, "/none"}, 10},
        {"write fails", {Op::kWrite, out}, 1u << 20},
        {"short read", {Op::kShortRead, body}, 1u << 20},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Faults, capacity and notices are set afresh for each case, so a notice from an earlier
        // one cannot satisfy this one's check.
        disk.faults_clear();
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        sink.notices.clear();
        MessageList list(no_mail);
        list.out_kind = kOutFile;
        list.out_file = out;
        keys({k::kKeyCr});
        run(list);
        EXPECT_EQ(disk.contents(out), "before\r\n") << c.what;
        EXPECT_TRUE(sink.noticed("に失敗しました")) << c.what;
    }
    disk.faults_clear();
    disk.capacity_set(1u << 20);
    MessageList list(no_mail);
    list.out_kind = kOutFile;
    list.out_file = out;
    keys({k::kKeyCr});
    run(list);
    EXPECT_EQ(disk.contents(out), "before\r\nfirst line\r\nsecond line\r\n");
}

// Offsets in the screen dump stand for screen order: a smaller one is higher up. The list starts
// newest first, Ins turns the order round, and Tab goes to mode 1, where record 2 has no active
// mark and its line is gone.
TEST_F(ListTest, OrderAndModeShowTheRightLines) {
    add('B', "ALL", "QQ1XYZ", "oldest");
    add('B', "ALL", "QQ1XYZ", "newest");
    st.env.active_set(2, false);
    MessageList list(no_mail);
    run(list);
    std::string shown = screen.dump();
    EXPECT_LT(shown.find("newest"), shown.find("oldest"));
    keys({k::kKeyIns});
    run(list);
    shown = screen.dump();
    EXPECT_LT(shown.find("oldest"), shown.find("newest"));
    keys({k::kKeyTab});
    run(list);
    EXPECT_EQ(list.mode, 1);
    shown = screen.dump();
    EXPECT_NE(shown.find("oldest"), std::string::npos);
    EXPECT_EQ(shown.find("newest"), std::string::npos);
}

// I shows the status as the letters of its set bits, highest first.
TEST_F(ListTest, InformationWindowShowsTheStatusLetters) {
    struct Case {
        std::uint8_t status;
        const char* shown;
    };
    const Case cases[] = {{store::kStatusHeld | store::kStatusKilled, "Type:B Status:HK\n"},
                          {0xFF, "Type:B Status:SHOUWKFY\n"},
                          {0, "Type:B Status:\n"}};
    add('B', "ALL", "QQ1XYZ", "s");
    for (const Case& c : cases) {
        store::IndexRecord r = record(1);
        r.status = c.status;
        st.index.record_write(1, r);
        std::string info;
        // The window is up just while the list waits for the ESC that closes it, so the screen is
        // copied in the input check; after the run it would be gone.
        clock.set_input_check([&](std::span<const int> fds) {
            std::string d = screen.dump();
            if (d.find("Message Information") != std::string::npos) info = d;
            return kb.pace(fds);
        });
        MessageList list(no_mail);
        keys({k::key_ascii('I'), k::kKeyEsc, k::kKeyEsc});
        run(list);
        std::string want = c.shown;
        want.pop_back();  // the rest of the window row is blank
        std::size_t at = info.find(want);
        ASSERT_NE(at, std::string::npos) << info;
        // Blanks right after the letters show that no further one follows. For status 0 this is
        // the real check, as the wanted text alone would match with letters behind it too.
        EXPECT_EQ(info.substr(at + want.size(), 3), "   ") << info;
    }
}

// Extended-menu P opens the memory menu; its choice is kept in the
// environment file, ESC changes nothing.
TEST_F(ListTest, MemoryMenuSetsTheHeapRelease) {
    add('B', "ALL", "QQ1XYZ", "s");
    struct Case {
        std::uint16_t before;
        int key;
        std::uint16_t after;
    };
    // Both starting values are tried with each key: Y gives 1, N gives 0, ESC leaves the value.
    const Case cases[] = {{0, 'Y', 1}, {1, 'Y', 1},        {1, 'N', 0},
                          {0, 'N', 0}, {1, k::kKeyEsc, 1}, {0, k::kKeyEsc, 0}};
    for (const Case& c : cases) {
        st.env.block().heapfree = c.before;
        st.env.env_write();
        bool menu = false;
        clock.set_input_check([&](std::span<const int> fds) {
            if (screen.dump().find("レベル３メモリ管理") != std::string::npos) menu = true;
            return kb.pace(fds);
        });
        MessageList list(no_mail);
        keys({k::key_f(9), k::key_ascii('P'), c.key, k::kKeyEsc});
        run(list);
        EXPECT_TRUE(menu) << c.before << " " << c.key;
        EXPECT_EQ(st.env.block().heapfree, c.after) << c.before << " " << c.key;
        // A second EnvFile reads the file from disk; st.env alone would show the choice in memory
        // without proving it was written.
        store::EnvFile reread(st.config, clock, st.platform.files, st.store_probe);
        reread.env_open();
        EXPECT_EQ(reread.block().heapfree, c.after) << c.before << " " << c.key;
    }
}

TEST_F(ListTest, PagerReplyActionPostsAndRebuilds) {
    add('B', "ALL", "QQ1XYZ", "news", "line one\r\n");
    std::vector<PagerCall> calls;
    MessageList list(no_mail, recording_tools(calls, kActionReply));
    st.config.mail_signature.clear();
    // CR: the pager says reply; the form is confirmed; "> " quotes.
    keys({k::kKeyCr, k::kKeyCr, k::kKeyCr});
    run(list);
    ASSERT_EQ(st.index.count(), 2u);
    store::IndexRecord r = record(2);
    EXPECT_EQ(field_get(r.subject), "Re: news");
    EXPECT_EQ(field_get(r.to), "QQ1XYZ");
    // A reply to a bulletin goes out as a personal message to its sender.
    EXPECT_EQ(r.type, 'P');
    std::string body = read(st.index.body_path(r.message_number));
    EXPECT_NE(body.find("In-reply-to: QQ1XYZ@QQ1BBS 's message of"), std::string::npos);
    EXPECT_NE(body.find("> line one\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zabu::screens

namespace zabu::screens {
namespace {

// Extended-menu items: each reaches its owner or says what is missing.
TEST(ListExtendedMenu, ItemsReachTheirOwnersOrSayWhatIsMissing) {
    struct Case {
        const char* name;
        std::vector<int> keys;  // after f9
        std::function<void(StationFixture&)> check;
    } cases[] = {
        {"user editor (the fixture has no mailbox module)",
         {'X'},
         [](StationFixture& f) { EXPECT_TRUE(f.sink.noticed("ZABU.EUR is not open")); }},
        {"settings dump",
         {'$'},
         [](StationFixture& f) {
             // The dump lands in the working directory, which the loop below sets to the station's
             // own.
             std::string dump = f.read((f.dir.path() / "ZABU.$$$").string());
             EXPECT_NE(dump.find("@MYCALL=QQ0AAA"), std::string::npos) << dump;
         }},
        {"urgent message",
         {'U'},
         [](StationFixture& f) { EXPECT_TRUE(f.st.standby.urgent.empty()); }},
        {"security-ID file",
         {'Y', 'A', 'B', k::kKeyCr},
         [](StationFixture& f) {
             std::error_code ec;
             EXPECT_GT(std::filesystem::file_size(f.dir.path() / "AB.SID", ec), 0u);
             EXPECT_TRUE(f.sink.noticed("セキュリティーIDファイル"));
         }},
        {"security-ID file typed in lower case",
         {'Y', 'q', 'q', '1', k::kKeyCr},
         [](StationFixture& f) {
             std::error_code ec;
             EXPECT_GT(std::filesystem::file_size(f.dir.path() / "QQ1.SID", ec), 0u);
         }},
        {"reorganisation cancelled",
         {'E', k::kKeyEsc},
         [](StationFixture& f) {
             EXPECT_TRUE(f.sink.noticed("中止します"));
             EXPECT_EQ(f.st.index.count(), 2u);
         }},
        {"analysis",
         {'A'},
         [](StationFixture& f) {
             // The fixture's list has no file server behind it, so the item answers with this
             // notice.
             EXPECT_TRUE(f.sink.noticed("is not available in this program"));
         }},
    };
    for (const Case& c : cases) {
        StationFixture f;
        // Some items write to the working directory; this keeps their files in the case's own
        // temporary one.
        zabu::testing::ScopedCwd cwd(f.dir.path());
        f.add('B', "ALL", "QQ1XYZ", "one");
        f.add('B', "ALL", "QQ1XYZ", "two");
        f.st.standby.urgent = "help";
        f.key(k::key_f(9));
        for (int key : c.keys) f.key(key);
        MessageList list(f.no_mail);
        list.list_run(f.st);
        SCOPED_TRACE(c.name);
        c.check(f);
    }
}

}  // namespace
}  // namespace zabu::screens
