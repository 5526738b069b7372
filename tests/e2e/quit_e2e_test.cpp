// SIGTERM sent to the station program while it waits in each kind of wait:
// the run ends in the orderly shutdown within three seconds, with the link
// ended, "正常終了" in ZABU.LOG, the report printed and the exit code of its
// mode. Each row waits for the sign that the program is inside its wait (the
// test peer's transcript, the log, a file the child wrote, the screen).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/text.h"
#include "platform/text_codec.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTncScript =
    ":LAB0\r\nPORT A\r\n\tMODE CMD\r\n\tWAIT 1\r\n\tTX \"C QQ2BBS\"\r\n:LAB1\r\n"
    "\tRX\r\n\tIF \"*** CONNECTED to QQ2BBS\" SUCCESS\r\n\tIF \"*** DISCONNECTED\" FAIL\r\n"
    "\tGOTO LAB1\r\n:SUCCESS\r\n\tEND SUCCESS QQ2BBS HOME\r\n:FAIL\r\n\tEND FAIL\r\n";

enum class Sign { kTranscript, kLog, kFile, kScreen };

struct Row {
    const char* name;
    const char* option;  // the run mode; "" for interactive (on a terminal)
    const char* letter;  // the access kind of the schedule's every hour
    const char* script;  // [atl-home]
    const char* tnc;     // the scenario's tnc object
    const char* bbs;     // the scenario's BBS fields after call and type
    const char* events;  // the scenario's events
    Sign sign;
    const char* inside;  // what shows that the program waits
    int exit_code;
    const char* link_end;  // what the peer records once the link is ended; "" none
    // On a terminal: keys (one press each, split at '|') that open the screen
    // to wait on, and what that screen shows.
    const char* keys = "";
    const char* shown = "";
};

// One message for the station, waiting to be read and to be forwarded to it;
// long enough that a slow line takes half a minute over it.
std::string mail() {
    std::string body;
    for (int i = 0; i < 80; ++i) body += "a line of the message text that the slow line carries\\n";
    return "\"messages\": [{\"number\": 101, \"type\": \"P\", \"to\": \"QQ0AAA\", "
           "\"from\": \"QQ1ABC\", \"subject\": \"hello\", \"forward\": true, \"body\": \"" +
           body + "\"}]";
}

const char* const kByStation = "\"kind\": \"disconnect\", \"by\": \"station\"";
const char* const kDisconnectCommand = "\"kind\": \"tnc_command\", \"line\": \"D\"";

// clang-format off
const Row kRows[] = {
    // Connection scripts: an RX the TNC never answers, a long WAIT.
    {"AtlRxOnASilentLine", "-t", "B", kTncScript, "{\"connect_delay\": 600}", "", "",
     Sign::kTranscript, "\"kind\": \"connect\"", 100, kDisconnectCommand},
    {"AtlWait", "-t", "B", "PORT A\r\nMODE CMD\r\nTX \"MH\"\r\nWAIT 40m\r\nEND FAIL\r\n", "{}", "",
     "", Sign::kTranscript, "\"line\": \"MH\"", 100, kDisconnectCommand},
    // The home-BBS session: its prompt never comes; a message never comes.
    {"HomeBbsPromptWait", "-t", "B", kTncScript, "{}",
     ", \"faults\": [{\"kind\": \"silence\", \"on\": \"CONNECT\"}]", "", Sign::kLog,
     "HOMEBBS(QQ2BBS)", 100, kByStation},
    {"Download", "-t", "B", kTncScript, "{\"line_cps\": 200}", "", "", Sign::kTranscript,
     "\"kind\": \"bbs_command\", \"bbs\": \"QQ2BBS\", \"user\": \"QQ0AAA\", \"line\": \"R", 100,
     kByStation},
    // Forwarding as the caller: the partner's message comes in over a slow line.
    {"ForwardingAsCaller", "-t", "F", kTncScript, "{\"line_cps\": 200}", "", "",
     Sign::kTranscript, "\"kind\": \"forward_answer\"", 100, kByStation},
    // Standby: idle, and a mailbox session with a caller that says no more.
    {"StandbyIdle", "-a", "", "", "{}", "", "", Sign::kTranscript, "CONOK ON", 0, ""},
    {"MailboxSessionWithACaller", "-a", "", "", "{}", "",
     "{\"trigger\": \"conok_on\", \"after\": 1, \"caller\": {\"call\": \"JA1ABC\", \"script\": [\"L\", "
     "{\"sleep\": 300}]}}",
     Sign::kLog, "JA1ABC", 0, kByStation},
    // An outside program (a script's SYSTEM) that runs on with the link up.
    {"OutsideProgram", "-t", "B",
     "PORT A\r\nMODE CMD\r\nTX \"C QQ2BBS\"\r\n:L\r\nRX\r\nIFN \"CONNECTED\" L\r\n"
     "SYSTEM \"echo $$ > child.pid; exec sleep 300\"\r\nEND FAIL\r\n",
     "{}", "", "", Sign::kFile, "child.pid", 100, kByStation},
    // On a terminal: the list screen, a menu and a dialog over it.
    {"ListScreen", "", "", "", "{}", "", "", Sign::kScreen, "[ESC]", 0, ""},
    {"MenuOverTheList", "", "", "", "{}", "", "", Sign::kScreen, "[ESC]", 0, "", "F8"},
    {"SearchDialogOverTheList", "", "", "", "{}", "", "", Sign::kScreen, "[ESC]", 0, "", "F5"},
    {"SimpleTerminal", "", "", "", "{}", "", "", Sign::kScreen, "[ESC]", 0, "", "F8|A", "Port:A"},
};
// clang-format on

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// A station in its own directory, with the test peer as its TNC.
class Station : public ::testing::Test {
  protected:
    void station(const Row& r) {
        std::filesystem::create_directory(dir.path() / "MAIL");
        std::string events = *r.events ? std::string(", \"events\": [") + r.events + "]" : "";
        dir.write("S.json", std::string("{\"mycall\": \"QQ0AAA\", \"tnc\": ") + r.tnc +
                                ", \"bbs\": [{\"call\": \"QQ2BBS\", \"type\": \"W0RLI\", "
                                "\"fbb\": false, " +
                                mail() + r.bbs + "}]" + events + "}");
        std::string peer = testing::peer_command(
            "--tnc --scenario S.json --transcript peer.jsonl --exit-after 120");
        std::string access =
            *r.letter ? "HOME\r\n" + std::string(24, *r.letter) + "\r\nhome\r\n" : std::string();
        config_write(access, r.script, "@TNC=TNC2\r\n@DCD=1\r\n@DEVICE=exec:" + peer + "\r\n");
        testing::index_write(dir, "", {{'P', "QQ1ABC", "QQ2BBS", "", "to be forwarded"}}, "QQ0AAA",
                             "HOME", static_cast<std::uint32_t>(std::time(nullptr) - 3600));
    }

    // ZABU.CFG with the [access] lines, the [atl-home] script and the
    // [port-a] lines.
    void config_write(const std::string& access, const std::string& script,
                      const std::string& port) const {
        dir.write("ZABU.CFG",
                  "[personal]\r\n@MYCALL=QQ0AAA\r\n[file]\r\n@FOLDER-DIR=MAIL\\\r\n"
                  "@SYSTEM-DIR=A:\\\r\n@TEMP-DIR=A:\\\r\n[folder]\r\n@EXPIRE=OFF\r\n[header]\r\n"
                  "[download]\r\n@REC-DML=ON\r\n[upload]\r\n[mailbox]\r\n@FBB-PROTOCOL=OFF\r\n"
                  "[forward]\r\n[homebbs]\r\n@HOMEBBS=QQ2BBS\r\n@ZABU-PROTOCOL-VERSION=900\r\n"
                  "[tnc]\r\n[log]\r\n@LOG-MODE=65535\r\n[friend]\r\n[system]\r\n"
                  "@SCREEN-SAVER-INTERVAL=0\r\n[select-message]\r\nP QQ0AAA * * *\r\n"
                  "O * * * *\r\n[forward-identification]\r\nQQ2BBS HOME\r\n"
                  "[distribution]\r\nQQ0AAA * * *\r\n* * * * HOME\r\n[distribution-swap]\r\n"
                  "[access]\r\n" +
                      access + "[atl-home]\r\n" + script + "[port-a]\r\n" + port);
    }

    std::string transcript() const {
        return dir.exists("peer.jsonl") ? dir.read("peer.jsonl") : "";
    }
    std::string log() const { return dir.exists("ZABU.LOG") ? dir.read("ZABU.LOG") : ""; }
    std::string out() const { return dir.exists("out.txt") ? dir.read("out.txt") : ""; }
    std::string explain() const {
        std::string t = transcript();
        return out() + "\n--- log\n" + platform::sjis_to_utf8(log()) + "\n--- peer\n" +
               t.substr(t.size() > 5000 ? t.size() - 5000 : 0);
    }

    // Whether the program is inside the row's wait.
    bool inside(const Row& r, const testing::Tmux* tmux) const {
        switch (r.sign) {
            case Sign::kTranscript:
                return transcript().find(r.inside) != std::string::npos;
            case Sign::kLog:
                return log().find(r.inside) != std::string::npos;
            case Sign::kFile:
                return dir.exists(r.inside) && !dir.read(r.inside).empty();
            case Sign::kScreen:
                return tmux->screen().find(r.inside) != std::string::npos;
        }
        return false;
    }

    testing::TempDir dir;
};

class QuitInEveryWait : public Station, public ::testing::WithParamInterface<Row> {};

// The pid of the program the pane's shell runs.
pid_t pane_child(const testing::Tmux& t) {
    std::string shell_pid = t.command("display-message -p '#{pane_pid}'");
    while (!shell_pid.empty() && shell_pid.back() == '\n') shell_pid.pop_back();
    std::ifstream in("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
    pid_t pid = -1;
    in >> pid;
    return pid;
}

TEST_P(QuitInEveryWait, EndsInTheOrderlyShutdown) {
    const Row& r = GetParam();
    station(r);
    const bool terminal = *r.option == '\0';
    std::unique_ptr<testing::Tmux> tmux;
    testing::Child zabu;
    pid_t pid = -1;
    if (terminal) {
        ZABU_NEED_TOOL("tmux");
        tmux = std::make_unique<testing::Tmux>(r.name);
        ASSERT_TRUE(tmux->start(ZABU_BINARY, dir.path().string()));
        ASSERT_TRUE(testing::wait_until([&] { return inside(r, tmux.get()); }, 30))
            << tmux->screen();
        for (const auto& key : split_words(r.keys, "|"))
            ASSERT_TRUE(tmux->keys_taken(std::string(key))) << tmux->screen();
        if (*r.shown) {
            ASSERT_TRUE(tmux->wait_for(r.shown)) << tmux->screen();
        }
        ASSERT_TRUE(testing::wait_until([&] { return (pid = pane_child(*tmux)) > 0; }, 5));
    } else {
        zabu.reset(testing::zabu_start(dir, r.option));
        pid = zabu.pid();
        ASSERT_TRUE(testing::wait_until([&] { return inside(r, nullptr); }, 40)) << explain();
    }
    std::size_t seen = transcript().size();

    Clock::time_point sent = Clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int code = -1;
    if (terminal) {
        ASSERT_TRUE(tmux->wait_for("EXIT=", 10)) << tmux->screen();
        std::string screen = tmux->screen();
        std::size_t at = screen.find("EXIT=");
        code = std::atoi(screen.c_str() + at + 5);
        EXPECT_NE(screen.find("運用状況報告"), std::string::npos) << screen;
    } else {
        code = zabu.finish(10);
        EXPECT_NE(out().find("運用状況報告"), std::string::npos) << explain();
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    EXPECT_LT(took.count(), 3000) << explain();
    EXPECT_EQ(code, r.exit_code) << explain();
    EXPECT_NE(log().find(platform::utf8_to_sjis("正常終了")), std::string::npos) << explain();
    if (*r.link_end) {
        // The peer writes its record once it has taken the disconnect.
        EXPECT_TRUE(testing::wait_until(
            [&] { return transcript().find(r.link_end, seen) != std::string::npos; }, 5))
            << explain();
    }
    if (r.sign == Sign::kFile) {
        // The outside program was asked to end too, and has.
        pid_t child = std::atoi(dir.read(r.inside).c_str());
        EXPECT_TRUE(testing::wait_until([&] { return ::kill(child, 0) != 0; }, 5));
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, QuitInEveryWait, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Every combination of the run options, headless with standard input from
// /dev/null or from a pipe that stays open: each ends on SIGTERM with the
// exit code of its mode. The schedule has an access every hour whose script
// waits 40 minutes, so a timer run is inside it when the signal comes.
struct Mode {
    std::vector<std::string> options;
    bool pipe;
};

std::vector<Mode> modes() {
    std::vector<Mode> out;
    for (int bits = 0; bits < 16; ++bits) {
        std::vector<std::string> o;
        for (int b = 0; b < 4; ++b)
            if (bits & (1 << b)) o.push_back(std::array{"-a", "-t", "-w", "-n"}[b]);
        out.push_back({o, false});
        out.push_back({o, true});
    }
    return out;
}

std::string mode_name(const Mode& m) {
    std::string name;
    for (const auto& o : m.options) name += o.substr(1);
    return (name.empty() ? std::string("plain") : name) + (m.pipe ? "_pipe" : "_null");
}

void PrintTo(const Mode& m, std::ostream* os) { *os << mode_name(m); }

class EveryRunMode : public Station, public ::testing::WithParamInterface<Mode> {};

// The program with the options, its standard input the read end of a pipe
// whose write end stays with the caller (-1 with /dev/null).
pid_t zabu_spawn(const testing::TempDir& dir, const Mode& m, int* pipe_out) {
    int fds[2] = {-1, -1};
    if (m.pipe && ::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
        ::unsetenv("ZABU_DRIVE_A");
        int in = m.pipe ? fds[0] : ::open("/dev/null", O_RDONLY);
        int out = ::open("out.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (m.pipe) ::close(fds[1]);
        std::vector<std::string> words{"zabu"};
        words.insert(words.end(), m.options.begin(), m.options.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execv(ZABU_BINARY, argv.data());
        ::_exit(127);
    }
    if (m.pipe) ::close(fds[0]);
    *pipe_out = fds[1];
    return pid;
}

TEST_P(EveryRunMode, EndsOnSigterm) {
    const Mode& m = GetParam();
    Row r = kRows[1];  // the station whose access waits in a WAIT
    station(r);
    // The first mode option wins; without one the list screen, which takes
    // no key here, hands over to standby.
    char mode = 0;
    for (const auto& o : m.options)
        if (o != "-n" && !mode) mode = o[1];
    bool non_tnc = std::find(m.options.begin(), m.options.end(), "-n") != m.options.end();
    int pipe_w = -1;
    testing::Child zabu(zabu_spawn(dir, m, &pipe_w));
    // Inside the timer run's WAIT; in standby; or, in non-TNC mode (where no
    // TNC stands in and the peer is never started), started.
    const char* sign = non_tnc ? nullptr : mode == 't' ? "\"line\": \"MH\"" : "CONOK ON";
    ASSERT_TRUE(testing::wait_until(
        [&] {
            return sign ? transcript().find(sign) != std::string::npos
                        : log().find(platform::utf8_to_sjis("起動")) != std::string::npos;
        },
        40))
        << explain();
    ASSERT_EQ(::kill(zabu.pid(), SIGTERM), 0);
    EXPECT_EQ(zabu.finish(15), mode == 't' ? 100 : 0) << explain();
    EXPECT_NE(log().find(platform::utf8_to_sjis("正常終了")), std::string::npos) << explain();
    if (pipe_w >= 0) ::close(pipe_w);
}

INSTANTIATE_TEST_SUITE_P(Options, EveryRunMode, ::testing::ValuesIn(modes()),
                         [](const auto& mode) { return mode_name(mode.param); });

// A timer run that has shown a flood of received lines (sent once its
// script says "go") and waits on an open line when SIGTERM comes: every line
// reaches its standard error and ZABU.LOG, in the order received, the open
// one last.
TEST_F(Station, ATimerRunEndedBySigtermLosesNoReceivedLine) {
    constexpr int kLines = 3000;
    std::filesystem::create_directory(dir.path() / "MAIL");
    config_write("HOME\r\n" + std::string(24, 'B') + "\r\nhome\r\n",
                 "PORT A\r\nTX \"go\"\r\n:L\r\nRX\r\nIFN \"last line\" L\r\nRX\r\nEND FAIL\r\n",
                 "@TNC=SERIAL\r\n@DEVICE=exec:head -c 3 >/dev/null; i=1; while [ $i -le " +
                     std::to_string(kLines) +
                     " ]; do printf 'received line %d\\r\\n' $i; i=$((i+1)); done; "
                     "printf 'last line\\r\\nopen'; exec sleep 300\r\n");
    testing::Child zabu(testing::zabu_start(dir, "-t"));
    // The last whole line is out once the run waits on the open one.
    ASSERT_TRUE(
        testing::wait_until([&] { return out().find("last line\n") != std::string::npos; }, 40))
        << explain();
    ASSERT_EQ(::kill(zabu.pid(), SIGTERM), 0);
    EXPECT_EQ(zabu.finish(10), 100) << explain();
    std::string err = out(), logged = log();
    std::size_t at_err = 0, at_log = 0;
    // Finds what after at and moves at to its last byte (a line's end is the
    // next line's start).
    auto next = [](const std::string& text, std::size_t& at, const std::string& what) {
        std::size_t found = text.find(what, at);
        if (found == std::string::npos) return false;
        at = found + what.size() - 1;
        return true;
    };
    for (int i = 1; i <= kLines; ++i) {
        std::string line = "received line " + std::to_string(i);
        ASSERT_TRUE(next(err, at_err, "\n" + line + "\n")) << line << "\n" << explain();
        ASSERT_TRUE(next(logged, at_log, "COM: " + line + "\r\n")) << line << "\n" << explain();
    }
    for (const char* line : {"last line", "open"}) {
        EXPECT_TRUE(next(err, at_err, std::string("\n") + line + "\n")) << line << "\n"
                                                                        << explain();
        EXPECT_TRUE(next(logged, at_log, std::string("COM: ") + line + "\r\n")) << line << "\n"
                                                                                << explain();
    }
    EXPECT_NE(logged.find(platform::utf8_to_sjis("正常終了"), at_log), std::string::npos)
        << explain();
}

}  // namespace
}  // namespace zabu
