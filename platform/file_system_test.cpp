// The file-system port: the same contract from the Linux backend and the
// in-memory disk, and the faults the in-memory disk can be given.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/fake/fake_file_system.h"
#include "platform/file.h"
#include "platform/linux/system.h"
#include "platform/testing/temp_dir.h"

namespace zabu::platform {
namespace {

using Fault = FakeFileSystem::Fault;
using Op = FakeFileSystem::Op;

// Runs body once over each backend, with a directory name to put files in.
void on_each_backend(const std::function<void(FileSystem&, const std::string&)>& body) {
    testing::TempDir dir;
    LinuxFileSystem linux_fs;
    FakeFileSystem fake;
    SCOPED_TRACE("linux");
    body(linux_fs, dir.path().string() + "/");
    SCOPED_TRACE("in memory");
    body(fake, "/mem/");
}

TEST(FilePort, BothBackendsKeepTheSameContract) {
    on_each_backend([](FileSystem& fs, const std::string& d) {
        File f(fs);
        EXPECT_EQ(f.open(d + "A", false), ENOENT);
        EXPECT_FALSE(f.is_open());
        ASSERT_EQ(f.open(d + "A", true), 0);
        EXPECT_EQ(f.write_at(0, "hello", 5), 5);
        EXPECT_EQ(f.write_at(3, "P!", 2), 2);  // in place, no growth
        EXPECT_EQ(f.size(), 5);
        char buf[8] = {};
        EXPECT_EQ(f.read_at(1, buf, sizeof buf), 4);  // short only at the end
        EXPECT_EQ(std::string(buf, 4), "elP!");
        EXPECT_EQ(f.sync(), 0);
        EXPECT_EQ(f.truncate(2), 0);
        EXPECT_EQ(f.size(), 2);
        f.close();
        // A read-only handle cannot write.
        ASSERT_EQ(f.open_read(d + "A"), 0);
        EXPECT_EQ(f.write_at(0, "x", 1), -1);
        EXPECT_NE(f.error(), 0);
        // A new file replaces whatever held the name.
        ASSERT_EQ(f.create_new(d + "A"), 0);
        EXPECT_EQ(f.size(), 0);
        f.close();

        // Appending writes at the end whatever the offset says.
        ASSERT_EQ(f.open_append(d + "L"), 0);
        EXPECT_EQ(f.write_at(0, "one ", 4), 4);
        EXPECT_EQ(f.write_at(0, "two", 3), 3);
        f.close();

        std::string text;
        ASSERT_EQ(file_read_all(fs, d + "L", text), 0);
        EXPECT_EQ(text, "one two");
        ASSERT_EQ(file_replace(fs, d + "B", "first"), 0);
        ASSERT_EQ(file_replace(fs, d + "B", "second"), 0);
        ASSERT_EQ(file_read_all(fs, d + "B", text), 0);
        EXPECT_EQ(text, "second");
        EXPECT_EQ(file_read_all(fs, d + "B.tmp", text), ENOENT);  // no temporary left
        EXPECT_EQ(fs.rename(d + "B", d + "C"), 0);
        EXPECT_EQ(file_read_all(fs, d + "B", text), ENOENT);
        EXPECT_EQ(fs.remove(d + "C"), 0);
        EXPECT_EQ(fs.remove(d + "C"), ENOENT);
        EXPECT_GT(fs.disk_free(d), 0);
    });
}

// A whole-file rewrite that fails at any step leaves the old file whole and
// no temporary beside it, and says which error stopped it.
TEST(FilePort, ReplaceThatFailsKeepsTheOldFile) {
    // clang-format off
    struct Case { const char* what; Fault fault; int error; } cases[] = {
        {"write",  {Op::kWrite,  "X.tmp", EIO},    EIO},
        {"flush",  {Op::kSync,   "X.tmp", EIO},    EIO},
        {"rename", {Op::kRename, "/X",    EACCES}, EACCES},
        {"create", {Op::kOpen,   "X.tmp", EMFILE}, EMFILE},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileSystem fs;
        ASSERT_EQ(file_replace(fs, "/X", "old contents"), 0);
        fs.fault_add(c.fault);
        EXPECT_EQ(file_replace(fs, "/X", "new"), c.error);
        EXPECT_EQ(fs.contents("/X"), "old contents");
        EXPECT_FALSE(fs.exists("/X.tmp"));
    }
}

TEST(FakeDisk, FullDiskWritesWhatFitsAndSaysNoSpace) {
    FakeFileSystem fs;
    fs.capacity_set(10);
    File f(fs);
    ASSERT_EQ(f.open("/A", true), 0);
    EXPECT_EQ(f.write_at(0, "12345678", 8), 8);
    EXPECT_EQ(fs.disk_free("/"), 2);
    EXPECT_EQ(f.write_at(8, "abcd", 4), -1);
    EXPECT_EQ(f.error(), ENOSPC);
    EXPECT_EQ(fs.contents("/A"), "12345678ab");
    // Overwriting takes no room.
    EXPECT_EQ(f.write_at(0, "XY", 2), 2);
    EXPECT_EQ(f.write_at(10, "z", 1), -1);
    EXPECT_EQ(fs.contents("/A"), "XY345678ab");
    EXPECT_EQ(file_replace(fs, "/B", "b"), ENOSPC);
    EXPECT_FALSE(fs.exists("/B"));
}

TEST(FakeDisk, FaultsStrikeAfterTheirCountOnMatchingNamesOnly) {
    FakeFileSystem fs;
    fs.fault_add({Op::kWrite, "ZABU.IDX", EIO, 2});
    File idx(fs), other(fs);
    ASSERT_EQ(idx.open("/d/ZABU.IDX", true), 0);
    ASSERT_EQ(other.open("/d/ZABU.ENV", true), 0);
    EXPECT_EQ(idx.write_at(0, "a", 1), 1);
    EXPECT_EQ(idx.write_at(1, "b", 1), 1);
    EXPECT_EQ(idx.write_at(2, "c", 1), -1);
    EXPECT_EQ(idx.error(), EIO);
    EXPECT_EQ(idx.write_at(2, "c", 1), -1);  // a failed disk stays failed
    EXPECT_EQ(other.write_at(0, "e", 1), 1);
}

TEST(FakeDisk, ShortReadGivesHalfAndAHandleKeepsItsFileAfterARename) {
    FakeFileSystem fs;
    fs.put("/A", "abcdefgh");
    File f(fs);
    ASSERT_EQ(f.open_read("/A"), 0);
    ASSERT_EQ(fs.rename("/A", "/B"), 0);
    char buf[8];
    EXPECT_EQ(f.read_at(0, buf, 8), 8);
    fs.fault_add({Op::kShortRead, "/A"});
    EXPECT_EQ(f.read_at(0, buf, 8), 4);
    std::string text;
    EXPECT_EQ(file_read_all(fs, "/B", text), 0);
    fs.fault_add({Op::kShortRead, "/B"});
    EXPECT_EQ(file_read_all(fs, "/B", text), EIO);
}

}  // namespace
}  // namespace zabu::platform
