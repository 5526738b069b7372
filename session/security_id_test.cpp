/*
 * Checks the text format, the exchange and the table file. ScriptedLine takes the place of the
 * link: it hands out queued lines and collects what is sent, so one side's output can be split by
 * lines_of and queued as the other side's input. The exchange tests use computed tables with known
 * differences, while the file tests run once in a real temporary directory and once on a fake disk
 * that fails on demand.
 */
#include "session/security_id.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"
#include "platform/testing/temp_dir.h"

namespace zabu::session {
namespace {

// A line that hands out the lines given, then none, and keeps what is sent.
struct ScriptedLine : SidLine {
    std::deque<std::string> lines;
    std::string sent;
    void line(std::string l) { lines.push_back(std::move(l)); }
    void send(std::string_view text) override { sent += text; }
    bool line_get(std::string& out, int) override {
        // An empty queue plays the timeout or lost link; the seconds are ignored, so a missing
        // line fails at once.
        if (lines.empty()) return false;
        out = lines.front();
        lines.pop_front();
        return true;
    }
};

// getline drops the "\n", giving lines in the form line_get promises, and adds no empty line after
// the last one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) v.push_back(l);
    return v;
}

SidTable table_of(std::uint16_t seed) {
    SidTable t(kSidWords);
    // The cast wraps modulo 65536: with seed 3 the last word is 69996 - 65536 = 4460. Tables of
    // seeds 3 and 4 differ by one at every position.
    for (std::size_t i = 0; i < kSidWords; ++i) t[i] = static_cast<std::uint16_t>(i * 7 + seed);
    return t;
}

TEST(SecurityId, LinesCarryTenNumbersWithSeparatorsAndParseBack) {
    SecureRandom random;
    SidSet set{0, 1, 9999, 65535, 42, 7, 100, 200, 300, 400};
    std::string line = sid_line(set, random);
    ASSERT_EQ(line.back(), '\n');
    // The newline behind the last separator does no harm, because parsing stops at ten numbers; as
    // an eleventh word it would count as no number.
    std::vector<unsigned> got = sid_numbers(line);
    EXPECT_EQ(got, std::vector<unsigned>(set.begin(), set.end()));
    std::size_t separators = 0;
    for (char c : line)
        if (std::string_view("+=-*/ ,").find(c) != std::string_view::npos) ++separators;
    EXPECT_EQ(separators, kSidItems);
    // Any separator, a period too; only the first ten count.
    EXPECT_EQ(sid_numbers("1.2+3=4-5*6/7 8,9.10.11"),
              (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(SecurityId, MatchingTablesPassAndADifferentOneFails) {
    SecureRandom random;
    const SidTable ours = table_of(3);
    ScriptedLine called;
    Challenge ch = sid_challenge(called, random);
    auto challenge_lines = lines_of(called.sent);
    ASSERT_EQ(challenge_lines.size(), kSidLines);
    for (std::size_t i = 0; i < kSidLines; ++i)
        EXPECT_EQ(sid_numbers(challenge_lines[i]),
                  std::vector<unsigned>(ch.sets[i].begin(), ch.sets[i].end()));

    // The caller answers from its own table and the called side checks against ours, so with seed
    // 4 each answer word is one off from the word at the position asked for.
    for (const auto& [theirs, pass] : {std::pair{table_of(3), true}, {table_of(4), false}}) {
        ScriptedLine caller;
        for (const auto& l : challenge_lines) caller.line(l);
        ASSERT_TRUE(sid_respond(caller, theirs, random));
        ScriptedLine check;
        for (const auto& l : lines_of(caller.sent)) check.line(l);
        EXPECT_EQ(sid_verify(check, ch, ours), pass);
    }
}

TEST(SecurityId, OnlyTheThirdLineRightStillPasses) {
    SecureRandom random;
    const SidTable table = table_of(11);
    Challenge ch;
    for (std::size_t s = 0; s < kSidLines; ++s)
        for (std::size_t i = 0; i < kSidItems; ++i)
            ch.sets[s][i] = static_cast<std::uint16_t>(s * 1000 + i * 37);
    SidSet right{};
    // The words for the fifth set, from 28011 (position 4000) to 30342 (position 4333), are sent
    // as the third line: the order of answers need not follow the order of sets.
    for (std::size_t i = 0; i < kSidItems; ++i) right[i] = table[ch.sets[4][i]];
    SidSet nearly = right;
    nearly[9] ^= 1;
    ScriptedLine link;
    link.line(sid_line(nearly, random));  // nine of ten agree: not enough
    link.line("1 2 3 4 5 6 7 8 9 10");
    link.line(sid_line(right, random));
    // These last two lines parse to fewer than ten numbers and are skipped; they must not undo the
    // match already found.
    link.line("junk");
    link.line("");
    EXPECT_TRUE(sid_verify(link, ch, table));

    ScriptedLine wrong;
    wrong.line(sid_line(nearly, random));
    EXPECT_FALSE(sid_verify(wrong, ch, table));  // the link goes after one line
}

TEST(SecurityId, RespondWithoutFileOrWholeChallengeFails) {
    SecureRandom random;
    ScriptedLine link;
    // Positions 1 to 10 are valid, so only the missing table can make this fail.
    for (int i = 0; i < 5; ++i) link.line("1 2 3 4 5 6 7 8 9 10");
    EXPECT_FALSE(sid_respond(link, std::nullopt, random));
    EXPECT_TRUE(link.sent.empty());
    ScriptedLine cut;
    // Three lines of five: the responder answers only after the whole challenge is in, so nothing
    // may have been sent.
    for (int i = 0; i < 3; ++i) cut.line("1 2 3 4 5 6 7 8 9 10");
    EXPECT_FALSE(sid_respond(cut, table_of(1), random));
    EXPECT_TRUE(cut.sent.empty());
}

TEST(SecurityId, CreatedFileHoldsTenThousandWords) {
    testing::TempDir dir;
    platform::LinuxFileSystem files;
    SecureRandom random;
    config::Config cfg;
    cfg.system_dir = dir.path().string() + "/";
    std::string path = sid_path(cfg, "QQ1ABC");
    EXPECT_EQ(path, dir.file("QQ1ABC.SID"));
    ASSERT_EQ(sid_create(files, path, random), 0);
    auto t = sid_load(files, path);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), kSidWords);
    std::string bytes = dir.read("QQ1ABC.SID");
    ASSERT_EQ(bytes.size(), 2 * kSidWords);
    // The last word lies at bytes 2 * 9999 and the one after, which checks the byte order and the
    // far end of the table together.
    EXPECT_EQ((*t)[9999], static_cast<unsigned char>(bytes[19998]) |
                              (static_cast<unsigned char>(bytes[19999]) << 8));
    // Two tables differ (a fixed seed would make them equal).
    ASSERT_EQ(sid_create(files, dir.file("B.SID"), random), 0);
    EXPECT_NE(dir.read("B.SID"), bytes);
    // One byte short of the 20000 that a table needs.
    dir.write("SHORT.SID", std::string(19999, '\0'));
    EXPECT_FALSE(sid_load(files, dir.file("SHORT.SID")));
    EXPECT_NE(sid_create(files, dir.file("no/dir/X.SID"), random), 0);
}

// A table made on a failing disk never stands in for the old one, and a
// table read short is no table.
TEST(SecurityId, DiskFaultsLeaveNoTornTable) {
    using Op = platform::FakeFileSystem::Op;
    SecureRandom random;
    platform::FakeFileSystem disk;
    ASSERT_EQ(sid_create(disk, "/Q.SID", random), 0);
    const std::string old = disk.contents("/Q.SID");
    // clang-format off
    struct { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; } cases[] = {
        {"disk full", {Op::kWrite, "/none"}, 100},
        {"write fails", {Op::kWrite, "/Q.SID.tmp"}, 1u << 20},
        {"rename fails", {Op::kRename, "/Q.SID"}, 1u << 20},
    };
    // clang-format on
    for (const auto& c : cases) {
        disk.faults_clear();
        // The disk full case names a path that is not written here, so only its 100 bytes of room,
        // against 20000 needed, stop it; the other two have a megabyte to spare and fail by their
        // fault.
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        EXPECT_NE(sid_create(disk, "/Q.SID", random), 0) << c.what;
        EXPECT_EQ(disk.contents("/Q.SID"), old) << c.what;
        EXPECT_FALSE(disk.exists("/Q.SID.tmp")) << c.what;
    }
    disk.faults_clear();
    EXPECT_TRUE(sid_load(disk, "/Q.SID"));
    // The load just before shows that the stored file is whole, so this refusal comes from the
    // short read alone.
    disk.fault_add({Op::kShortRead, "/Q.SID"});
    EXPECT_FALSE(sid_load(disk, "/Q.SID"));
}

}  // namespace
}  // namespace zabu::session
