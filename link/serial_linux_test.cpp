// The Linux lines end to end: a pty pair, TCP on 127.0.0.1 and a child
// process, each with a small scripted peer in the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "link/testing/recording_view.h"
#include "link/tnc.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/linux/system.h"
#include "platform/no_keyboard.h"
#include "platform/testing/loopback.h"

#if defined(__SANITIZE_ADDRESS__)
// In the sanitizer runtime; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zabu::link {
namespace {

using zabu::testing::RecordingSink;
using zabu::testing::TempDir;

// Reads what the program sent, waiting at most a second for the first byte.
std::string peer_read(int fd, std::size_t want) {
    std::string s;
    while (s.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) break;
        char buf[256];
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - s.size()));
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

void peer_write(int fd, std::string_view s) {
    ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

struct LinuxRig {
    RecordingSink sink;
    TempDir dir;
    platform::SystemClock clock;
    platform::NoKeyboard keyboard;
    platform::InputHub hub{clock, keyboard};
    config::Config cfg;
    PortSettings settings;
    LinkSession session;
    testing::RecordingView view;
    std::unique_ptr<Ports> ports;

    // A broken read must fail the test, not hang it.
    LinuxRig() {
        ::alarm(30);
        dir.write("ZABU.CFG", "[forward-identification]\r\nJA1BBS HOME\r\n");
        cfg.path = dir.file("ZABU.CFG");
    }
    ~LinuxRig() { ::alarm(0); }
    void open(const std::string& device, int type) {
        settings.ports[0].in_use = true;
        settings.ports[0].tnc = type;
        settings.ports[0].dcd = 0;
        settings.ports[0].device = device;
        ports = std::make_unique<Ports>(hub, cfg, settings, session, view);
        ports->ports_open_all();
    }
    std::string line() {
        std::string s;
        line_read(*ports, 0, s, 256, true);
        return s;
    }
};

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        int s = -1;
        char name[128];
        if (::openpty(&master, &s, name, nullptr, nullptr) == 0) {
            slave = name;
            ::close(s);
        }
    }
    ~Pty() { close(); }
    void close() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

TEST(LinuxLines, PtyCarriesAConnectAndItsLoss) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    LinuxRig rig;
    rig.open(pty.slave, kTncTnc2);
    EXPECT_EQ(rig.sink.startup_text.find("開けません"), std::string::npos) << rig.sink.startup_text;
    // CD follows the TNC's notices: down until a connect is reported.
    unsigned s = rig.ports->port_status(0);
    EXPECT_EQ(s & (kStatusCd | kStatusCts | kStatusDsr), kStatusCts | kStatusDsr);

    peer_write(pty.master, std::string("\x11noise\0\x13\n*** CONNECTED to JA1BBS\r", 33));
    EXPECT_EQ(rig.line(), std::string("noise\0", 6) + "*** CONNECTED to JA1BBS");
    EXPECT_TRUE(rig.ports->port_status(0) & kStatusCd);
    peer_write(pty.master, "*** DISCONNECTED\r");
    EXPECT_EQ(rig.line(), "*** DISCONNECTED");
    EXPECT_EQ(rig.ports->port_status(0) & (kStatusCd | kStatusDsr), kStatusDsr);
    rig.ports->port_send_text(0, "hello\n");
    EXPECT_EQ(peer_read(pty.master, 6), "hello\r");
    // XON/XOFF and control bytes pass the pty unchanged.
    rig.ports->port_send_text(0, "\x13\x11\x03");
    EXPECT_EQ(peer_read(pty.master, 3), "\x13\x11\x03");

    peer_write(pty.master, "*** CONNECTED to JA1BBS\r");
    std::string l = rig.line();
    EXPECT_EQ(link_connected(*rig.ports, l), 1);
    EXPECT_EQ(rig.session.forward_id, "HOME");

    pty.close();
    EXPECT_EQ(rig.line(), "*** DISCONNECTED");
    EXPECT_EQ(rig.ports->port_status(0) & (kStatusCd | kStatusDsr), 0u);
    // The line is gone: queries answer at once and reads do not wait.
    EXPECT_EQ(link_query(*rig.ports), -1);
    EXPECT_EQ(rig.line(), "");
    EXPECT_EQ(link_check(*rig.ports, "*** DISCONNECTED"), -1);
}

// A notice cut between two reads of the line counts as a whole one.
TEST(LinuxLines, NoticeCutBetweenReadsIsSeen) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    LinuxRig rig;
    rig.open(pty.slave, kTncTnc2);
    const std::string notices[] = {"*** CONNECTED to JA1BBS", "*** DISCONNECTED"};
    for (std::size_t cut = 1; cut < 16; ++cut) {
        for (const std::string& notice : notices) {
            SCOPED_TRACE(notice.substr(0, cut));
            bool up = notice[4] == 'C';
            peer_write(pty.master, "xx" + notice.substr(0, cut));
            // The first piece is read from the line before the rest is sent.
            for (int i = 0; i < 100 && rig.ports->rx_empty(0); ++i) ::usleep(1000);
            peer_write(pty.master, notice.substr(cut) + "\r");
            EXPECT_EQ(rig.line(), "xx" + notice);
            EXPECT_EQ((rig.ports->port_status(0) & kStatusCd) != 0, up);
        }
    }
}

// The line parameters reach the tty: speed, parity kind, stop bits, raw
// mode, and no kernel XON/XOFF (the driver takes those bytes itself).
TEST(LinuxLines, TtyGetsTheLineParameters) {
    struct Case {
        unsigned speed;
        int bits, parity, stop;
        speed_t code;
    };
    for (const Case& c : {Case{4800, 7, 2, 1, B4800}, Case{1200, 8, 1, 0, B1200},
                          Case{19200, 5, 0, 2, B19200}, Case{31250, 3, 0, 0, B9600}}) {
        SCOPED_TRACE(c.speed);
        Pty pty;
        ASSERT_GE(pty.master, 0);
        LinuxRig rig;
        rig.settings.ports[0].line = {c.speed, c.stop, c.parity, c.bits, 0};
        rig.settings.ports[0].soft_flow = 1;
        rig.open(pty.slave, kTncTnc2);
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.master, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.code);
        // A pty forces CS8 without PARENB; the rest of c_cflag stays as set.
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == 1);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop != 0);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_NE(t.c_cflag & CREAD, 0u);
    }
}

TEST(LinuxLines, PtyNoiseIsBounded) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    LinuxRig rig;
    rig.open(pty.slave, kTncSerial);
    std::string noise(3000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251 + 1);
    for (auto& c : noise)
        if (c == '\r') c = 'r';
    peer_write(pty.master, noise);
    peer_write(pty.master, "\rend\r");
    // The noise is one line: what fits, then the next line after its end.
    std::string s;
    EXPECT_EQ(line_read(*rig.ports, 0, s, 256, true), 254);
    EXPECT_EQ(s.size(), 254u);
    EXPECT_EQ(line_read(*rig.ports, 0, s, 256, true), 3);
    EXPECT_EQ(s, "end");
}

using Listener = zabu::testing::LoopbackListener;

TEST(LinuxLines, TcpRefusesTelnetOptionsAndSeesTheClose) {
    Listener listener;
    LinuxRig rig;
    rig.open(listener.device(), kTncSerial);
    int peer = listener.accept_within(1000);
    ASSERT_GE(peer, 0);
    peer_write(peer,
               "\xff\xfd\x01\xff\xfb\x03"
               "ab\xff\xff"
               "c\xff\xfa\x18\x01\xff\xf0\r");
    EXPECT_EQ(rig.line(),
              "ab\xff"
              "c");
    EXPECT_EQ(peer_read(peer, 6), "\xff\xfc\x01\xff\xfe\x03");
    rig.ports->port_send_text(0,
                              "\xff"
                              "x\n");
    EXPECT_EQ(peer_read(peer, 4),
              "\xff\xff"
              "x\r");
    EXPECT_EQ(link_check(*rig.ports, "fine"), 1);

    ::close(peer);
    EXPECT_EQ(rig.line(), "*** DISCONNECTED");
    EXPECT_EQ(link_check(*rig.ports, "*** DISCONNECTED"), -1);
    EXPECT_EQ(rig.ports->port_status(0) & kStatusDsr, 0u);
    EXPECT_EQ(rig.ports->port_send_char(0, 'x'), -1);  // nothing takes it; no hang
}

// What the process holds, in KB. Under AddressSanitizer freed blocks stay
// resident in its quarantine, so there the live heap is what counts.
long held_kb() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
#endif
}

// A peer in a child process: takes the listener's next connection and sends
// one pattern over and over for a time (reading what comes back unless it is
// deaf), then the line "END"; it reports what it got, up to the close, through
// a pipe.
struct Flood {
    pid_t pid = -1;
    int report = -1;
    Flood(const Listener& l, const std::string& pattern, int ms, bool deaf) {
        int p[2];
        if (::pipe(p) != 0) return;
        pid = ::fork();
        if (pid != 0) {
            ::close(p[1]);
            report = p[0];
            return;
        }
        ::close(p[0]);
        int c = l.accept_within(5000);
        ::fcntl(c, F_SETFL, O_NONBLOCK);
        std::string got, out;
        char buf[4096];
        timespec t0{};
        ::clock_gettime(CLOCK_MONOTONIC, &t0);
        auto elapsed_ms = [&] {
            timespec t{};
            ::clock_gettime(CLOCK_MONOTONIC, &t);
            return (t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1'000'000;
        };
        while (elapsed_ms() < ms) {
            if (out.size() < 4 * pattern.size())
                for (int i = 0; i < 64; ++i) out += pattern;
            ssize_t n = ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
            if (n > 0) out.erase(0, static_cast<std::size_t>(n));
            if (!deaf)
                while ((n = ::recv(c, buf, sizeof buf, 0)) > 0) got.append(buf, n);
            pollfd pf{c, static_cast<short>(deaf ? POLLOUT : POLLOUT | POLLIN), 0};
            ::poll(&pf, 1, 1);
        }
        // The last pattern goes whole, so "END" is data.
        ::fcntl(c, F_SETFL, 0);
        std::string end = out.substr(0, out.size() % pattern.size()) + "END\r";
        ::send(c, end.data(), end.size(), MSG_NOSIGNAL);
        ssize_t n;
        while ((n = ::recv(c, buf, sizeof buf, 0)) > 0)
            if (!deaf) got.append(buf, n);
        ssize_t w = ::write(p[1], got.data(), got.size());
        ::_exit(w == static_cast<ssize_t>(got.size()) ? 0 : 1);
    }
    std::string result() {
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(report, buf, sizeof buf)) > 0) got.append(buf, n);
        ::close(report);
        ::waitpid(pid, nullptr, 0);
        return got;
    }
};

// A peer that sends nothing but telnet commands holds no wait past its time
// and gets each refusal once; one that never reads does not make the queue
// of refusals grow.
TEST(LinuxLines, TelnetCommandFloodHoldsNothing) {
    struct Case {
        const char* what;
        std::string pattern;
        bool deaf;
        const char* replies;  // what the peer gets besides "bye\r"
    };
    const Case cases[] = {
        {"offers and requests", "\xff\xfd\x01\xff\xfb\x03\xff\xfd\x18\xff\xfb\x1f\xff\xf1", false,
         "\xff\xfc\x01\xff\xfe\x03\xff\xfc\x18\xff\xfe\x1f"},
        {"offer taken back", "\xff\xfb\x01\xff\xfc\x01", false, nullptr},
        {"deaf", "\xff\xfb\x01\xff\xfc\x01\xff\xfd\x03\xff\xfe\x03", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener;
        Flood flood(listener, c.pattern, 1500, c.deaf);
        ASSERT_GT(flood.pid, 0);
        LinuxRig rig;
        rig.open(listener.device(), kTncSerial);
        long held = held_kb();
        auto start = rig.clock.monotonic_us();
        while (rig.clock.monotonic_us() - start < 1'200'000) {
            auto t = rig.clock.monotonic_us();
            rig.hub.frame_wait(5);
            std::string s;
            EXPECT_EQ(line_read(*rig.ports, 0, s, 256, false), 0);
            ASSERT_LT(rig.clock.monotonic_us() - t, 400'000);
        }
        EXPECT_LT(held_kb() - held, 8 * 1024);
        EXPECT_EQ(rig.line(), "END");
        rig.ports->port_send_text(0, "bye\n");
        rig.ports.reset();
        std::string got = flood.result();
        if (c.deaf) continue;
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(got.substr(got.size() - 4), "bye\r");
        got.resize(got.size() - 4);
        if (c.replies) {
            EXPECT_EQ(got, c.replies);
        } else {
            // Each fresh offer is refused once; never more refusals than offers.
            EXPECT_GT(got.size(), 3u);
            EXPECT_EQ(got.size() % 3, 0u);
            EXPECT_EQ(got.find_first_not_of("\xff\xfe\x01"), std::string::npos);
        }
    }
}

TEST(LinuxLines, TcpSerialFbbLinkFollowsRts) {
    Listener listener;
    LinuxRig rig;
    rig.open(listener.device(), kTncSerialFbb);
    EXPECT_EQ(listener.accept_within(50), -1);  // RTS off: no connection yet
    EXPECT_EQ(rig.ports->port_status(0) & kStatusDsr, 0u);
    rig.ports->port_set_rts(0, true);
    int peer = listener.accept_within(1000);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(rig.ports->port_status(0) & kStatusDsr);
    peer_write(peer, "[FBB-7.00-FHM$]\r");
    EXPECT_EQ(rig.line(), "[FBB-7.00-FHM$]");
    link_bye(*rig.ports);  // SERIALFBB: RTS off ends the link
    char c;
    EXPECT_EQ(::read(peer, &c, 1), 0);
    ::close(peer);
    std::string s;
    EXPECT_EQ(line_read(*rig.ports, 0, s, 256, true), 16);
    EXPECT_EQ(s, "*** DISCONNECTED");
}

TEST(LinuxLines, HoldStopsReadingAVirtualLine) {
    Listener listener;
    LinuxRig rig;
    rig.open(listener.device(), kTncTnc2);
    int peer = listener.accept_within(1000);
    ASSERT_GE(peer, 0);
    rig.ports->ports_hold(true);
    peer_write(peer, "held\r");
    rig.ports->wait_input(rig.clock.monotonic_us() + 50'000);
    EXPECT_EQ(rig.ports->port_status(0) & kStatusRxData, 0u);
    EXPECT_EQ(rig.ports->driver(0)->count(), 0u);
    rig.ports->ports_hold(false);
    EXPECT_EQ(rig.line(), "held");
    ::close(peer);
}

TEST(LinuxLines, ExecPeerIsALine) {
    LinuxRig rig;
    rig.open("exec:printf 'hi\\r'; x=$(head -c 3); printf 'got %s\\r' \"$x\"", kTncSerial);
    EXPECT_EQ(rig.line(), "hi");
    rig.ports->port_send_text(0, "abc\n");
    EXPECT_EQ(rig.line(), "got abc");
    // The program ended: its line is down.
    EXPECT_EQ(rig.line(), "*** DISCONNECTED");
    EXPECT_EQ(rig.ports->port_status(0) & kStatusCd, 0u);
}

// With @DCD=1 (or AUTO) a virtual TNC line works as a real TNC2 does: CD rises with the
// connect notice and falls with the disconnect, so a bye ends at once.
TEST(LinuxLines, ExecTncCarrierFollowsTheLink) {
    LinuxRig rig;
    rig.dir.write("scenario.json",
                  "{\"mycall\": \"QQ0AAA\", \"tnc\": {\"connect_delay\": 0.1},"
                  " \"bbs\": [{\"call\": \"QQ2BBS\", \"type\": \"W0RLI\"}]}");
    rig.open(std::string("exec:python3 ") + ZABU_SOURCE_DIR + "/tests/peer/zabupeer.py --tnc" +
                 " --scenario " + rig.dir.file("scenario.json"),
             kTncTnc2);
    EXPECT_EQ(rig.ports->port_status(0) & (kStatusCd | kStatusDsr), kStatusDsr);
    rig.ports->record(0).dcd = 2;
    dcd_autodetect(*rig.ports);  // no link: the carrier is down, so it follows the link
    EXPECT_EQ(rig.ports->record(0).dcd, 1);
    tnc_escape(*rig.ports, 0);
    rig.ports->port_send_text(0, "C QQ2BBS\n");
    int connected = 0;
    for (int i = 0; i < 20 && connected == 0; ++i)
        connected = link_connected(*rig.ports, rig.line());
    // Decided by the carrier: QQ2BBS would fail the callsign check.
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(link_check(*rig.ports, "QQ0AAA de QQ2BBS>"), 1);

    auto start = rig.clock.monotonic_us();
    link_bye(*rig.ports);
    EXPECT_LT(rig.clock.monotonic_us() - start, 2'000'000);
    EXPECT_EQ(rig.ports->port_status(0) & (kStatusCd | kStatusDsr), kStatusDsr);
    EXPECT_EQ(link_check(*rig.ports, "anything"), -1);
}

// Texts go out in blocks: a child that never reads still takes a whole TNC
// start file's worth of them at once.
TEST(LinuxLines, ExecLineTakesTextsInBlocks) {
    LinuxRig rig;
    rig.open("exec:exec sleep 30", kTncTnc2);
    auto start = rig.clock.monotonic_us();
    for (int i = 0; i < 100; ++i)
        rig.ports->port_send_text(0,
                                  string_printf("BEACON EVERY 0 LINE %03d PADDING PADDING\n", i));
    EXPECT_LT(rig.clock.monotonic_us() - start, 1'000'000);
    EXPECT_TRUE(rig.sink.notices.empty());
    EXPECT_TRUE(rig.ports->port_status(0) & kStatusTxData);  // still on its way
}

// A program that ends at once without a word is a line that cannot be
// opened, reported and logged as such; one that speaks first is a line.
TEST(LinuxLines, ExecThatEndsAtOnceIsAFailedOpen) {
    struct Case {
        const char* device;
        const char* reason;
    };
    const Case cases[] = {{"exec:false", "プログラムがすぐに終了しました (exit status 1)"},
                          {"exec:no-such-program-here 2>/dev/null",
                           "プログラムがすぐに終了しました (exit status 127: "
                           "コマンドが見つかりません)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        LinuxRig rig;
        rig.open(c.device, kTncTnc2);
        EXPECT_NE(rig.sink.startup_text.find(std::string("(") + c.device + ")"), std::string::npos)
            << rig.sink.startup_text;
        EXPECT_NE(rig.sink.startup_text.find(sj(c.reason)), std::string::npos)
            << rig.sink.startup_text;
        ASSERT_EQ(rig.sink.logs.size(), 1u);
        EXPECT_EQ(rig.sink.logs[0].category, "ERR");
        EXPECT_NE(rig.sink.logs[0].text.find(sj(c.reason)), std::string::npos);
        // The device once, not once per layer that passed the error on.
        EXPECT_EQ(rig.sink.logs[0].text.find(c.device + 5),
                  rig.sink.logs[0].text.rfind(c.device + 5));
        EXPECT_EQ(rig.ports->port_status(0) & kStatusDsr, 0u);
    }
}

// A program's stderr never lands on the station's screen: with a terminal
// on the station's stderr it goes to ZABUEXEC.LOG in the working directory;
// otherwise (cron, a service) it stays where the station's goes.
TEST(LinuxLines, ExecStderrStaysOffTheScreen) {
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        LinuxRig rig;
        zabu::testing::ScopedCwd cwd(rig.dir.path());
        int catcher = -1, catcher_end = -1;
        Pty pty;
        if (terminal) {
            ASSERT_GE(pty.master, 0);
            catcher = pty.master;
            catcher_end = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        } else {
            int p[2];
            ASSERT_EQ(::pipe(p), 0);
            catcher = p[0];
            catcher_end = p[1];
        }
        ASSERT_GE(catcher_end, 0);
        int saved = ::dup(2);
        ::dup2(catcher_end, 2);
        rig.open("exec:echo oops >&2; printf 'hi\\r'; exec cat >/dev/null", kTncSerial);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(catcher_end);
        EXPECT_EQ(rig.line(), "hi");
        std::string caught = peer_read(catcher, 64);
        if (terminal) {
            EXPECT_EQ(caught.find("oops"), std::string::npos) << caught;
            ASSERT_TRUE(rig.dir.exists("ZABUEXEC.LOG"));
            EXPECT_EQ(rig.dir.read("ZABUEXEC.LOG"),
                      "exec:echo oops >&2; printf 'hi\\r'; exec cat >/dev/null\noops\n");
        } else {
            EXPECT_NE(caught.find("oops"), std::string::npos) << caught;
            EXPECT_FALSE(rig.dir.exists("ZABUEXEC.LOG"));
            ::close(catcher);
        }
        rig.ports.reset();
    }
}

bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Whatever the program started ends with the line, also what left its
// process group and session.
TEST(LinuxLines, ExecLineEndsWhatItsProgramStarted) {
    const char* const commands[] = {
        // The program itself leaves for a session of its own.
        "exec python3 -c \"import os, time; os.setsid(); print(os.getpid(), end='\\r', "
        "flush=True); time.sleep(60)\"",
        // A daemon forked off into its own session; its starter is gone.
        "setsid -f sh -c 'printf \"%s\\r\" $$; exec sleep 60'; exec sleep 60",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        LinuxRig rig;
        rig.open(std::string("exec:") + command, kTncSerial);
        std::string line = rig.line();
        pid_t escaped = static_cast<pid_t>(std::atoi(line.c_str()));
        ASSERT_GT(escaped, 1) << line;
        EXPECT_NE(::getsid(escaped), ::getsid(0));
        EXPECT_TRUE(process_alive(escaped));
        rig.ports.reset();
        bool gone = !process_alive(escaped);
        if (!gone) ::kill(escaped, SIGKILL);
        EXPECT_TRUE(gone);
    }
}

// Closing all ports ends their programs side by side: each sees the end of
// its input before any is told to go, so their grace times overlap.
TEST(LinuxLines, ClosingAllPortsEndsTheirProgramsTogether) {
    LinuxRig rig;
    const std::string events = rig.dir.file("EV");
    for (int p = 0; p < kPortCount; ++p) {
        const char letter = port_letter(p);
        rig.settings.ports[p].in_use = true;
        rig.settings.ports[p].tnc = kTncSerial;
        rig.settings.ports[p].dcd = 0;
        rig.settings.ports[p].device = string_printf(
            "exec:trap 'echo term-%c >>%s; exit 0' TERM; printf 'up\\r'; cat >/dev/null; "
            "echo eof-%c >>%s; while :; do sleep 0.05; done",
            letter, events.c_str(), letter, events.c_str());
    }
    rig.ports = std::make_unique<Ports>(rig.hub, rig.cfg, rig.settings, rig.session, rig.view);
    rig.ports->ports_open_all();
    for (int p = 0; p < kPortCount; ++p) {
        std::string up;
        line_read(*rig.ports, p, up, 256, true);
        ASSERT_EQ(up, "up") << port_letter(p);
    }
    rig.ports->ports_close_all();
    // Three lines each; every eof before the first term.
    std::string seen = rig.dir.read("EV");
    std::vector<std::string> lines;
    for (std::size_t at = 0, nl; (nl = seen.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(seen.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 6u) << seen;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, 4), i < 3 ? "eof-" : "term") << seen;
}

TEST(LinuxLines, DeviceThatCannotOpenLeavesADeadPort) {
    LinuxRig rig;
    rig.open(rig.dir.file("no-such-tty"), kTncTnc2);
    EXPECT_NE(rig.sink.startup_text.find("no-such-tty"), std::string::npos);
    EXPECT_EQ(rig.ports->port_status(0) & kStatusDsr, 0u);
    EXPECT_EQ(link_query(*rig.ports), -1);
    EXPECT_EQ(rig.line(), "");
}

}  // namespace
}  // namespace zabu::link
