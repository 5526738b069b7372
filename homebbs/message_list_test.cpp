#include "homebbs/message_list.h"

#include <gtest/gtest.h>

#include "common/testing/long_lines.h"
#include "frame/testing/test_support.h"
#include "homebbs/bbs_table.h"
#include "homebbs/testing/dir_config.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"

namespace zabu::homebbs {
namespace {

TEST(ListCommand, RangesSeparatorsAndTheCut) {
    // The defaults matter here: ranges are on and the plain list command is "L", which the first
    // case gets because its last number is 0.
    config::Config cfg;
    cfg.mycall = "QQ0AAA";
    struct {
        int type;
        std::uint32_t n;
        char letter;
        int hour;
        ListFilter filter;
        const char* line;
    } cases[] = {
        {kBbsW0rli, 0, 'B', 10, {}, "L\n"},
        {kBbsW0rli, 1200, 'B', 19, {}, "L 1201 1261\n"},
        {kBbsW0rli, 1200, 'B', 17, {}, "L 1201 1300\n"},
        {kBbsW0rli, 1200, 'B', 21, {}, "L 1201 1251\n"},
        {kBbsW0rli, 1200, 'W', 21, {}, "L 1201 2201\n"},
        {kBbsW0rli, 65500, 'S', 10, {}, "L 65501 65530\n"},
        {kBbsZabu, 65500, 'S', 10, {}, "L 65501 65530\n"},
        {kBbsF6fbb, 65500, 'S', 10, {}, "L 65501-66501\n"},
        {kBbsF6fbb, 1200, 'B', 19, {true, true}, "L> QQ0AAA\n"},
    };
    // The type, number and letter are printed on a mismatch, since the rows share one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(list_command(cfg, c.type, c.n, c.letter, c.hour, c.filter), c.line)
            << c.type << " " << c.n << " " << c.letter;
    // With ranges off, the last number 1200 is ignored and the configured command goes out as it
    // is, plus the line end.
    cfg.list_mode = 0;
    cfg.list_command = "LN";
    EXPECT_EQ(list_command(cfg, kBbsW0rli, 1200, 'B', 10, {}), "LN\n");
}

TEST(ListLine, NumberFirstAndFieldsAtTheColumnsOfTheType) {
    EXPECT_EQ(list_line_number("  \t4711 B"), 4711u);
    EXPECT_EQ(list_line_number("0 B 123"), 0u);
    EXPECT_EQ(list_line_number("Msg#  TS   Size To"), 0u);
    EXPECT_EQ(list_line_number(""), 0u);

    const std::string allow = config::Config{}.allow_field_char;
    // As a W0RLI BBS prints it: number, type and status, size, To, From, @BBS, date, subject.
    auto w =
        list_fields("101   p$   1234 QQ0AAA QQ1ABC JPN    1222/0143 Hello there", kBbsW0rli, allow);
    EXPECT_EQ(w.number, 101u);
    // The line has a small p; the type comes back as a capital.
    EXPECT_EQ(w.type, 'P');
    EXPECT_EQ(w.size, 1234u);
    EXPECT_EQ(w.to, "QQ0AAA");
    EXPECT_EQ(w.from, "QQ1ABC");
    EXPECT_EQ(w.bbs, "JPN");
    EXPECT_EQ(w.subject, "Hello there");
    // F6FBB: To, then @BBS, then From.
    auto f =
        list_fields("102   BN  2048 ALL   @JPN    QQ1ABC 1222/0143 FBB news", kBbsF6fbb, allow);
    EXPECT_EQ(f.type, 'B');
    EXPECT_EQ(f.size, 2048u);
    EXPECT_EQ(f.to, "ALL");
    // The column holds "@JPN", but the field comes without the @.
    EXPECT_EQ(f.bbs, "JPN");
    EXPECT_EQ(f.from, "QQ1ABC");
    EXPECT_EQ(f.subject, "FBB news");
    // FBB 7, as it lists: type at 8, size right-aligned up to 17, To 19,
    // @BBS 26, From 33, subject 50.
    struct Fbb7 {
        const char* line;
        char type;
        std::uint32_t size;
        const char *to, *bbs, *from, *subject;
    };
    // In the first row To and @BBS touch, so the To word has to end at the @ between them. The
    // sizes 30 and 12345 end in the same column, so reading has to start far enough left for five
    // digits and pass over the blanks before a short number.
    const Fbb7 fbb7[] = {
        {"105    PNL     30 QQ0AAA@QQ0AAA QQ1ABC 1222/0143 Personal routed to your PMS", 'P', 30,
         "QQ0AAA", "QQ0AAA", "QQ1ABC", "Personal routed to your PMS"},
        {"101    B$L     46 ALL   @JPN    QQ1ABC 1222/0143 Test bulletin one", 'B', 46, "ALL",
         "JPN", "QQ1ABC", "Test bulletin one"},
        {"108    B$   12345 ALL   @JPN    QQ0AAA 1222/0134 W0RLI style bulletin", 'B', 12345, "ALL",
         "JPN", "QQ0AAA", "W0RLI style bulletin"},
    };
    for (const auto& c : fbb7) {
        auto l = list_fields(c.line, kBbsFbb7, allow);
        EXPECT_EQ(l.number, list_line_number(c.line)) << c.line;
        EXPECT_EQ(l.type, c.type) << c.line;
        EXPECT_EQ(l.size, c.size) << c.line;
        EXPECT_EQ(l.to, c.to) << c.line;
        EXPECT_EQ(l.bbs, c.bbs) << c.line;
        EXPECT_EQ(l.from, c.from) << c.line;
        EXPECT_EQ(l.subject, c.subject) << c.line;
    }
    // A field word stops at a character that is not allowed; a short line
    // has empty fields.
    auto s = list_fields("103   B      10 QQ0AAA.", kBbsW0rli, allow);
    EXPECT_EQ(s.to, "QQ0AAA");
    // This line ends before the From column, which must give an empty string and not an error.
    EXPECT_EQ(s.from, "");
    EXPECT_EQ(s.subject, "");
}

class ListFiles : public ::testing::Test {
  protected:
    static std::vector<std::string> numbered(int from, int count) {
        std::vector<std::string> v;
        for (int i = 0; i < count; ++i) v.push_back(std::to_string(from + i) + " B line");
        return v;
    }
    testing::TempDir dir;
    testing::RecordingSink sink;
    config::Config cfg = test_env::dir_config(dir);
    platform::LinuxFileSystem files;
    ListPaths paths{cfg, files};
};

TEST_F(ListFiles, LoaderCapacityAndLongLines) {
    EXPECT_TRUE(list_load(files, paths.oml).empty());  // missing file
    ASSERT_TRUE(list_append(files, paths.oml, numbered(1, 1000)));
    EXPECT_EQ(list_load(files, paths.oml).size(), 1000u);
    EXPECT_TRUE(sink.noticed("メッセージ数が多すぎます"));  // even at exactly 1000
    // A long line is one list line: a piece of it would be planned as a
    // message of its own.
    for (const auto& c : testing::long_line_cases(kListLineMax + 2, kListLineMax, "123 B ")) {
        SCOPED_TRACE(c.name);
        sink.notices.clear();
        sink.logs.clear();
        dir.write("ZABU.BML", c.line + "\r\nnext\r\n");
        EXPECT_EQ(list_load(files, paths.bml), (std::vector<std::string>{c.kept, "next"}));
        EXPECT_EQ(sink.notices.size(), c.cut ? 1u : 0u);
        EXPECT_EQ(sink.logged("ERR", "ZABU.BML: a line longer than 255 bytes"), c.cut);
    }
}

TEST_F(ListFiles, AfterSelectionMovesAndResetsTheLastNumber) {
    platform::FakeClock clock;
    store::NoIoProbe probe;
    store::EnvFile env(cfg, clock, files, probe);
    env.env_open();
    ListCounters counters;
    auto& n = env.block().homebbs_last_number;
    n = 100;
    after_selection(cfg, env, counters, 3, 103, {});
    EXPECT_EQ(n, 103u);
    after_selection(cfg, env, counters, 3, 90, {});  // never backwards
    EXPECT_EQ(n, 103u);
    after_selection(cfg, env, counters, 3, 500, {true, true});  // personal mail only
    EXPECT_EQ(n, 103u);
    after_selection(cfg, env, counters, 1, 60001, {});
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(sink.noticed("次回はLのみを送ります"));
    // The file holds what was saved.
    store::EnvFile again(cfg, clock, files, probe);
    again.env_open();
    EXPECT_EQ(again.block().homebbs_last_number, 0u);

    n = 200;
    for (int i = 0; i < 4; ++i) after_selection(cfg, env, counters, 0, 0, {});
    EXPECT_EQ(n, 200u);
    after_selection(cfg, env, counters, 0, 0, {});
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(sink.logged("SYS", "Reset HOMEBBS last message No."));
    // a list in between starts the count again
    n = 200;
    for (int i = 0; i < 4; ++i) after_selection(cfg, env, counters, 0, 0, {});
    after_selection(cfg, env, counters, 2, 150, {});
    after_selection(cfg, env, counters, 0, 0, {});
    EXPECT_EQ(n, 200u);
}

TEST_F(ListFiles, HoldListIsDroppedUnlessKept) {
    platform::FakeClock clock;
    store::NoIoProbe probe;
    store::EnvFile env(cfg, clock, files, probe);
    env.env_open();
    ListCounters counters;
    list_append(files, paths.bml, {"1 B held"});
    after_selection(cfg, env, counters, 1, 1, {});
    EXPECT_TRUE(dir.exists("ZABU.BML"));
    cfg.rec_bml = 0;
    after_selection(cfg, env, counters, 1, 1, {});
    EXPECT_FALSE(dir.exists("ZABU.BML"));
}

TEST_F(ListFiles, PlanTakesPriorityFirstAndLeavesTheFilesUntilSettled) {
    list_append(files, paths.pml, numbered(1, 900));
    list_append(files, paths.oml, numbered(2000, 300));
    auto plan = plan_build(paths, {});
    ASSERT_EQ(plan.lines.size(), 1000u);
    EXPECT_EQ(plan.lines[899], "900 B line");
    EXPECT_EQ(plan.lines[900], "2000 B line");
    // Nothing has left the files yet.
    EXPECT_EQ(list_load(files, paths.pml).size(), 900u);
    EXPECT_EQ(list_load(files, paths.oml).size(), 300u);
    EXPECT_EQ(plan_build(paths, {true, false}).lines.size(), 900u);

    ASSERT_TRUE(plan_settle(paths, {plan.lines[0], plan.lines[900]}, {}));
    EXPECT_EQ(list_load(files, paths.pml).front(), "2 B line");
    EXPECT_EQ(list_load(files, paths.oml).front(), "2001 B line");
    EXPECT_FALSE(sink.noticed("ZABU.OML再構成"));
}

TEST_F(ListFiles, SettlingPutsTheRestBackAtTheFrontOfTheDownloadList) {
    list_append(files, paths.pml, {"1 P a", "2 P b"});
    list_append(files, paths.oml, {"3 B c", "4 B d"});
    auto plan = plan_build(paths, {});
    ASSERT_EQ(plan.lines.size(), 4u);
    list_append(files, paths.oml, {"9 B later"});  // arrived after the plan was made
    ASSERT_TRUE(plan_settle(paths, {plan.lines[0]}, {plan.lines.begin() + 1, plan.lines.end()}));
    EXPECT_FALSE(dir.exists("ZABU.PML"));  // deleted, not left empty
    EXPECT_EQ(list_load(files, paths.oml),
              (std::vector<std::string>{"2 P b", "3 B c", "4 B d", "9 B later"}));
    EXPECT_TRUE(sink.noticed("ZABU.OML再構成"));
}

// A line naming a message already planned is taken once: the same text
// again, or a copy a kill cut short. What a kill between the two rewrites of
// a settling leaves, or a selection that ran again after a kill. Lines that
// only share a number (a BBS that numbers anew) are different messages.
TEST_F(ListFiles, AnEntryInBothFilesIsPlannedOnceAndANumberUsedAgainIsNot) {
    list_append(files, paths.pml, {"2 P b"});
    list_append(files, paths.oml, {"2 P b", "3 B c", "2 P", "2 B renumbered"});
    auto plan = plan_build(paths, {});
    EXPECT_EQ(plan.lines, (std::vector<std::string>{"2 P b", "3 B c", "2 B renumbered"}));
    ASSERT_TRUE(plan_settle(paths, {"2 P b"}, {}));
    EXPECT_FALSE(dir.exists("ZABU.PML"));
    EXPECT_EQ(list_load(files, paths.oml), (std::vector<std::string>{"3 B c", "2 B renumbered"}));
}

// The journal holds whole entries only: a kill in the middle of an append
// leaves a torn tail, which names nothing (a torn "103" must not name 10).
TEST_F(ListFiles, JournalEntriesSkipMarksAndATornTail) {
    // No journal has been written yet, which reads as no entries.
    EXPECT_TRUE(inflight_read(paths).empty());
    ASSERT_TRUE(inflight_begin(paths, {57, 852508800, "103 B x"}));
    inflight_skipped(paths, "104 B y");
    auto got = inflight_read(paths);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].storage_number, 57u);
    EXPECT_EQ(got[0].receive_date, 852508800u);
    EXPECT_EQ(got[0].line, "103 B x");
    EXPECT_EQ(got[1].storage_number, 0u);
    EXPECT_EQ(got[1].line, "104 B y");
    const std::string whole = dir.read("ZABU.DLP");
    // The tails are cuts at different points: inside the list line, after the head, before the
    // head's line end, and inside the date. "0 0" looks like a complete head and is turned away
    // only because its line end is missing.
    for (const char* tail : {"0 0\r\n10", "0 0\r\n", "0 0", "58 852508"}) {
        SCOPED_TRACE(tail);
        // Each round starts again from the two whole entries, so an earlier tail cannot affect the
        // next one.
        dir.write("ZABU.DLP", whole + tail);
        ASSERT_EQ(inflight_read(paths).size(), 2u);
    }
    inflight_end(paths);
    EXPECT_TRUE(inflight_read(paths).empty());
}

TEST_F(ListFiles, DownloadRecord) {
    record_downloaded(cfg, paths, "103 B x");
    // The fixture leaves rec_dml off, so the call must not even create an empty file.
    EXPECT_FALSE(dir.exists("ZABU.DML"));
    cfg.rec_dml = 1;
    record_downloaded(cfg, paths, "103 B x");
    // The raw bytes are compared to check the CR LF, which list_load would strip. A single line
    // also shows that the first call left nothing behind.
    EXPECT_EQ(dir.read("ZABU.DML"), "103 B x\r\n");
}

// The list files on a disk that fails: a list that cannot be read whole is
// never rewritten from a part, and an append that does not fit leaves no
// torn line behind.
class ListFilesOnFakeDisk : public ::testing::Test {
  protected:
    testing::TempDir dir;
    testing::RecordingSink sink;
    config::Config cfg = test_env::dir_config(dir);
    platform::FakeFileSystem disk;
    ListPaths paths{cfg, disk};
};

TEST_F(ListFilesOnFakeDisk, AListThatReadsShortIsNotSettledFromAPart) {
    ASSERT_TRUE(list_append(disk, paths.oml, {"1 B a", "2 B b", "3 B c"}));
    const std::string before = disk.contents(paths.oml);
    disk.fault_add({platform::FakeFileSystem::Op::kShortRead, "ZABU.OML"});
    EXPECT_FALSE(plan_settle(paths, {"1 B a"}, {}));
    EXPECT_FALSE(sink.notices.empty());
    EXPECT_EQ(disk.contents(paths.oml), before);
    // Read whole, the entry leaves the list.
    disk.faults_clear();
    ASSERT_TRUE(plan_settle(paths, {"1 B a"}, {}));
    EXPECT_EQ(list_load(disk, paths.oml), (std::vector<std::string>{"2 B b", "3 B c"}));
}

TEST_F(ListFilesOnFakeDisk, AnAppendThatDoesNotFitLeavesTheListAsItWas) {
    ASSERT_TRUE(list_append(disk, paths.oml, {"1 B a"}));
    const std::string before = disk.contents(paths.oml);
    disk.capacity_set(disk.used() + 8);
    EXPECT_FALSE(list_append(disk, paths.oml, {"2 B b", "3 B c"}));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(disk.contents(paths.oml), before);
    disk.capacity_set(1u << 20);
    ASSERT_TRUE(list_append(disk, paths.oml, {"2 B b"}));
    EXPECT_EQ(list_load(disk, paths.oml), (std::vector<std::string>{"1 B a", "2 B b"}));
}

}  // namespace
}  // namespace zabu::homebbs
