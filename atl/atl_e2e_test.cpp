// The home-BBS script as the set-up utility writes it, run through the real
// link layer against a scripted TNC in a child process, over a pty and over
// TCP on 127.0.0.1.
//
//   us:  ^C            tnc: "\r\ncmd:"
//   us:  "C JA1BBS\r"  tnc: "*** CONNECTED to JA1BBS\r\n"   (or busy, retry...)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "atl/interpreter.h"
#include "atl/link_host.h"
#include "atl/testing/host_side.h"
#include "atl/testing/line_fixture.h"
#include "common/text.h"
#include "link/tnc.h"
#include "platform/text_codec.h"

namespace zabu::atl {
namespace {

// The script, with port A and the home BBS filled in.
std::string home_script(const std::string& bbs) {
    // The order of the IF lines matters because the first match jumps. "*** CONNECTED to JA1BBS"
    // also contains "*** CONNECTED", so SUCCESS has to be tested before ANOTHER. RX holds one line
    // at a time, and a line that matches nothing goes round LAB1 again.
    const char* lines[] = {
        ":LAB0",
        "PORT A",
        "\tMODE CMD",
        "\tWAIT 1",
        "\tTX \"C JA1BBS\"",
        ":LAB1",
        "\tRX",
        "\tIF \"*** CONNECTED to JA1BBS\" SUCCESS",
        "\tIF \"busy\" BUSY",
        "\tIF \"*** CONNECTED\" ANOTHER",
        "\tIF \"*** DISCONNECTED\" FAIL",
        "\tIF \"already\" FAIL",
        "\tIF \"Link state is:\" FAIL",
        "\tGOTO LAB1",
        ":SUCCESS",
        "\tPRINT \"ホームBBSに接続しました。\"",
        "\tEND SUCCESS JA1BBS HOME",
        ":BUSY",
        "\tPRINT \"ホームBBSは使用中です。\"",
        "\tEND FAIL",
        ":ANOTHER",
        "\tTX \"現在ZABUが自動アクセス中です。しばらくしてアクセスしてください。\"",
        "\tWAIT 3",
        "\tMODE CMD",
        "\tTX \"D\"",
        ":LAB2",
        "\tRX",
        "\tIF \"*** DISCONNECTED\" LAB0",
        "\tGOTO LAB2",
        ":FAIL",
        "\tPRINT \"アクセスに失敗しました\"",
        "\tEND FAIL",
    };
    std::string s;
    for (const char* l : lines) {
        std::string line = platform::utf8_to_sjis(l);
        // The search goes on behind the inserted name, so a name that itself contains "JA1BBS" is
        // not replaced again. With QQ2BBS, TX "C JA1BBS" becomes TX "C QQ2BBS". The 6 below is the
        // length of "JA1BBS".
        for (std::size_t p = 0; (p = line.find("JA1BBS", p)) != std::string::npos; p += bbs.size())
            line.replace(p, 6, bbs);
        s += line + "\r\n";
    }
    return s;
}

enum class Answer {
    kConnect,    // the BBS answers
    kBusy,       // "*** JA1BBS busy"
    kRetry,      // no answer: retries exceeded, DISCONNECTED
    kLinkState,  // the TNC is still linked: "Link state is: CONNECTED to"
    kAlready,    // "already connected"
    kAnother,    // another station connects first, then the BBS answers
    kDrop,       // the line goes away
};

// The TNC side: command mode after ^C with a "cmd:" prompt, a connect
// command answered per scenario, and a transcript of what it got, one
// "cmd ..." or "data ..." line each, written to a file at the end.
class ScriptedTnc {
  public:
    // The descriptor is borrowed: the caller closes it after run().
    ScriptedTnc(int fd, Answer answer) : fd_(fd), answer_(answer) {}

    void run(const std::string& transcript_path) {
        // Bounds the child's life, so it ends by itself even if the test never closes the line.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Kept across reads, since one read may end in the middle of a line or bring several.
        std::string line;
        bool open = true;
        cmd_ = true;
        send("\r\ncmd:");  // a TNC2 starts in command mode
        while (open && !dropped_ && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout brings the loop back to its deadline test while the line is
            // silent.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            // End of file or an error means the other side has closed. A pty master reports this
            // as a read error once no slave descriptor is open.
            if (n <= 0) break;
            for (ssize_t i = 0; i < n && open && !dropped_; ++i) {
                char c = buf[i];
                // ^C acts at once, without a carriage return, and throws away a half-typed line.
                // It leaves no entry in the transcript.
                if (c == 0x03) {
                    cmd_ = true;
                    line.clear();
                    send("\r\ncmd:");
                } else if (c == '\r') {
                    handle(line);
                    line.clear();
                } else if (c != '\n') {
                    line += c;
                }
            }
        }
        // Nothing is on disk before this point, so the parent must wait for the child to end
        // before it reads the file.
        std::ofstream(transcript_path) << transcript_;
    }

  private:
    // Goes on after a partial write; an error drops the rest silently, and the read loop then
    // finds out about the closed line.
    void send(const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::write(fd_, s.data() + off, s.size() - off);
            if (n <= 0) return;
            off += static_cast<std::size_t>(n);
        }
    }
    void handle(const std::string& line) {
        // In data mode even "D" or "C ..." is only text for the linked station; ^C is the one way
        // back to commands.
        if (!cmd_) {
            transcript_ += "data " + line + "\n";
            return;
        }
        transcript_ += "cmd " + line + "\n";
        // Upper case serves the comparison only; the transcript keeps the line as it was received.
        std::string u = ascii_upper(line);
        if (u.rfind("C ", 0) == 0) {
            connect();
        } else if (u == "D") {
            // The notice goes out only for a real link, but the prompt follows either way. The
            // script's LAB2 loop waits for this notice before it calls again.
            if (linked_) send("*** DISCONNECTED\r\n");
            linked_ = false;
            send("cmd:");
        } else if (u == "CONVERS" || u == "K") {
            cmd_ = false;
        } else {
            send("cmd:");
        }
    }
    void connect() {
        ++attempts_;
        switch (answer_) {
            case Answer::kAnother:
                // The first call links the wrong station and leaves command mode, so the script's
                // apology arrives as data. After its "D" the second call falls through to the
                // normal answer.
                if (attempts_ == 1) {
                    linked_ = true;
                    cmd_ = false;
                    send("*** CONNECTED to JA9XYZ\r\n");
                    return;
                }
                [[fallthrough]];
            case Answer::kConnect:
                linked_ = true;
                cmd_ = false;
                send("*** CONNECTED to JA1BBS\r\n[FBB-7.00-AB1FHMRX$]\r\nJA1BBS>\r\n");
                return;
            case Answer::kBusy:
                send("*** JA1BBS busy\r\n*** DISCONNECTED\r\ncmd:");
                return;
            case Answer::kRetry:
                // The first line matches none of the script's tests and is passed over; the
                // DISCONNECTED line after it leads to FAIL.
                send("*** retry count exceeded\r\n*** DISCONNECTED\r\ncmd:");
                return;
            case Answer::kLinkState:
                // Without the leading "*** " this matches neither CONNECTED test, so it reaches
                // the "Link state is:" test and fails.
                send("Link state is: CONNECTED to JA1BBS\r\ncmd:");
                return;
            case Answer::kAlready:
                send("already connected to JA1BBS\r\ncmd:");
                return;
            case Answer::kDrop:
                transcript_ += "dropped\n";
                // Ends the loop in run() without a reply; the child then closes the descriptor,
                // which is what the port sees as the lost line.
                dropped_ = true;
                return;
        }
    }

    int fd_;
    Answer answer_;
    // True while lines are commands, false while they are data for the linked station.
    bool cmd_ = false;
    bool linked_ = false;
    bool dropped_ = false;
    // Counts calls over the whole run; kAnother depends on it to answer the second call
    // differently.
    int attempts_ = 0;
    std::string transcript_;
};

enum class Transport { kPty, kTcp };

// Each case runs in a fixed order: start a child as the TNC, open the port on the device it gives,
// run the script, then tnc_finish(). There is room for one child at a time, so a case must be
// finished before the next one starts.
class HomeScript : public ::testing::Test, protected atl::testing::LineFixture {
  protected:
    // Starts the TNC child on the chosen line and returns the @DEVICE= value.
    std::string tnc_start(Transport t, Answer answer) {
        // The child's end of the line: the pty master, or the listening socket from which it
        // accepts.
        int peer_fd = -1;
        std::string device;
        int other_fd = -1;
        if (t == Transport::kPty) {
            int master = -1, slave = -1;
            char name[128];
            // Raw from the start: the banner must not be echoed back by the
            // line discipline before the port opens the line.
            termios raw{};
            ::cfmakeraw(&raw);
            EXPECT_EQ(::openpty(&master, &slave, name, &raw, nullptr), 0);
            peer_fd = master;
            other_fd = slave;
            slave_fd_ = slave;  // kept open until the port has the line
            device = name;
        } else {
            // The address keeps port 0, so the system picks a free port, and getsockname reads it
            // back for the device name. Listening before the fork lets the parent connect even if
            // the child has not reached accept yet.
            int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            EXPECT_EQ(::listen(s, 1), 0);
            socklen_t len = sizeof a;
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
            peer_fd = s;
            device = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        }
        std::string transcript = dir.file("tnc.txt");
        child_ = ::fork();
        // The child leaves through _exit on each path, so it never runs the fixture's clean-up or
        // the remaining tests.
        if (child_ == 0) {
            // The child's copy of the slave would keep the line open, and its master would never
            // see the port close.
            if (other_fd >= 0) ::close(other_fd);
            int fd = peer_fd;
            if (t == Transport::kTcp) {
                pollfd p{peer_fd, POLLIN, 0};
                // If nobody connects within 10 seconds the child gives up and leaves no
                // transcript.
                if (::poll(&p, 1, 10000) != 1) ::_exit(2);
                fd = ::accept(peer_fd, nullptr, nullptr);
                ::close(peer_fd);
            }
            ScriptedTnc(fd, answer).run(transcript);
            ::close(fd);
            ::_exit(0);
        }
        ::close(peer_fd);
        return device;
    }

    // Opens port A (a TNC2, link state from texts) on the device.
    void port_open(const std::string& device, const std::string& bbs = "JA1BBS") {
        // The interpreter looks for "[atl-" plus the script name plus "]", so the name "home" in
        // run_script() finds this section.
        dir.write("ZABU.CFG", "[forward-identification]\r\n" + bbs + " HOME\r\n[atl-home]\r\n" +
                                  home_script(bbs) + "[atl-end]\r\n");
        cfg.path = dir.file("ZABU.CFG");
        link::PortSettings settings;
        // Index 0 is the port that the script's PORT A selects.
        link::PortRecord& a = settings.ports[0];
        a.in_use = true;
        a.tnc = link::kTncTnc2;
        a.dcd = 0;
        a.device = device;
        ports = std::make_unique<link::Ports>(hub, cfg, settings, session, view);
        ports->ports_open_all();
    }

    // Runs the home script on the open port.
    int run_script() {
        testing::RecordingSide side;
        LinkHost host(*ports, processes, buzzer, side.side());
        RunLimits limits;
        // A script that kept reading without a match would loop for ever; the limit turns that
        // into a script error.
        limits.run_limit_s = 60;
        int r = atl_run(host, cfg.path, "home", false, limits);
        // Appended, not replaced, so a test with several cases clears it before each one.
        printed += side.printed;
        return r;
    }
    int run(const std::string& device) {
        port_open(device);
        return run_script();
    }

    // Starts tests/peer/zabupeer.py as the TNC with this scenario and returns
    // the @DEVICE= value it announces.
    std::string zabupeer_start(Transport t, const std::string& scenario) {
        dir.write("scenario.json", scenario);
        std::string info = dir.file("peer.info");
        std::filesystem::remove(info);  // the peer appends to it
        std::string script = std::string(ZABU_SOURCE_DIR) + "/tests/peer/zabupeer.py";
        std::vector<std::string> args = {
            "python3",     script,       t == Transport::kPty ? "--pty" : "--tcp",
            "--tnc",       "--scenario", dir.file("scenario.json"),
            "--info-file", info,         "--exit-after",
            "60"};
        // Puts the port number right behind "--tcp": python3, script, --tcp, 0, --tnc and so on.
        // The real port comes back through the info file.
        if (t == Transport::kTcp) args.insert(args.begin() + 3, "0");
        child_ = ::fork();
        if (child_ == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            // execvp needs the null pointer at the end. If it fails, the child exits with 127, no
            // info appears and the loop below runs out.
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        terminate_child_ = true;
        // "pty /dev/pts/N" or "tcp 127.0.0.1 PORT"
        for (int i = 0; i < 500; ++i) {
            // Read afresh each time round, so a file that is missing its last words is simply
            // tried again. For TCP both address and port must be there.
            std::istringstream in(dir.read("peer.info"));
            std::string kind, a, b;
            if (in >> kind >> a) {
                if (kind == "pty") return a;
                if (kind == "tcp" && (in >> b)) return "tcp:" + a + ":" + b;
            }
            hub.frame_wait(1);
        }
        ADD_FAILURE() << "zabupeer did not start";
        return "";
    }

    // Closes the line, waits for the child and returns what the TNC got.
    std::string tnc_finish() {
        // This has to come before the wait: the scripted TNC writes its transcript only after its
        // read loop ends, normally because the line has closed.
        ports.reset();
        if (terminate_child_) ::kill(child_, SIGTERM);
        terminate_child_ = false;
        // The second holder of the slave; while it is open the pty master sees no hang-up.
        if (slave_fd_ >= 0) ::close(slave_fd_);
        slave_fd_ = -1;
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(child_, &status, WNOHANG) == 0; ++i) hub.frame_wait(5);
        // A child already reaped by the loop makes waitpid return -1, so 0 here means it is still
        // running after about 500 frames.
        if (::waitpid(child_, &status, WNOHANG) == 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, &status, 0);
            ADD_FAILURE() << "the TNC did not end";
        }
        // Keeps TearDown from signalling a process number that may by now belong to something
        // else.
        child_ = -1;
        return dir.exists("tnc.txt") ? dir.read("tnc.txt") : "";
    }

    void TearDown() override {
        // Still set only if the test ended before tnc_finish() had collected the child.
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (slave_fd_ >= 0) ::close(slave_fd_);
    }

    pid_t child_ = -1;
    bool terminate_child_ = false;  // zabupeer runs until told to stop
    int slave_fd_ = -1;
};

struct E2eCase {
    const char* what;
    Transport transport;
    Answer answer;
    int result;
    const char* shown;  // the PRINT text, UTF-8
};

// clang-format off
const E2eCase kCases[] = {
    {"pty connect", Transport::kPty, Answer::kConnect, kScriptSuccess, "ホームBBSに接続しました。"},
    {"pty busy", Transport::kPty, Answer::kBusy, kScriptFail, "ホームBBSは使用中です。"},
    {"pty retries exceeded", Transport::kPty, Answer::kRetry, kScriptFail, "アクセスに失敗しました"},
    {"pty still linked", Transport::kPty, Answer::kLinkState, kScriptFail, "アクセスに失敗しました"},
    {"pty already connected", Transport::kPty, Answer::kAlready, kScriptFail, "アクセスに失敗しました"},
    {"tcp connect", Transport::kTcp, Answer::kConnect, kScriptSuccess, "ホームBBSに接続しました。"},
    {"tcp busy", Transport::kTcp, Answer::kBusy, kScriptFail, "ホームBBSは使用中です。"},
    {"tcp line drops", Transport::kTcp, Answer::kDrop, kScriptFail, "アクセスに失敗しました"},
};
// clang-format on

TEST_F(HomeScript, EndsAsTheTncAnswers) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        std::string device = tnc_start(c.transport, c.answer);
        int r = run(device);
        EXPECT_EQ(r, c.result);
        // In failing cases the text proves the script reached its own FAIL or BUSY branch. A run
        // stopped by a script error would print neither, so the dropped line too has to arrive as
        // something the script can test.
        EXPECT_NE(printed.find(platform::utf8_to_sjis(c.shown)), std::string::npos) << printed;
        if (c.result == kScriptSuccess) {
            EXPECT_EQ(session.linked_station, "JA1BBS");
            EXPECT_EQ(session.forward_id, "HOME");
        }
        std::string got = tnc_finish();
        // One escape, one connect command, nothing sent as data.
        EXPECT_NE(got.find("cmd C JA1BBS\n"), std::string::npos) << got;
        EXPECT_EQ(got.find("data "), std::string::npos) << got;
    }
}

TEST_F(HomeScript, AnotherStationIsToldToWaitAndTheCallIsMadeAgain) {
    // The transcript holds the bytes as sent, so the expected text must be Shift-JIS too.
    std::string sorry =
        platform::utf8_to_sjis("現在ZABUが自動アクセス中です。しばらくしてアクセスしてください。");
    for (Transport t : {Transport::kPty, Transport::kTcp}) {
        SCOPED_TRACE(t == Transport::kPty ? "pty" : "tcp");
        std::string device = tnc_start(t, Answer::kAnother);
        EXPECT_EQ(run(device), kScriptSuccess);
        EXPECT_EQ(session.linked_station, "JA1BBS");
        EXPECT_EQ(session.forward_id, "HOME");
        // Compared whole, so the order counts: call, apology as data, disconnect, second call. Any
        // additional command or data line would fail the test.
        EXPECT_EQ(tnc_finish(), "cmd C JA1BBS\ndata " + sorry + "\ncmd D\ncmd C JA1BBS\n");
    }
}

// The test peer's TNC2 and W0RLI home BBS QQ2BBS.
std::string scenario(const char* bbs) {
    // The argument becomes the content of the "bbs" array; an empty string gives an empty list, so
    // there is no station to answer the call.
    return string_printf(
        "{\"mycall\": \"QQ0AAA\", \"tnc\": {\"banner\": true, \"connect_delay\": 0.2,"
        " \"retry_time\": 0.5}, \"bbs\": [%s]}",
        bbs);
}
const char kHomeBbs[] = "{\"call\": \"QQ2BBS\", \"type\": \"W0RLI\"}";
const char kBusyBbs[] = "{\"call\": \"QQ2BBS\", \"type\": \"W0RLI\", \"busy\": true}";

struct PeerCase {
    const char* what;
    Transport transport;
    // One JSON object for scenario(), or "" for no BBS at all.
    const char* bbs;
    int result;
    const char* shown;
};

// clang-format off
const PeerCase kPeerCases[] = {
    {"pty connect", Transport::kPty, kHomeBbs, kScriptSuccess, "ホームBBSに接続しました。"},
    {"pty busy", Transport::kPty, kBusyBbs, kScriptFail, "ホームBBSは使用中です。"},
    {"pty no answer", Transport::kPty, "", kScriptFail, "アクセスに失敗しました"},
    {"tcp connect", Transport::kTcp, kHomeBbs, kScriptSuccess, "ホームBBSに接続しました。"},
    {"tcp busy", Transport::kTcp, kBusyBbs, kScriptFail, "ホームBBSは使用中です。"},
    {"tcp no answer", Transport::kTcp, "", kScriptFail, "アクセスに失敗しました"},
};
// clang-format on

TEST_F(HomeScript, ThroughTheTestPeer) {
    for (const auto& c : kPeerCases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        sink.notices.clear();
        std::string device = zabupeer_start(c.transport, scenario(c.bbs));
        // The same name must stand in the script and in the scenario, or the connect notice would
        // not match the SUCCESS test.
        port_open(device, "QQ2BBS");
        link::tnc_setup(*ports, link::SetupPhase::kStartup);
        EXPECT_EQ(run_script(), c.result);
        EXPECT_NE(printed.find(platform::utf8_to_sjis(c.shown)), std::string::npos) << printed;
        if (c.result == kScriptSuccess) {
            EXPECT_EQ(session.linked_station, "QQ2BBS");
            EXPECT_EQ(session.forward_id, "HOME");
        }
        // Called to stop and reap the peer. The peer is never given the transcript path, so the
        // returned text is of no use here.
        tnc_finish();
    }
}

}  // namespace
}  // namespace zabu::atl
