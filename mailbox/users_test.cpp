#include "mailbox/users.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"

namespace zabu::mailbox {
namespace {

std::string block(std::initializer_list<std::pair<std::size_t, std::string>> parts) {
    std::string b(kUserBlockSize, '\0');
    for (const auto& [at, bytes] : parts) b.replace(at, bytes.size(), bytes);
    return b;
}

TEST(UserFile, NewFileAndFirstUserHaveTheFixedLayout) {
    testing::TempDir dir;
    platform::LinuxFileSystem files;
    testing::ThrowingFatalHook fatal;
    UserFile f(files, dir.file("ZABU.EUR"));
    f.open();
    EXPECT_EQ(dir.read("ZABU.EUR"), block({{2, std::string("EUR900\0", 7)}, {24, "\x01\x00"}}));
    f.add("QQ1ABC", 0x12345678);
    f.add("QQ6NGY-10", 0x01020304, kUserSuper | kUserExpert);
    std::string want =
        block(
            {{2, std::string("EUR900\0", 7)}, {22, std::string("\x02\x00", 2)}, {24, "\x03\x00"}}) +
        block({{0, std::string("\x01\x00", 2)},
               {2, "QQ1ABC"},
               {12, "\x78\x56\x34\x12"},
               {28, std::string("\x10\x00", 2)}}) +
        block({{0, std::string("\x02\x00", 2)},
               {2, "QQ6NGY-10"},
               {12, "\x04\x03\x02\x01"},
               {28, std::string("\x05\x00", 2)}});
    EXPECT_EQ(dir.read("ZABU.EUR"), want);

    // Read back after a reopen, counts and fields intact.
    f.close();
    UserFile g(files, dir.file("ZABU.EUR"));
    g.open();
    ASSERT_EQ(g.count(), 2u);
    EXPECT_EQ(g.find("QQ6NGY-10"), 2u);
    EXPECT_EQ(g.find("qq1abc"), 0u);  // exact comparison
    UserRecord r = g.read(1);
    r.access_count = 513;
    g.write(1, r);
    EXPECT_EQ(g.read(1).access_count, 513);
    EXPECT_EQ(g.add("QQ3XYZ", 0), 3u);
    EXPECT_EQ(g.read(3).number, 3);
}

TEST(UserFile, ForeignHeaderAndUncreatableFileAreFatal) {
    testing::TempDir dir;
    platform::LinuxFileSystem files;
    testing::ThrowingFatalHook fatal;
    dir.write("ZABU.EUR", block({{2, std::string("EUR800\0", 7)}}));
    UserFile foreign(files, dir.file("ZABU.EUR"));
    try {
        foreign.open();
        FAIL() << "opened a foreign file";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 48);
    }
    dir.write("SHORT.EUR", "EUR");
    UserFile short_file(files, dir.file("SHORT.EUR"));
    EXPECT_THROW(short_file.open(), frame::FatalExit);

    testing::RecordingSink sink;
    UserFile nowhere(files, dir.file("no/such/dir/ZABU.EUR"));
    try {
        nowhere.open();
        FAIL() << "created a file in a missing directory";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 47);
    }
}

TEST(UserFile, ListShowsFlagLettersCountAndTime) {
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    UserRecord a{1, "QQ1ABC", 852521696, 7, kUserAccessCw};  // 1997-01-06 12:34:56 JST
    UserRecord b{12, "QQ6NGY", 852521696, 1234, kUserExpert | kUserExcluded | kUserSuper};
    auto lines = user_list_lines({a, b});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], sj("番号ｽﾃｲﾀｽコール 回数 最終アクセス日時\n"));
    EXPECT_EQ(lines[1], "  1 ---C QQ1ABC    7 Mon Jan 06 12:34:56 1997\n");
    EXPECT_EQ(lines[2], " 12 EXS- QQ6NGY 1234 Mon Jan 06 12:34:56 1997\n");
}

// A failed or short write of a block ends as fatal 42 with its cause, a short
// read as fatal 43; what was written before stays readable.
TEST(UserFile, FailedWritesAndShortReadsAreFatalWithTheirCause) {
    using Op = platform::FakeFileSystem::Op;
    // clang-format off
    struct Case { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; int code; int error; } cases[] = {
        {"record write fails", {Op::kWrite, "ZABU.EUR", EIO},      1u << 20, 42, EIO},
        {"header write fails", {Op::kWrite, "ZABU.EUR", EIO, 1},   1u << 20, 42, EIO},
        {"disk full",          {Op::kOpen, "none"},                10,       42, ENOSPC},
        {"short read",         {Op::kShortRead, "ZABU.EUR"},       1u << 20, 43, EIO},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FakeFileSystem disk;
        testing::ThrowingFatalHook fatal;
        UserFile users(disk, "/d/ZABU.EUR");
        users.open();
        users.add("QQ1ABC", 1);
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        try {
            if (c.code == 43)
                users.read(1);
            else
                users.add("QQ2DEF", 2);
            ADD_FAILURE() << "no fatal error";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, c.code);
        }
        EXPECT_EQ(fatal.last_errno, c.error);
        disk.faults_clear();
        disk.capacity_set(1u << 20);
        UserFile again(disk, "/d/ZABU.EUR");
        again.open();
        ASSERT_GE(again.count(), 1u);
        EXPECT_EQ(again.read(1).callsign, "QQ1ABC");
    }
}

}  // namespace
}  // namespace zabu::mailbox
