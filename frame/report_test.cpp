#include "frame/report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "common/colors.h"
#include "common/text.h"
#include "frame/fatal.h"
#include "frame/pattern.h"
#include "frame/system_log.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"

namespace zabu::frame {
namespace {

// A log file in a fresh directory, its clock at 1997-07-16 05:53 JST.
struct SystemLogFile : ::testing::Test {
    testing::TempDir dir;
    platform::FakeClock clock{869000000};
    platform::LinuxFileSystem files;
};

TEST_F(SystemLogFile, FilterByMaskAndOneLinePerEvent) {
    {
        SystemLog log(dir.file("ZABU.LOG"), clock, files);
        log.mask_set(0);
        log.write("***", 1, "x");
        EXPECT_FALSE(dir.exists("ZABU.LOG"));  // not even created
        log.mask_set(8);
        log.write("***", 1, "start");
        log.write("ERR", 10, "time-out\r\ndisconnect");
        log.write("ACS", 8, "access");
    }
    EXPECT_EQ(dir.read("ZABU.LOG"),
              "970716/0553 ERR: time-outdisconnect\r\n970716/0553 ACS: access\r\n");
}

// Held lines are the lines write() would give, in their order, written
// before any later line and before the file closes; each keeps the stamp of
// its own minute.
TEST_F(SystemLogFile, HeldLinesGoOutInOrderBeforeAnyLaterLineAndAtClose) {
    {
        SystemLog log(dir.file("ZABU.LOG"), clock, files);
        log.mask_set(512);
        log.write_held("COM", 512, "first\r");
        clock.advance_s(60);
        log.write_held("COM", 512, "second");
        log.write_held("COM", 1, "not this mask");
        EXPECT_EQ(dir.read("ZABU.LOG"), "");
        log.write("NTC", 512, "a notice");
        EXPECT_EQ(dir.read("ZABU.LOG"),
                  "970716/0553 COM: first\r\n970716/0554 COM: second\r\n"
                  "970716/0554 NTC: a notice\r\n");
        log.write_held("COM", 512, "third");
        log.release();
        log.write_held("COM", 512, std::string(300, 'x'));
    }
    std::string text = dir.read("ZABU.LOG");
    EXPECT_NE(text.find("a notice\r\n970716/0554 COM: third\r\n970716/0554 COM: xxx"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.size(), 5 * 17 + 5 + 6 + 8 + 5 + 255 + 5 * 2) << text;  // the last one cut
}

TEST(SystemLog, LongTextIsCutAt255Bytes) {
    testing::TempDir dir;
    platform::FakeClock clock;
    platform::LinuxFileSystem files;
    {
        SystemLog log(dir.file("ZABU.LOG"), clock, files);
        log.write("SYS", 1, std::string(400, 'x'));
    }
    std::string text = dir.read("ZABU.LOG");
    EXPECT_EQ(text.size(), std::string("970106/0900 SYS: ").size() + 255 + 2);
}

TEST(SystemLog, UnopenableFileShowsNoticeAndWritesNothing) {
    testing::RecordingSink sink;
    platform::FakeClock clock;
    platform::LinuxFileSystem files;
    SystemLog log("/no/such/dir/ZABU.LOG", clock, files);
    log.write("***", 1, "x");
    ASSERT_EQ(sink.notices.size(), 1u);
    EXPECT_TRUE(sink.noticed("がオープンできません"));
}

TEST(SystemLog, CutNeverEndsOnHalfADoubleByteCharacter) {
    testing::TempDir dir;
    platform::FakeClock clock;
    platform::LinuxFileSystem files;
    std::string text;
    for (int i = 0; i < 200; ++i) text += "\x93\xFA";  // 400 bytes of 日
    {
        SystemLog log(dir.file("ZABU.LOG"), clock, files);
        log.write("SYS", 1, text);
    }
    std::string prefix = "970106/0900 SYS: ";
    EXPECT_EQ(dir.read("ZABU.LOG"), prefix + text.substr(0, 254) + "\r\n");
}

// The station's own sink logs a notice nobody can see; a log that cannot be
// opened must not chase its own notice.
class LoggingNoticeSink : public testing::RecordingSink {
  public:
    explicit LoggingNoticeSink(SystemLog& log) : log_(log) {}
    void notice(int attr, int frames, std::string_view text) override {
        RecordingSink::notice(attr, frames, text);
        log_.write("NTC", 1, text);
    }

  private:
    SystemLog& log_;
};

TEST(SystemLog, UnopenableFileNoticeThatIsLoggedDoesNotRecurse) {
    platform::FakeClock clock;
    platform::LinuxFileSystem files;
    SystemLog log("/no/such/dir/ZABU.LOG", clock, files);
    LoggingNoticeSink sink(log);
    log.write("***", 1, "x");
    EXPECT_EQ(sink.notices.size(), 1u);
    log.write("***", 1, "y");  // each event tries again
    EXPECT_EQ(sink.notices.size(), 2u);
}

TEST(SystemLog, WriteTheDiskRefusesIsFatal42) {
    platform::FakeClock clock;
    platform::LinuxFileSystem files;
    SystemLog log("/dev/full", clock, files);
    testing::ThrowingFatalHook hook;
    try {
        log.write("***", 1, "x");
        FAIL() << "no fatal error";
    } catch (const FatalExit& e) {
        EXPECT_EQ(e.code, 42);
    }
    EXPECT_EQ(hook.last_errno, 28);  // ENOSPC: "ディスクが一杯です"
}

// Every way a log write can fail ends as fatal 42 with the cause, and the
// lines written before stay as they were.
TEST(SystemLog, AFailedOrShortLogWriteIsFatal42WithItsCause) {
    using Op = platform::FakeFileSystem::Op;
    // clang-format off
    struct Case { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; int error; } cases[] = {
        {"write fails",   {Op::kWrite, "ZABU.LOG", EIO}, 1u << 20, EIO},
        {"disk fills up", {Op::kOpen,  "none", 0},       30,       ENOSPC},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FakeClock clock(869000000);
        platform::FakeFileSystem disk;
        SystemLog log("/d/ZABU.LOG", clock, disk);
        testing::ThrowingFatalHook hook;
        log.write("***", 1, "first");
        const std::string before = disk.contents("/d/ZABU.LOG");
        ASSERT_FALSE(before.empty());
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        try {
            log.write("***", 1, "second line that does not fit");
            ADD_FAILURE() << "no fatal error";
        } catch (const FatalExit& e) {
            EXPECT_EQ(e.code, 42);
        }
        EXPECT_EQ(hook.last_errno, c.error);
        EXPECT_EQ(disk.contents("/d/ZABU.LOG").compare(0, before.size(), before), 0);
    }
}

TEST(StartupPrint, CutAt1023BytesKeepsWholeCharacters) {
    testing::RecordingSink sink;
    std::string text = "a";
    for (int i = 0; i < 600; ++i) text += "\x93\xFA";
    startup_print(0, "%s", text.c_str());
    EXPECT_EQ(sink.startup_text, text.substr(0, 1023));  // a + 511 whole characters
    sink.startup_text.clear();
    startup_print(0, "%s", text.substr(1).c_str());
    EXPECT_EQ(sink.startup_text, text.substr(1, 1022));
}

TEST(Fatal, MessagesAndFileErrorLines) {
    EXPECT_EQ(fatal_message(25), sj("未定義のエラーです"));
    EXPECT_EQ(fatal_message(32), sj("コールサインが設定されていません"));
    std::string r2 = fatal_report(2, 2);
    EXPECT_NE(r2.find("ZABU Error Code: 2\n" + sj("ZABU.IDXがオープンできません") + "\n" +
                      sj("ファイルが存在しません") + "\n"),
              std::string::npos);
    EXPECT_EQ(r2.rfind("[[[ Runtime Error Information ]]]\nZABU Version 9.17, Revision 10235, "
                       "Update: Jan  6 1997 15:13:52\n",
                       0),
              0u);
    std::string r8 = fatal_report(8, 2);
    EXPECT_EQ(r8.substr(r8.find("Code: 8\n")), "Code: 8\n" + sj("起動オプションが不正です") + "\n");
    EXPECT_NE(fatal_report(30, 0).find(sj("著者宛てメールにてご連絡ください。")),
              std::string::npos);
    // clang-format off
    struct { int err; const char* text; } errs[] = {
        {9, "ファイルハンドルが無効です（プログラムミスの可能性があります）"}, {28, "ディスクが一杯です"},
        {13, "ディレクトリあるいは書き込み禁止ファイルに書き込もうとしました"},
        {17, "同名のファイルが既に存在します"}, {22, "seekパラメータが不正です"}, {5, "未定義のエラー"},
        {21, "ファイルの場所にディレクトリがあります"}, {36, "パス名が長すぎます"},
        {20, "パスの途中にディレクトリでないものがあります"},
    };
    // clang-format on
    for (const auto& e : errs) EXPECT_EQ(file_error_text(e.err), sj(e.text)) << e.err;
}

TEST(PatternMatch, BadPatternShowsRedNoticeAndDoesNotMatch) {
    testing::RecordingSink sink;
    EXPECT_FALSE(pattern_match("(ab", "ab"));
    ASSERT_EQ(sink.notices.size(), 1u);
    EXPECT_EQ(sink.notices[0].attr, kRed);
    EXPECT_EQ(sink.notices[0].frames, 200);
    EXPECT_EQ(sink.notices[0].text,
              sj("正規表現パターンエラー((ab)[end pattern with unmatched parenthesis]"));
    EXPECT_TRUE(pattern_match("JA", "JA1"));
    EXPECT_EQ(sink.notices.size(), 1u);
}

// Runs body in a child process and returns its exit code.
template <class F>
int child_exit_code(F body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(100);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Notes each step of the clean-up in a file the parent reads.
struct NotingCleanup : FatalCleanup {
    explicit NotingCleanup(std::string path) : path_(std::move(path)) {}
    void note(const std::string& what) {
        std::FILE* f = std::fopen(path_.c_str(), "a");
        std::fputs(what.c_str(), f);
        std::fclose(f);
    }
    void ports_close() override { note("ports "); }
    void screen_restore() override { note("screen "); }
    void log_write(const std::string& text) override { note("log " + text); }
    std::string path_;
};

TEST(FatalHandler, ClosesPortsFirstLogsAndExitsWithTheCode) {
    testing::TempDir dir;
    int code = child_exit_code([&] {
        std::freopen("/dev/null", "w", stderr);
        NotingCleanup cleanup(dir.file("order.txt"));
        FatalHandler h(cleanup);
        fatal_hook_set(&h);
        fatal_error(44);
    });
    EXPECT_EQ(code, 44);
    EXPECT_EQ(dir.read("order.txt"),
              "ports screen log " + sj("致命的エラー発生(44) ") + fatal_message(44));
}

TEST(FatalHandler, LogTheDiskRefusesEndsWith42NotTheReentryCode) {
    int code = child_exit_code([] {
        std::freopen("/dev/null", "w", stderr);
        platform::FakeClock clock;
        platform::LinuxFileSystem files;
        SystemLog log("/dev/full", clock, files);
        struct LogToFull : FatalCleanup {
            explicit LogToFull(SystemLog& l) : log(l) {}
            void ports_close() override {}
            void screen_restore() override {}
            void log_write(const std::string& text) override { log.write("ERR", 1, text); }
            SystemLog& log;
        } cleanup(log);
        FatalHandler h(cleanup);
        fatal_hook_set(&h);
        log.write("***", 1, "x");
    });
    EXPECT_EQ(code, 42);
}

// The report names the file and says what is wrong with it.
TEST(FatalHandler, FileErrorNamesThePath) {
    testing::TempDir dir;
    std::string out = dir.file("stderr.txt");
    int code = child_exit_code([&] {
        std::freopen(out.c_str(), "w", stderr);
        NoFatalCleanup none;
        FatalHandler h(none);
        fatal_hook_set(&h);
        fatal_file_error(2, "MAIL/ZABU.IDX", EISDIR);
    });
    EXPECT_EQ(code, 2);
    EXPECT_NE(dir.read("stderr.txt")
                  .find("ZABU Error Code: 2\nZABU.IDXがオープンできません\n"
                        "ファイルの場所にディレクトリがあります\n対象ファイル: MAIL/ZABU.IDX\n"),
              std::string::npos)
        << dir.read("stderr.txt");
}

// What the first entry had written to the buffered error stream is there.
TEST(FatalHandler, FatalInsideTheHandlerExitsWith255) {
    testing::TempDir dir;
    std::string out = dir.file("stderr.txt");
    int code = child_exit_code([&] {
        std::freopen(out.c_str(), "w", stderr);
        std::setvbuf(stderr, nullptr, _IOFBF, 64 * 1024);
        std::fputs("a received line\n", stderr);
        struct FailingClose : FatalCleanup {
            void ports_close() override { fatal_error(42); }
            void screen_restore() override {}
            void log_write(const std::string&) override {}
        } cleanup;
        FatalHandler h(cleanup);
        fatal_hook_set(&h);
        fatal_error(2);
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(dir.read("stderr.txt"), "a received line\n");
}

}  // namespace
}  // namespace zabu::frame
