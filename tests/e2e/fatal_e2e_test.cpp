// A fatal error in the station program on a terminal: its port line gets
// the closing "=" before it closes, the report lands on the shell's screen
// (the terminal was given back first), and ZABU.LOG has the error line.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "platform/testing/child.h"
#include "platform/testing/loopback.h"
#include "platform/text_codec.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

// A TCP line end on loopback that takes the station's connection.
struct LineEnd : testing::LoopbackListener {
    // Everything the station sent until it closed the line; "(no connection)"
    // or what came before a time-out otherwise.
    std::string received(int seconds) const {
        int c = accept_within(seconds * 1000);
        if (c < 0) return "(no connection)";
        std::string got;
        char buf[512];
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, seconds * 1000) != 1) {
                got += "(time-out)";
                break;
            }
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        ::close(c);
        return got;
    }
};

TEST(FatalEnd, ClosesThePortsGivesBackTheScreenAndLogs) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    LineEnd line;
    dir.write("ZABU.CFG", testing::demo_config() + "[port-a]\r\n@TNC=TNC2\r\n@DCD=1\r\n" +
                              "@DEVICE=" + line.device() + "\r\n");
    // The index cannot open once the ports are: fatal error 2.
    std::filesystem::create_directories(dir.path() / "MAIL" / "ZABU.IDX");

    testing::Tmux t("fatal");
    ASSERT_TRUE(t.start("unset ZABU_DRIVE_A && " ZABU_BINARY " -n", dir.path().string()));
    ASSERT_TRUE(t.wait_for("EXIT=2")) << t.screen();

    // Written after the terminal left the full-screen display, the report
    // is still there once the program has ended.
    std::string screen = t.screen();
    EXPECT_NE(screen.find("ZABU Error Code: 2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("ZABU.IDXがオープンできません"), std::string::npos) << screen;
    std::string sent = line.received(5);
    EXPECT_NE(sent.find("=\r"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("(time-out)"), std::string::npos) << sent;
    EXPECT_NE(dir.read("ZABU.LOG").find(sj("致命的エラー発生(2) ZABU.IDXがオープンできません")),
              std::string::npos)
        << platform::sjis_to_utf8(dir.read("ZABU.LOG"));
}

}  // namespace
}  // namespace zabu
