#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fs.h"
#include "platform/headless_screen.h"
#include "platform/input_hub.h"
#include "platform/linux/system.h"
#include "platform/process.h"
#include "platform/testing/child.h"
#include "platform/testing/temp_dir.h"
#include "platform/text_codec.h"

namespace zabu::platform {
namespace {

TEST(PathMap, DosValuesMapOntoTheWorkingDirectoryOrADriveVariable) {
    ::unsetenv("ZABU_DRIVE_A");
    ::unsetenv("ZABU_DRIVE_B");
    // clang-format off
    struct { const char* in; const char* out; } cases[] = {
        {"A:\\", "./"}, {"B:\\MAIL\\", "./MAIL/"}, {"b:mail", "mail"},
        {"MAIL\\SUB", "MAIL/SUB"}, {"/var/zabu/", "/var/zabu/"}, {"", ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(path_map(c.in), c.out) << c.in;
    ::setenv("ZABU_DRIVE_B", "/srv/mail", 1);
    EXPECT_EQ(path_map("B:\\"), "/srv/mail/");
    EXPECT_EQ(path_map("B:\\X\\"), "/srv/mail/X/");
    ::unsetenv("ZABU_DRIVE_B");
}

TEST(OptionWord, SlashStartsAnOptionOnlyWhereTheWordCannotBeAPath) {
    // clang-format off
    struct { const char* word; bool option; } cases[] = {
        {"-a", true}, {"-", false}, {"/c", true}, {"/", false}, {"/tmp", false},
        {"/no/such/dir", false}, {"/zz-no-such-file", true}, {"ICON.ICO", false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(option_word(c.word), c.option) << c.word;
}

TEST(CommandSplit, SplitsAtBlanksAndTabs) {
    EXPECT_EQ(command_split("  MIEL.COM \t a.txt  "),
              (std::vector<std::string>{"MIEL.COM", "a.txt"}));
    EXPECT_TRUE(command_split(" \t ").empty());
}

TEST(TextCodec, Cp932KeepsBackslashAndTildeAndKnowsNecRow13) {
    EXPECT_EQ(sjis_to_utf8("\\~"), "\\~");
    EXPECT_EQ(sjis_to_utf8("\x87\x40"), "①");
    EXPECT_EQ(sjis_to_utf8("\x95\x5C"), "表");
    EXPECT_EQ(sjis_to_utf8("\xB1"), "ｱ");
    EXPECT_EQ(utf8_to_sjis("表示ｱ①"), "\x95\x5C\x8E\xA6\xB1\x87\x40");
    EXPECT_EQ(utf8_to_sjis("\xEF\xBD\x9E"), "\x81\x60");  // U+FF5E wave dash
}

// A character met again converts as it did the first time, whatever the
// length of its UTF-8 form; the appending form adds to what is there.
TEST(TextCodec, ACharacterMetAgainConvertsAsTheFirstTime) {
    const char* const sjis = "\x81\x98\x95\x5C\xB1\x80\x87\x40";  // § 表 ｱ (bad) ①
    const std::string utf8 = "§表ｱ\xEF\xBF\xBD①";
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(sjis_to_utf8(sjis), utf8) << pass;
        std::string out = "x";
        sjis_to_utf8_append(std::string("ab") + sjis, out);
        sjis_to_utf8_append(sjis, out);
        EXPECT_EQ(out, "xab" + utf8 + utf8) << pass;
    }
    // Characters at every place of an eight-byte word of ASCII.
    for (std::size_t at = 0; at < 12; ++at) {
        const std::string before(at, 'a'), after(18 - at, 'a');
        EXPECT_EQ(sjis_to_utf8(before + "\x95\x5C" + after), before + "表" + after) << at;
    }
}

TEST(TextCodec, BadBytesBecomeOneReplacementEachAndNothingIsDropped) {
    EXPECT_EQ(sjis_to_utf8("a\x80"
                           "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(sjis_to_utf8("a\x81"), "a\xEF\xBF\xBD");  // lone lead byte at the end
    EXPECT_EQ(utf8_to_sjis("x\xF0\x9F\x98\x80y"), "x?y");
    // Each byte that starts no whole sequence is one '?' and takes nothing after it.
    EXPECT_EQ(utf8_to_sjis("a\xE9"
                           "b.txt"),
              "a?b.txt");
    EXPECT_EQ(utf8_to_sjis("\xE6\x97"
                           "A"),
              "??A");
}

TEST(FileReplace, WritesWholeFileAndLeavesNoTemporary) {
    testing::TempDir dir;
    std::string path = dir.file("A.TXT");
    ASSERT_EQ(file_replace(path, "first"), 0);
    ASSERT_EQ(file_replace(path, "second"), 0);
    EXPECT_EQ(dir.read("A.TXT"), "second");
    EXPECT_FALSE(dir.exists("A.TXT.tmp"));
    EXPECT_NE(file_replace(dir.file("no/such/dir/X"), "x"), 0);
    EXPECT_GT(disk_free(dir.path().string()), 0);
}

TEST(Processes, ExitCodesComeBackAndMissingProgramsFail) {
    SystemProcessRunner runner;
    EXPECT_EQ(runner.shell("exit 3"), 3);
    EXPECT_EQ(runner.run({"/bin/sh", "-c", "exit 5"}), 5);
    EXPECT_EQ(runner.run({"/no/such/program"}), -1);            // could not be started
    EXPECT_EQ(runner.run({"/bin/sh", "-c", "exit 127"}), 127);  // ran, and said 127
}

TEST(Processes, ChildrenGetTheDefaultBrokenPipeSignal) {
    // The station ignores SIGPIPE for its sockets; a pipeline it starts must not
    // inherit that, or its writers spin on EPIPE instead of ending.
    auto old = std::signal(SIGPIPE, SIG_IGN);
    SystemProcessRunner runner;
    EXPECT_EQ(runner.shell("kill -PIPE $$; exit 0"), -1);  // killed by the signal
    std::signal(SIGPIPE, old);
}

TEST(Clocks, RealWaitEndsAtTheDeadlineAndFakeWaitCostsNothing) {
    SystemClock real;
    std::int64_t start = real.monotonic_us();
    EXPECT_FALSE(real.wait_until(start + 20'000, {}));
    EXPECT_GE(real.monotonic_us() - start, 20'000);

    FakeClock fake(1000);
    fake.wait_until(180LL * 1'000'000, {});
    EXPECT_EQ(fake.unix_time(), 1180);
}

// A test's wait lasts its seconds however long each look takes: a slow
// check is asked fewer times, not for longer.
TEST(TestWait, SlowChecksDoNotStretchTheWait) {
    int asked = 0;
    EXPECT_FALSE(zabu::testing::wait_until(
        [&] {
            ++asked;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return false;
        },
        1));
    EXPECT_LE(asked, 6);
    EXPECT_GE(asked, 2);
}

TEST(HeadlessScreen, DumpShowsShiftJisCellsAsUtf8) {
    HeadlessScreen s;
    s.put(0, 0, {0x93, 0xE1, kCellLead});
    s.put(1, 0, {0xFA, 0xE1, kCellTrail});
    s.put(2, 0, {'A', 0x41});
    std::string first = s.dump().substr(0, s.dump().find('\n'));
    EXPECT_EQ(first.substr(0, 4), "日A");
    EXPECT_EQ(s.attr_at(2, 0), 0x41);
}

// Cells written over one half of a double-byte character (a window edge):
// the other half shows as a blank and the rest of the row stays as it was.
TEST(HeadlessScreen, HalfCharacterShowsBlankAndNeverPairsAnew) {
    struct Case {
        const char* what;
        const char* row;       // written from column 0
        int first, last;       // columns then overwritten with '|'
        const char* expected;  // the start of the row as shown
    };
    // clang-format off
    const Case cases[] = {
        {"nothing cut", "日本語x", 0, -1, "日本語x"},
        {"lead half covered", "日本語x", 2, 2, "日| 語x"},
        {"trail half covered", "日本語x", 3, 3, "日 |語x"},
        // The trail byte E1 of 障 is itself a lead byte: it must not pair
        // with the lead of 害 after it.
        {"edge after a trail that is a lead", "レピータ障害情報", 0, 8, "||||||||| 害情報"},
        // The lead of レ left of the window, the trail Q of 害 right of it.
        {"window over the middle", "430MHz帯 レピータ障害情報", 10, 19,
         "430MHz帯  |||||||||| 情報"},
    };
    // clang-format on
    for (const Case& c : cases) {
        HeadlessScreen s;
        s.put_run(0, 0, text_cells(utf8_to_sjis(c.row), 0xE1));
        for (int col = c.first; col <= c.last; ++col) s.put(col, 0, {'|', 0xE1});
        std::string first = s.dump().substr(0, s.dump().find('\n'));
        std::string want = c.expected;
        EXPECT_EQ(first.substr(0, want.size()), want) << c.what;
        EXPECT_EQ(s.row_bytes(0).size(), 80u) << c.what;
    }
    HeadlessScreen s;
    s.put_run(0, 0, text_cells("a\x93", 0xE1));  // a lead byte with nothing after it
    EXPECT_EQ(s.row_bytes(0).substr(0, 3), "a  ");
}

TEST(InputHub, FrameWaitsPumpSourcesAndKeyWaitEndsEarly) {
    FakeClock clock;
    FakeKeyboard keys;
    InputHub hub(clock, keys);
    int pumps = 0;
    hub.source_add(1, -1, [&] { ++pumps; });
    hub.frame_wait(56);
    EXPECT_GE(clock.monotonic_us(), 1'000'000 - 56);
    EXPECT_GE(pumps, 1);
    std::int64_t before = clock.monotonic_us();
    EXPECT_FALSE(hub.frame_wait_key(10));
    EXPECT_GE(clock.monotonic_us() - before, 10 * kFrameUs);
    keys.push('a');
    before = clock.monotonic_us();
    EXPECT_TRUE(hub.frame_wait_key(100));
    EXPECT_EQ(clock.monotonic_us(), before);
    hub.source_remove(1);
    int old = pumps;
    hub.pump_all();
    EXPECT_EQ(pumps, old);
}

// A source's idle call comes before each wait blocks, its pump after: what
// a line holds back for more bytes goes out before the program sleeps.
TEST(InputHub, EveryWaitTellsTheSourcesBeforeItBlocks) {
    FakeClock clock;
    FakeKeyboard keys;
    InputHub hub(clock, keys);
    std::string calls;
    hub.source_add(
        1, -1, [&] { calls += 'p'; }, [&] { calls += 'i'; });
    struct Case {
        const char* what;
        std::function<void()> wait;
    } cases[] = {
        {"wait_until", [&] { hub.wait_until(clock.monotonic_us() + 1000); }},
        {"wait_sources", [&] { hub.wait_sources(clock.monotonic_us() + 1000); }},
        {"frame_wait", [&] { hub.frame_wait(1); }},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.wait();
        ASSERT_GE(calls.size(), 2u) << c.what;
        EXPECT_EQ(calls.substr(0, 2), "ip") << c.what;
    }
    hub.source_remove(1);
    calls.clear();
    hub.wait_until(clock.monotonic_us() + 1000);
    EXPECT_EQ(calls, "");
}

}  // namespace
}  // namespace zabu::platform
