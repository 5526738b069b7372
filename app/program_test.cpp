#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>

#include "app/stand_ins.h"
#include "app/station_modules.h"
#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/recording_process_runner.h"
#include "platform/headless_screen.h"
#include "platform/keys.h"
#include "platform/linux/system.h"
#include "session/testing/station_fixture.h"

namespace zabu::app {
namespace {

using namespace frame;

using testing::TempDir;

const char* const kSections[] = {"[personal]", "[file]",    "[folder]",  "[header]",  "[download]",
                                 "[upload]",   "[mailbox]", "[forward]", "[homebbs]", "[tnc]",
                                 "[log]",      "[friend]",  "[system]"};

const char* const kSpecialSections =
    "[select-message]\r\nB * * * "
    "*\r\n[forward-identification]\r\n[distribution]\r\n[access]\r\nHOME\r\n"
    "UUUUUUUUUUUUUUUUUUUUUUUU\r\nhome\r\n";

std::string config_text(const std::string& personal) {
    std::string text = "[personal]\r\n" + personal;
    for (std::size_t i = 1; i < std::size(kSections); ++i)
        text += std::string(kSections[i]) + "\r\n";
    // The special sections a start-up checks.
    return text + kSpecialSections;
}

// What the run wrote on its console.
struct RecordingConsole : ConsoleOut {
    void console_write(const std::string& sjis) override { text += sjis; }
    std::string text;
};

// The loop pieces of a test: each call is recorded ("list", "standby",
// "access 1") and answered from a script; an action may run inside the call.
struct ScriptedLoops : session::StandbyLoop, session::ListScreen, session::AccessRunner {
    std::vector<std::string> calls;
    std::deque<session::LoopResult> results;  // kQuit once it runs out
    std::function<void(Station&, const std::string&)> during;

    session::LoopResult answer(Station& st, const std::string& call) {
        calls.push_back(call);
        if (during) during(st, call);
        if (results.empty()) return session::LoopResult::kQuit;
        session::LoopResult r = results.front();
        results.pop_front();
        return r;
    }
    session::LoopResult standby_run(Station& st) override { return answer(st, "standby"); }
    session::LoopResult list_run(Station& st) override { return answer(st, "list"); }
    session::LoopResult access_run(Station& st, session::AccessKind k) override {
        return answer(st, "access " + std::to_string(static_cast<int>(k)));
    }
    RecordingConsole console;
    Loops loops() { return {*this, *this, *this, console}; }
};

// The station runs inside the temp dir from its start.
struct InTempDir {
    TempDir dir;
    testing::ScopedCwd cwd{dir.path()};
};

// A station on fake platform pieces, run in a temp dir.
struct Harness : InTempDir, session::testing::BareStationFixture {
    testing::RecordingSink sink;
    testing::ThrowingFatalHook hook;
    ScriptedLoops scripted;
    Harness() : BareStationFixture(869000000) {}
    const std::string& console() const { return scripted.console.text; }

    int run(const std::vector<std::string>& args) {
        return program_run(st, args, scripted.loops());
    }
    int run_expect_fatal(const std::vector<std::string>& args) {
        try {
            run(args);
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

TEST(CommandLine, EarlyRequestsWalkTheArgumentsFromTheLast) {
    // clang-format off
    struct { std::vector<std::string> args; EarlyRequest want; } cases[] = {
        {{"zabu"}, EarlyRequest::kNone},
        {{"zabu", "-a", "-cX.CFG", "-d", "-n", "-t", "-w", "x"}, EarlyRequest::kNone},
        {{"zabu", "-h"}, EarlyRequest::kUsage},
        {{"zabu", "/?"}, EarlyRequest::kUsage},
        {{"zabu", "-H"}, EarlyRequest::kUsage},
        {{"zabu", "--help"}, EarlyRequest::kUsage},
        {{"zabu", "--version"}, EarlyRequest::kVersionInfo},
        {{"zabu", "-x"}, EarlyRequest::kBadOption},
        {{"zabu", "-"}, EarlyRequest::kBadOption},
        {{"zabu", "--helpme"}, EarlyRequest::kBadOption},
        {{"zabu", "-\xFF"}, EarlyRequest::kBadOption},     // a high byte is no letter
        {{"zabu", "-h", "-x"}, EarlyRequest::kBadOption},  // the last comes first
        {{"zabu", "-x", "-h"}, EarlyRequest::kUsage},
        {{"zabu", "--version", "-a", "--help"}, EarlyRequest::kUsage},
        {{"--help"}, EarlyRequest::kNone},                 // the program path is no option
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(command_line_early(c.args), c.want) << c.args.back();
        // What the start-up's own reading then does agrees.
        if (c.want == EarlyRequest::kBadOption) {
            testing::ThrowingFatalHook hook;
            testing::RecordingSink sink;
            EXPECT_THROW(command_line_parse(c.args), FatalExit) << c.args.back();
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
    EXPECT_EQ(h.run({"zabu", "-n"}), 0);
    EXPECT_EQ(h.scripted.calls, std::vector<std::string>{"list"});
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
    bool echo = false;
    h.scripted.during = [&](Station& st, const std::string&) { echo = st.ports.echo(); };
    h.run({"zabu", "-t"});
    EXPECT_NE(h.sink.startup_text.find(sj("\tFBB Forward Protocolが利用できません。\n")),
              std::string::npos);
    EXPECT_TRUE(h.sink.logged("***", "自動起動"));
    EXPECT_EQ(h.scripted.calls, std::vector<std::string>{"access 1"});  // one scheduled run
    EXPECT_TRUE(echo);  // with its port traffic shown
    // Shown in the communication window, which without a terminal is the
    // log-and-error-stream form.
    EXPECT_EQ(&h.st.ports.view(), &h.st.comm);
    EXPECT_EQ(&h.st.comm, static_cast<ui::CommWindow*>(&h.st.headless_comm));
    // The ports follow the station's link session, and the user is the
    // station's own callsign.
    EXPECT_EQ(&h.st.ports.session(), &h.st.link);
    // The store's busy notices are the station's windows.
    EXPECT_EQ(&h.st.bid.window(), static_cast<store::BusyWindow*>(&h.st.services));
    EXPECT_EQ(h.st.link.user_station, h.st.config.mycall);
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
        EXPECT_EQ(h.run({"zabu", "-cMY.CFG"}), 0);
    }
}

TEST(RunModeLoop, EachModeRunsItsPiecesAndShutsDownOnce) {
    using session::LoopResult;
    constexpr LoopResult kNext = LoopResult::kNext, kQuit = LoopResult::kQuit;
    // clang-format off
    struct { std::vector<std::string> args; std::deque<LoopResult> results;
             std::vector<std::string> calls; } cases[] = {
        {{"zabu", "-n"}, {kNext, kNext, kQuit}, {"list", "standby", "list"}},
        {{"zabu", "-n"}, {kNext, kQuit}, {"list", "standby"}},
        // The first standby's quit choice ends the program.
        {{"zabu", "-n", "-a"}, {kQuit}, {"standby"}},
        {{"zabu", "-n", "-a"}, {kNext, kQuit}, {"standby", "list"}},
        {{"zabu", "-n", "-a"}, {kNext, kNext, kQuit}, {"standby", "list", "standby"}},
        // A timer run ends after its access run whatever it answers.
        {{"zabu", "-n", "-t"}, {kNext, kNext}, {"access 1"}},
        {{"zabu", "-n", "-w"}, {kQuit}, {"list"}},  // no key can come: straight on
    };
    // clang-format on
    for (const auto& c : cases) {
        Harness h;
        h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
        h.scripted.results = c.results;
        // On a terminal, where a key can still come (none of the loops reads it).
        h.keys.push('x');
        EXPECT_EQ(h.run(c.args), 0);
        EXPECT_EQ(h.scripted.calls, c.calls) << c.args.back() << " " << c.results.size();
        long ends = std::count_if(h.sink.logs.begin(), h.sink.logs.end(), [](const auto& e) {
            return e.category == "***" && e.text == sj("正常終了");
        });
        EXPECT_EQ(ends, 1) << c.args.back();
        EXPECT_NE(h.console().find(sj("運用状況報告")), std::string::npos);
    }
}

// With the environment's heap-release switch on, each turn of the loop that
// goes on gives the free heap back; with it off, nothing is asked.
TEST(RunModeLoop, HeapReleaseSwitchGivesTheHeapBackAfterEachTurn) {
    struct Counting : session::HeapRelease {
        void heap_release() override { ++releases; }
        int releases = 0;
    };
    for (std::uint16_t heapfree : {1, 0}) {
        Harness h;
        Counting heap;
        h.st.handoffs.heap = &heap;
        h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
        h.scripted.results = {session::LoopResult::kNext, session::LoopResult::kNext,
                              session::LoopResult::kQuit};
        h.scripted.during = [&](Station& st, const std::string&) {
            st.env.block().heapfree = heapfree;
        };
        h.keys.push('x');  // on a terminal
        EXPECT_EQ(h.run({"zabu", "-n"}), 0);
        EXPECT_EQ(h.scripted.calls, (std::vector<std::string>{"list", "standby", "list"}));
        EXPECT_EQ(heap.releases, heapfree ? 2 : 0) << heapfree;
    }
}

TEST(RunModeLoop, WithoutATerminalNonTncModeWaitsForItsEnd) {
    // The list screen takes no key and standby is not entered: after one
    // turn of each nothing is left but the end, which a signal brings here
    // an hour on.
    for (const char* mode : {"-n", "-a"}) {
        Harness h;
        h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
        h.scripted.results = {session::LoopResult::kNext, session::LoopResult::kNext,
                              session::LoopResult::kNext};
        std::int64_t start = h.clock.unix_time();
        h.clock.set_input_check([&](std::span<const int>) {
            if (h.clock.unix_time() - start > 3600) h.st.quit.request(session::QuitCause::kSignal);
            return false;
        });
        EXPECT_EQ(h.run({"zabu", mode, "-n"}), 0);
        std::vector<std::string> turn = {"list", "standby"};
        if (std::string(mode) == "-a") turn = {"standby", "list", "standby"};
        EXPECT_EQ(h.scripted.calls, turn) << mode;
        EXPECT_GT(h.clock.unix_time() - start, 3600) << mode;
        EXPECT_TRUE(h.st.shut_down);
    }
}

TEST(RunModeLoop, QuitRequestedInsideASessionEndsTheLoopThatReturnsNext) {
    for (auto cause : {session::QuitCause::kRemote, session::QuitCause::kShutdown,
                       session::QuitCause::kSignal}) {
        Harness h;
        h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
        h.scripted.results = {session::LoopResult::kNext, session::LoopResult::kNext};
        h.scripted.during = [&](Station& st, const std::string& call) {
            if (call == "standby") st.quit.request(cause);
        };
        h.run({"zabu", "-n"});
        EXPECT_EQ(h.scripted.calls, (std::vector<std::string>{"list", "standby"}));
        EXPECT_TRUE(h.st.shut_down);
        EXPECT_EQ(h.st.quit.cause(), cause);
        shutdown(h.st, h.scripted.console);  // a second call finds the run already ended
        EXPECT_EQ(std::count(h.console().begin(), h.console().end(), '%'), 1);
    }
    // A request during the start-up: no session starts at all.
    Harness early;
    early.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    early.st.steps.at_start(session::StartPoint::kEntry, 0, "signal",
                            [](Station& st) { st.quit.request(session::QuitCause::kSignal); });
    for (const char* mode : {"-a", "-t", "-w"}) {
        early.st.shut_down = false;
        early.run({"zabu", "-n", mode});
    }
    EXPECT_TRUE(early.scripted.calls.empty());
}

// Each point sees what the start-up has done before it, and not what follows.
TEST(RunSteps, ModulesStepsRunAtTheirPointsInOrder) {
    Harness h;
    h.dir.write("ZABU.CFG",
                config_text("@MYCALL=QQ0AAA\r\n") + "[color]\r\n@COLOR-VL-ACTIVE=RED\r\n");
    std::vector<std::string> seen;
    auto record = [&](const char* name) {
        return [&seen, &h, name](Station& st) {
            std::string state =
                std::string(name) + (h.dir.exists("ZABU.ENV") ? " env" : "") +
                (h.dir.exists("ZABU.IDX") ? " idx" : "") +
                (st.config.mycall == "QQ0AAA" ? " cfg" : "") +
                (h.sink.logged("***", "起動") ? " logged" : "") +
                (h.sink.startup_text.find("[STARTUP4]") != std::string::npos ? " report4" : "") +
                (st.shut_down ? " down" : "");
            seen.push_back(state);
        };
    };
    using session::StartPoint, session::EndPoint;
    namespace order = session::section_order;
    // Registered out of order on purpose: the order key decides.
    h.st.steps.at_start(StartPoint::kSpecialSections, order::kAccess, "access", record("access"));
    h.st.steps.at_start(StartPoint::kSpecialSections, order::kSelectMessage, "select",
                        record("select"));
    h.st.steps.at_start(StartPoint::kSpecialSections, order::kDistributionSwap, "swap",
                        record("swap"));
    h.st.steps.at_start(StartPoint::kSpecialSections, order::kFileServer, "server",
                        record("server"));
    h.st.steps.at_start(StartPoint::kStationMessages, 0, "table", record("table"));
    h.st.steps.at_start(StartPoint::kExternalUsers, 0, "eur", record("eur"));
    h.st.steps.at_start(StartPoint::kFriendOpen, 0, "friend", record("friend"));
    h.st.steps.at_start(StartPoint::kEntry, 0, "entry", record("entry"));
    h.st.steps.at_end(EndPoint::kFilesClose, 0, "close", record("close"));
    h.st.steps.at_end(EndPoint::kAnnounce, 0, "announce", record("announce"));
    h.scripted.during = [&](Station&, const std::string& call) { seen.push_back(call); };
    h.run({"zabu", "-n"});
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "select cfg", "server cfg", "swap cfg", "access cfg", "friend env cfg",
                  "eur env idx cfg", "table env idx cfg logged", "entry env idx cfg logged report4",
                  "list", "announce env idx cfg logged report4 down",
                  "close env idx cfg logged report4 down"}));
    EXPECT_EQ(h.st.steps.names(StartPoint::kSpecialSections),
              (std::vector<std::string>{"select", "server", "swap", "[color]", "access"}));
    EXPECT_EQ(h.st.config.color_vl_active, 65);  // [color] was read among them
}

TEST(RunSteps, AStartStepTakesTheFatalPath) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    h.st.steps.at_start(session::StartPoint::kSpecialSections, session::section_order::kAccess,
                        "access", [](Station&) { fatal_error(62); });
    EXPECT_EQ(h.run_expect_fatal({"zabu", "-n"}), 62);
    EXPECT_FALSE(h.dir.exists("ZABU.ENV"));  // before the environment file
    EXPECT_TRUE(h.scripted.calls.empty());
}

// The modules as the program builds them: their start-up and shutdown steps
// run in the order the station has always had (the download journal is
// settled before ZABU.EUR opens; ZABU.FRI closes before ZABU.EUR), and every
// hand-off of the standby loop reaches a module's piece.
TEST(StationModules, StepsKeepTheirOrderAndTheHandoffsReachTheModules) {
    Harness h;
    StationModules modules(h.st);
    using session::EndPoint;
    using session::StartPoint;
    using Names = std::vector<std::string>;
    EXPECT_EQ(h.st.steps.names(StartPoint::kSpecialSections),
              (Names{"[select-message]", "[file-server]", "[distribution-swap]", "[access]"}));
    EXPECT_EQ(h.st.steps.names(StartPoint::kFriendOpen), Names{"ZABU.FRI"});
    EXPECT_EQ(h.st.steps.names(StartPoint::kExternalUsers), (Names{"ZABU.DLP", "ZABU.EUR"}));
    EXPECT_EQ(h.st.steps.names(StartPoint::kStationMessages), Names{"station-message table"});
    EXPECT_EQ(h.st.steps.names(StartPoint::kEntry), Names{"station started"});
    EXPECT_EQ(h.st.steps.names(EndPoint::kAnnounce), Names{"station stopped"});
    EXPECT_EQ(h.st.steps.names(EndPoint::kFilesClose), (Names{"ZABU.FRI", "ZABU.EUR"}));

    const session::Handoffs& ho = h.st.handoffs;
    for (bool stand_in :
         {ho.cron.stand_in(), ho.friends.stand_in(), ho.icon.stand_in(), ho.messages.stand_in(),
          ho.beacon.stand_in(), ho.tunes.stand_in(), ho.caller.stand_in()})
        EXPECT_FALSE(stand_in);
    // The mailbox takes connects once its user file is open (its start-up step).
    EXPECT_TRUE(ho.mailbox.stand_in());
}

TEST(NoLoopPieces, WaitForAKeyOrTheQuitRequest) {
    using session::LoopResult;
    // clang-format off
    struct { int key; bool quit; LoopResult standby, list; } cases[] = {
        {platform::key_ascii('x'), false, LoopResult::kNext, LoopResult::kNext},
        {platform::kKeyEsc, false, LoopResult::kQuit, LoopResult::kQuit},
        {platform::key_ascii('x'), true, LoopResult::kQuit, LoopResult::kQuit},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (bool standby : {true, false}) {
            Harness h;
            h.keys.push(c.key);
            if (c.quit) h.st.quit.request(session::QuitCause::kSignal);
            NoLoopPieces stand_ins;
            LoopResult r =
                standby ? stand_ins.standby.standby_run(h.st) : stand_ins.list.list_run(h.st);
            EXPECT_EQ(r, standby ? c.standby : c.list) << c.key << " " << c.quit;
        }
    }
    // Without any keyboard the list ends the run at once; the standby waits
    // (each wait a second of the clock) for the request.
    Harness h;
    NoLoopPieces stand_ins;
    EXPECT_EQ(stand_ins.list.list_run(h.st), LoopResult::kQuit);
    std::int64_t start = h.clock.monotonic_us();
    h.clock.set_input_check([&](std::span<const int>) {
        if (h.clock.monotonic_us() - start >= 5'000'000)
            h.st.quit.request(session::QuitCause::kSignal);
        return false;
    });
    EXPECT_EQ(stand_ins.standby.standby_run(h.st), LoopResult::kQuit);
    EXPECT_GE(h.clock.monotonic_us() - start, 5'000'000);
}

// On a terminal the reminder shows at the start and at the end when no
// bulletin was written for more than 14 days.
TEST(WritingReminder, ShownAfterFourteenDaysWithoutABulletin) {
    struct Terminal : platform::HeadlessScreen {
        bool interactive() const override { return true; }
    };
    // Exactly 14 days is not yet more than 14 days.
    for (std::int64_t age : {14 * 86400 + 1, 14 * 86400}) {
        Harness h;
        h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
        Terminal screen;
        platform::Platform p{h.clock, h.processes, screen, h.keys, h.buzzer, h.files};
        Station st(p, h.hub);
        int shown = 0;
        bool was_up = false;
        h.clock.set_input_check([&](std::span<const int>) {
            bool up = screen.dump().find("ＰＯＯＰのはじまりです") != std::string::npos;
            if (up && !was_up) ++shown;
            was_up = up;
            return false;
        });
        st.steps.at_start(session::StartPoint::kFriendOpen, 0, "old", [&](Station& s) {
            s.env.block().last_write_bulletin =
                static_cast<std::uint32_t>(s.platform.clock.unix_time() - age);
        });
        // A wait between the two, to see the first one gone.
        h.scripted.during = [](Station& s, const std::string&) { s.hub.frame_wait(1); };
        program_run(st, {"zabu", "-n"}, h.scripted.loops());
        EXPECT_EQ(shown, age > 14 * 86400 ? 2 : 0) << age;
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
    h.scripted.results = {session::LoopResult::kNext};
    h.scripted.during = [](Station& st, const std::string&) { restart(st, true); };
    h.run({"zabu", "-n"});
    // Asked for inside the list screen: the loop goes no further, and the one
    // shutdown starts the program again.
    EXPECT_EQ(h.scripted.calls, std::vector<std::string>{"list"});
    ASSERT_EQ(h.processes.restarts.size(), 1u);
    EXPECT_EQ(h.processes.restarts[0], std::vector<std::string>{"/A"});
    EXPECT_EQ(h.st.quit.cause(), session::QuitCause::kRestart);

    Harness plain;
    plain.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    plain.scripted.during = [](Station& st, const std::string&) { restart(st, false); };
    plain.run({"zabu", "-n", "-a"});
    ASSERT_EQ(plain.processes.restarts.size(), 1u);
    EXPECT_TRUE(plain.processes.restarts[0].empty());
}

TEST(Environment, UpgradeNoticesOnceAndStartCount) {
    Harness h;
    h.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    h.run({"zabu", "-n"});
    EXPECT_FALSE(h.sink.noticed("ZABUをご愛顧いただきありがとうございます"));  // a new file
    EXPECT_TRUE(h.dir.exists("ZABU.IDX"));
    // An older program wrote the file: revision 10000 at offset 48.
    std::string env = h.dir.read("ZABU.ENV");
    ASSERT_EQ(env.size(), 995u);
    env[48] = static_cast<char>(10000 & 0xFF);
    env[49] = static_cast<char>(10000 >> 8);
    h.dir.write("ZABU.ENV", env);
    Station upgraded(h.p, h.hub);
    program_run(upgraded, {"zabu", "-n"}, h.scripted.loops());
    EXPECT_TRUE(h.sink.noticed("ZABUをご愛顧いただきありがとうございます"));
    EXPECT_TRUE(h.sink.noticed("旧版のリビジョンは 10000 、最新版は 10235 です"));

    Harness again;  // same day, same revision, same files
    std::filesystem::copy(h.dir.path() / "ZABU.ENV", again.dir.path() / "ZABU.ENV");
    std::filesystem::copy(h.dir.path() / "ZABU.IDX", again.dir.path() / "ZABU.IDX");
    again.dir.write("ZABU.CFG", config_text("@MYCALL=QQ0AAA\r\n"));
    again.run({"zabu", "-n"});
    EXPECT_FALSE(again.sink.noticed("ZABUをご愛顧いただきありがとうございます"));
    EXPECT_EQ(again.st.env.block().startup_times, 3);
    EXPECT_EQ(again.st.env.block().versionup_times, 2);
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
    // The first run lasts 100 s; the second starts 800 s later and lasts 100 s.
    h.scripted.during = [&](Station&, const std::string&) { h.clock.advance_s(100); };
    h.run({"zabu", "-n"});
    EXPECT_NE(h.console().find(sj("d)  起動率(c/a)  100%")), std::string::npos) << h.console();
    h.clock.advance_s(800);
    Station second(h.p, h.hub);
    h.scripted.console.text.clear();
    program_run(second, {"zabu", "-n"}, h.scripted.loops());
    // a = 1000, b = 100, c = 200
    EXPECT_EQ(h.console(), operation_report(1000, 100, 200, 0));
    EXPECT_NE(h.console().find(sj("起動率(c/a)   20%")), std::string::npos);
}

}  // namespace
}  // namespace zabu::app
