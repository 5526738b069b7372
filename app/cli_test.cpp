// The station program run as a child process: exit codes and what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "frame/testing/test_support.h"
#include "platform/testing/child.h"
#include "platform/text_codec.h"

namespace zabu {
namespace {

struct Result {
    int code;
    std::string out;
};

Result run_zabu(const testing::TempDir& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.path().string() + "' && '" ZABU_BINARY "' " + args +
                      " </dev/null 2>stderr.txt";
    Result r{-1, {}};
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const char* const kSpecialSections =
    "[select-message]\r\nB * * * "
    "*\r\n[forward-identification]\r\n[distribution]\r\n[access]\r\nHOME\r\n"
    "________________________\r\nhome\r\n";

std::string sections(const std::string& personal) {
    std::string text = "[personal]\r\n" + personal;
    for (const char* s : {"[file]", "[folder]", "[header]", "[download]", "[upload]", "[mailbox]",
                          "[forward]", "[homebbs]", "[tnc]", "[log]", "[friend]", "[system]"})
        text += std::string(s) + "\r\n";
    // The special sections a start-up checks.
    return text + kSpecialSections;
}

const char* const kUsage =
    "ZABU [options]\n  options..\n"
    "      -a        起動後待機モードに移行\n"
    "      -c<path>  path: 環境設定ファイル（default: ZABU.CFG）\n"
    "      -n        TNC未接続\n"
    "      -d        configuration debug mode\n"
    "      -t        タイマー起動\n"
    "      -w        起動後キー入力を待つ\n"
    "      -h        この説明 (--help)\n"
    "      --version バージョン表示\n";

TEST(ZabuProgram, UsageTextExactlyAndExitZero) {
    // Options are taken from the last: the -h behind an unknown one answers.
    for (const char* args : {"-h", "-?", "/H", "--help", "-x -h", "-a --help"}) {
        testing::TempDir dir;
        Result r = run_zabu(dir, args);
        EXPECT_EQ(r.code, 0) << args;
        EXPECT_EQ(r.out, kUsage) << args;
        EXPECT_EQ(dir.read("stderr.txt"), "") << args;
    }
}

TEST(ZabuProgram, BadOptionEndsWithCode8ReportAndLogLine) {
    testing::TempDir dir;
    Result r = run_zabu(dir, "-x");
    EXPECT_EQ(r.code, 8);
    EXPECT_EQ(
        dir.read("stderr.txt"),
        std::string(kUsage) +
            "[[[ Runtime Error Information ]]]\nZABU Version 9.17, Revision 10235, Update: Jan  6 "
            "1997 15:13:52\nZABU Error Code: 8\n起動オプションが不正です\n");
    std::string log = dir.read("ZABU.LOG");
    // "ERR: 致命的エラー発生(8) 起動オプションが不正です" in Shift-JIS
    EXPECT_NE(log.find("ERR: \x92\x76\x96\xBD\x93\x49\x83\x47\x83\x89\x81\x5B\x94\xAD\x90\xB6(8) "),
              std::string::npos)
        << log;
}

TEST(ZabuProgram, MissingConfigurationEndsWith60) {
    testing::TempDir dir;
    EXPECT_EQ(run_zabu(dir, "").code, 60);
    EXPECT_TRUE(dir.exists("STARTUP.LOG"));
}

TEST(ZabuProgram, ConfigurationWithoutCallsignEndsWith32) {
    testing::TempDir dir;
    dir.write("ZABU.CFG", sections("@QTH=Fukuoka\r\n"));
    EXPECT_EQ(run_zabu(dir, "").code, 32);
    EXPECT_EQ(dir.read("ZABU.ENV").size(), 995u);  // made before the callsign check
}

// The station on a TNC played by the test peer over an exec: line.
std::string peer_port(const testing::TempDir& dir) {
    return std::string("[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:python3 ") +
           ZABU_SOURCE_DIR "/tests/peer/zabupeer.py --tnc --scenario " ZABU_SOURCE_DIR
                           "/tests/peer/scenarios/demo.json --transcript " +
           dir.file("peer.jsonl") + "\r\n";
}

TEST(ZabuProgram, TncIsInitialisedAtStartAndPutBackAtShutdown) {
    testing::TempDir dir;
    dir.write("ZABU.CFG", sections("@MYCALL=QQ0AAA\r\n") + peer_port(dir));
    EXPECT_EQ(run_zabu(dir, "-t").code, 0);
    std::string got = dir.read("peer.jsonl");
    // The start-up set, then the shutdown sets, as the TNC received them.
    std::size_t start = got.find("PACTIME AFTER 3");
    std::size_t conok_on = got.find("CONOK ON", start);
    std::size_t disc = got.find("\"D\"", conok_on);
    std::size_t conok_off = got.find("CONOK OFF", disc);
    EXPECT_NE(start, std::string::npos) << got;
    EXPECT_NE(conok_on, std::string::npos);
    EXPECT_NE(disc, std::string::npos);
    EXPECT_NE(conok_off, std::string::npos);
}

// Without a TNC nothing stands in for one: the exec line's program is not
// started at all.
TEST(ZabuProgram, NonTncModeStartsNoExecLine) {
    for (const char* mode : {"-n -t", "-t -n"}) {
        SCOPED_TRACE(mode);
        testing::TempDir dir;
        dir.write("ZABU.CFG", sections("@MYCALL=QQ0AAA\r\n") + peer_port(dir));
        EXPECT_EQ(run_zabu(dir, mode).code, 0);
        EXPECT_FALSE(dir.exists("peer.jsonl"));
        EXPECT_NE(dir.read("STARTUP.LOG")
                      .find(platform::utf8_to_sjis("A ポートのexec回線は起動しません(-n)")),
                  std::string::npos);
    }
}

TEST(ZabuProgram, FatalErrorAfterThePortsOpenSendsEqualsOnThem) {
    testing::TempDir dir;
    dir.write("ZABU.CFG", sections("@MYCALL=QQ0AAA\r\n") + peer_port(dir));
    // The index opens after the ports; a directory in its place is fatal 2.
    std::filesystem::create_directory(dir.path() / "ZABU.IDX");
    EXPECT_EQ(run_zabu(dir, "-t").code, 2);
    EXPECT_NE(dir.read("peer.jsonl").find("\"=\""), std::string::npos) << dir.read("peer.jsonl");
}

TEST(ZabuProgram, CtrlCDoesNotEndTheProgram) {
    testing::TempDir dir;
    // The TNC set-up waits about a second for the TNC: time for the signal.
    dir.write("ZABU.CFG", sections("@MYCALL=QQ0AAA\r\n") + peer_port(dir));
    std::string cmd = "cd '" + dir.path().string() +
                      "' && exec '" ZABU_BINARY "' -t </dev/null >out.txt 2>/dev/null";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Once the TNC takes its set-up the program is past its start (a signal
    // before that would find the shell, or its default action).
    EXPECT_TRUE(testing::wait_file(dir.file("peer.jsonl"), "PACTIME", 10));
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(dir.read("out.txt").find("運用状況報告"), std::string::npos);
}

// zabu -a as a service: SIGTERM or SIGHUP during the standby wait ends it
// promptly, with the report, "正常終了" in the log and exit code 0.
TEST(ZabuProgram, TermAndHangupSignalsEndAStandbyWaitInOrder) {
    for (int sig : {SIGTERM, SIGHUP}) {
        testing::TempDir dir;
        // A TNC with nobody else on the channel: the standby loop only waits.
        dir.write("quiet.json", "{}");
        dir.write("ZABU.CFG",
                  sections("@MYCALL=QQ0AAA\r\n") +
                      "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:python3 " ZABU_SOURCE_DIR
                      "/tests/peer/zabupeer.py --tnc --scenario " +
                      dir.file("quiet.json") + " --transcript " + dir.file("peer.jsonl") + "\r\n");
        std::string cmd = "cd '" + dir.path().string() +
                          "' && exec '" ZABU_BINARY "' -a </dev/null >out.txt 2>err.txt";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // In the standby wait once the TNC has its standby set (CONOK ON) and
        // the second the set is given to settle has passed.
        ASSERT_TRUE(testing::wait_file(dir.file("peer.jsonl"), "CONOK ON", 10))
            << dir.read("err.txt");
        ::usleep(1'500'000);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended without a signal";
        auto sent = std::chrono::steady_clock::now();
        ::kill(pid, sig);
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - sent < std::chrono::seconds(5))
            ::usleep(5'000);
        auto took = std::chrono::steady_clock::now() - sent;
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "signal " << sig << " did not end the program";
        }
        // The wait ends at once; the TNC's leave and shutdown sets take about a second.
        EXPECT_LT(took, std::chrono::seconds(3)) << sig;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << sig;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(dir.read("out.txt").find("運用状況報告"), std::string::npos);
        EXPECT_NE(dir.read("ZABU.LOG").find(": \x90\xB3\x8F\xED\x8F\x49\x97\xB9\r\n"),
                  std::string::npos);  // 正常終了
    }
}

TEST(ZabuProgram, LogModeZeroMakesNoLogFile) {
    testing::TempDir dir;
    dir.write("ZABU.CFG", sections("@MYCALL=QQ0AAA\r\n@LOG-MODE=0\r\n"));
    EXPECT_EQ(run_zabu(dir, "-n -t").code, 0);
    EXPECT_FALSE(dir.exists("ZABU.LOG"));
}

TEST(ZabuProgram, TimerRunEndsNormallyWithReport) {
    testing::TempDir dir;
    dir.write("ZABU.CFG", sections("@MYCALL=QQ0AAA\r\n"));
    Result r = run_zabu(dir, "-n -t");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("運用状況報告"), std::string::npos);
    std::string log = dir.read("ZABU.LOG");
    EXPECT_NE(log.find(": \x90\xB3\x8F\xED\x8F\x49\x97\xB9\r\n"), std::string::npos);  // 正常終了
}

}  // namespace
}  // namespace zabu
