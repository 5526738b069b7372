#include "app/program.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/headless_screen.h"
#include "platform/fake/recording_process_runner.h"
#include "platform/linux/system.h"

namespace zabu::app {
namespace {

using namespace frame;

using testing::TempDir;

const char* const kSections[] = {"[personal]", "[file]",    "[folder]",  "[header]",  "[download]",
                                 "[upload]",   "[mailbox]", "[forward]", "[homebbs]", "[tnc]",
                                 "[log]",      "[friend]",  "[system]"};

std::string config_text(const std::string& personal) {
    std::string text = "[personal]\r\n" + personal;
    for (std::size_t i = 1; i < std::size(kSections); ++i)
        text += std::string(kSections[i]) + "\r\n";
    return text;
}

// A station on fake platform pieces, run in a temp dir.
struct Harness {
    TempDir dir;
    testing::ScopedCwd cwd{dir.path()};
    platform::FakeClock clock{869000000};
    platform::RecordingProcessRunner processes;
    platform::HeadlessScreen screen;
    platform::FakeKeyboard keys;
    platform::SilentBuzzer buzzer;
    platform::Platform p{clock, processes, screen, keys, buzzer};
    platform::InputHub hub{clock, keys};
    Station st{p, hub};
    testing::RecordingSink sink;
    testing::ThrowingFatalHook hook;
    std::string console;
    Harness() {
        st.console = [this](const std::string& s) { console += s; };
    }

    int run_expect_fatal(const std::vector<std::string>& args, RunLoop loop = {}) {
        try {
            program_run(st, args, loop);
        } catch (const FatalExit& e) {
            return e.code;
        }
        return -1;
    }
};

TEST(CommandLine, OptionsFromLastToFirst) {
    testing::RecordingSink sink;
    // clang-format off
    struct { std::vector<std::string> args; int mode; bool non_tnc; const char* cfg; } cases[] = {
        {{"zabu"}, kModeInteractive, false, "ZABU.CFG"},
        {{"zabu", "/A"}, kModeStandby, false, "ZABU.CFG"},
        {{"zabu", "-a"}, kModeStandby, false, "ZABU.CFG"},
        {{"zabu", "-t", "-a"}, kModeTimer, false, "ZABU.CFG"},     // the first mode option wins
        {{"zabu", "x", "a-"}, kModeInteractive, false, "ZABU.CFG"},  // not options
        {{"zabu", "-cMY.CFG", "-N", "-d"}, kModeInteractive, true, "MY.CFG"},
        {{"zabu", "-c"}, kModeInteractive, false, ""},
        {{"zabu", "-W"}, kModeKeyWait, false, "ZABU.CFG"},
    };
    // clang-format on
    for (const auto& c : cases) {
        RunOptions o = command_line_parse(c.args);
        EXPECT_EQ(o.run_mode, c.mode) << c.args.back();
        EXPECT_EQ(o.non_tnc, c.non_tnc) << c.args.back();
        EXPECT_EQ(o.config_path, c.cfg) << c.args.back();
    }
    EXPECT_TRUE(command_line_parse({"zabu", "-?"}).usage);
    testing::ThrowingFatalHook hook;
    for (const char* bad : {"-x", "-", "/"}) {
        try {
            command_line_parse({"zabu", bad});
            ADD_FAILURE() << bad << " accepted";
        } catch (const FatalExit& e) {
            EXPECT_EQ(e.code, 8) << bad;
        }
    }
}

TEST(CommandLine, ModeNoticesAreShown) {
    testing::RecordingSink sink;
    command_line_parse({"zabu", "-n", "-t", "-a"});
    ASSERT_EQ(sink.notices.size(), 3u);
    EXPECT_EQ(sink.notices[0].text, sj("[[[ 自動起動モード ]]]"));
    EXPECT_EQ(sink.notices[0].frames, 50);
    EXPECT_EQ(sink.notices[1].text, sj("[[[ タイマー起動モード ]]]"));
    EXPECT_EQ(sink.notices[1].frames, 100);
    EXPECT_EQ(sink.notices[2].text, sj("[[[ 非ＴＮＣモード ]]]"));
}

TEST(Startup, ReportTextsAndLogLine) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@MYCALL=qq0aaa\r\n") + "[forward]\r\n");
    int quits = 0;
    RunLoop loop;
    loop.message_list = [&](Station&) { return ++quits; };
    EXPECT_EQ(program_run(h.st, {"zabu", "-n"}, loop), 0);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(h.st.config.mycall, "QQ0AAA");
    std::string log = h.sink.startup_text;
    // Step markers in order.
    auto at = [&](const std::string& s) { return log.find(s); };
    ASSERT_NE(at("[Compile]\n\tVersion: 9.17\n\tRevision: 10235, Update: Jan  6 1997 15:13:52\n"),
              std::string::npos);
    EXPECT_LT(at("[Compile]"), at("[STARTUP 1]\n"));
    EXPECT_LT(at("[STARTUP 1]\n"), at("[STARTUP 2]\n"));
    EXPECT_LT(at("[STARTUP 2]\n"), at("[STARTUP 3]\n"));
    EXPECT_LT(at("[STARTUP 3]\n"), at("[STARTUP4]\n"));
    EXPECT_NE(at("\tTime table CRON 45, INFO 15\n"), std::string::npos);
    EXPECT_NE(at(sj("\t環境ファイルサイズ: \n") +
                 "\tenvironment  ZABU.ENV: 995 bytes\n\tindex header ZABU.IDX: 512 bytes\n"
                 "\tindex data   ZABU.IDX: 512 bytes\n\tinclude function are ...\n\tRemote Sysop "
                 "Command,\n\tVC,\n"),
              std::string::npos);
    EXPECT_NE(at("\n\tFBB Protocol,\n\tFile to File Forward,\n[STARTUP 2]"), std::string::npos);
    EXPECT_NE(at(sj("[STARTUP 3]\n\tBEEP sound初期化\n")), std::string::npos);
    EXPECT_NE(at("none\nnone\n"), std::string::npos);  // [async] and [speak] are optional
    EXPECT_NE(at(sj("\t組み込み日本語FEPはnoneです\n")), std::string::npos);
    EXPECT_NE(
        at(sj("[STARTUP4]\n\tZABU Download Protocolが利用できます。\n\tZABU Protocol Version: "
              "800\n\tW0RLI Forward Protocolが利用できます。\n\tFBB Forward "
              "Protocolが利用できます。\n")),
        std::string::npos);
    EXPECT_TRUE(h.sink.logged("***", "起動"));
    EXPECT_TRUE(h.sink.noticed("TNCの初期化をキャンセルしました"));
}

TEST(Startup, FbbOffAndAutomaticStartLogLine) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n@FBB-PROTOCOL=OFF\r\n"));
    RunLoop loop;
    int kind = 0;
    bool echo = false;
    loop.access_run = [&](Station& st, int k) {
        kind = k;
        echo = st.ports->echo();
    };
    program_run(h.st, {"zabu", "-t"}, loop);
    EXPECT_NE(h.sink.startup_text.find(sj("\tFBB Forward Protocolが利用できません。\n")),
              std::string::npos);
    EXPECT_TRUE(h.sink.logged("***", "自動起動"));
    EXPECT_EQ(kind, 1);  // one automatic access run
    EXPECT_TRUE(echo);   // with its port traffic shown
}

TEST(Startup, FatalExits) {
    {
        Harness h;  // no ZABU.CFG at all
        EXPECT_EQ(h.run_expect_fatal({"zabu"}), 60);
        EXPECT_TRUE(h.sink.noticed("[personal]セクションが見つかりません"));
    }
    {
        Harness h;
        h.dir.write("ZABU.CFG", config_text("@QTH=Fukuoka\r\n"));
        EXPECT_EQ(h.run_expect_fatal({"zabu"}), 32);
    }
    {
        Harness h;
        h.dir.write("MY.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
        EXPECT_EQ(h.run_expect_fatal({"zabu", "-c"}), 60);  // empty path: nothing found
        EXPECT_EQ(program_run(h.st, {"zabu", "-cMY.CFG"}, {}), 0);
    }
}

TEST(OperationReport, DurationsAndRatio) {
    EXPECT_EQ(duration_text(3 * 3600 + 4 * 60 + 5), sj("   3時間 04分 05秒"));
    std::string r = operation_report(200, 50, 100, 2);
    EXPECT_EQ(
        r,
        sj("  運用状況報告 \n\ta)  総経過時間     0時間 03分 20秒\n\tb)今回起動時間     0時間 00分 "
           "50秒\n\tc)　総起動時間     0時間 01分 40秒\n\td)  起動率(c/a)   50%\nPOOP Access: 2 "
           "回\n"));
    EXPECT_NE(operation_report(0, 0, 0, 0).find(sj("起動率(c/a)  100%")), std::string::npos);
}

TEST(Restart, ReplacesTheProcessWithOrWithoutTheStandbyArgument) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    program_run(h.st, {"zabu", "-n"}, {});
    restart(h.st, true);
    restart(h.st, false);
    ASSERT_EQ(h.processes.restarts.size(), 2u);
    EXPECT_EQ(h.processes.restarts[0], std::vector<std::string>{"/A"});
    EXPECT_TRUE(h.processes.restarts[1].empty());
}

TEST(Environment, UpgradeNoticesOnceAndStartCount) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    program_run(h.st, {"zabu", "-n"}, {});
    EXPECT_FALSE(h.sink.noticed("ZABUをご愛顧いただきありがとうございます"));  // a new file
    EXPECT_TRUE(h.dir.exists("ZABU.IDX"));
    // An older program wrote the file: revision 10000 at offset 48.
    std::string env = h.dir.read("ZABU.ENV");
    ASSERT_EQ(env.size(), 995u);
    env[48] = static_cast<char>(10000 & 0xFF);
    env[49] = static_cast<char>(10000 >> 8);
    h.dir.write("ZABU.ENV", env);
    Station upgraded(h.p, h.hub);
    upgraded.console = [](const std::string&) {};
    program_run(upgraded, {"zabu", "-n"}, {});
    EXPECT_TRUE(h.sink.noticed("ZABUをご愛顧いただきありがとうございます"));
    EXPECT_TRUE(h.sink.noticed("旧版のリビジョンは 10000 、最新版は 10235 です"));

    Harness again;  // same day, same revision, same files
    std::filesystem::copy(h.dir.path() / "ZABU.ENV", again.dir.path() / "ZABU.ENV");
    std::filesystem::copy(h.dir.path() / "ZABU.IDX", again.dir.path() / "ZABU.IDX");
    again.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    program_run(again.st, {"zabu", "-n"}, {});
    EXPECT_FALSE(again.sink.noticed("ZABUをご愛顧いただきありがとうございます"));
    EXPECT_EQ(again.st.env->block().startup_times, 3);
    EXPECT_EQ(again.st.env->block().versionup_times, 2);
}

TEST(Environment, MissingCallsignStopsAfterTheEnvironmentFileIsMade) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@QTH=Fukuoka\r\n"));
    EXPECT_EQ(h.run_expect_fatal({"zabu"}), 32);
    EXPECT_TRUE(h.dir.exists("ZABU.ENV"));
    EXPECT_FALSE(h.dir.exists("ZABU.IDX"));
}

TEST(Environment, OperationReportCountsTheRunThatEnds) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    RunLoop loop;
    // The first run lasts 100 s; the second starts 800 s later and lasts 100 s.
    loop.message_list = [&](Station&) {
        h.clock.advance_s(100);
        return 1;
    };
    program_run(h.st, {"zabu", "-n"}, loop);
    EXPECT_NE(h.console.find(sj("d)  起動率(c/a)  100%")), std::string::npos) << h.console;
    h.clock.advance_s(800);
    Station second(h.p, h.hub);
    second.console = [&](const std::string& s) { h.console = s; };
    program_run(second, {"zabu", "-n"}, loop);
    // a = 1000, b = 100, c = 200
    EXPECT_EQ(h.console, operation_report(1000, 100, 200, 0));
    EXPECT_NE(h.console.find(sj("起動率(c/a)   20%")), std::string::npos);
}

}  // namespace
}  // namespace zabu::app
