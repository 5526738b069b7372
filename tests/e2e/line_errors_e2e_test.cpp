// A timer run whose line cannot be opened: the console and the log say which
// port, which device and why, and name the access that did not complete
// before the orderly end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/text.h"
#include "platform/testing/child.h"
#include "platform/text_codec.h"
#include "tests/e2e/e2e_support.h"

namespace zabu {
namespace {

// A loopback port that refuses: bound once, then closed again.
std::string refusing_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ::close(fd);
    return std::to_string(ntohs(a.sin_port));
}

TEST(LineErrors, ThePortTheDeviceOnceAndTheCause) {
    struct Case {
        const char* what;
        std::function<std::string(const testing::TempDir&)> device;
        const char* cause;  // UTF-8
    };
    const Case cases[] = {
        {"a missing tty", [](const testing::TempDir& d) { return d.file("ttyUSB9"); },
         "デバイスがありません (no such device)"},
        {"a refused TCP port",
         [](const testing::TempDir&) { return "tcp:127.0.0.1:" + refusing_port(); },
         "接続を拒否されました (connection refused)"},
        {"an exec child that fails",
         [](const testing::TempDir&) { return std::string("exec:sh -c 'exit 3'"); },
         "プログラムがすぐに終了しました (exit status 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        std::string device = c.device(dir);
        dir.write("ZABU.CFG", testing::demo_config() + "[port-a]\r\n@TNC=TNC2\r\n@DEVICE=" +
                                  platform::utf8_to_sjis(device) + "\r\n");
        std::filesystem::create_directories(dir.path() / "MAIL");
        EXPECT_EQ(testing::zabu_run(dir, 60), 100);  // the access did not complete

        const std::string trouble = "A ポートの回線(" + device + ")を開けません: " + c.cause;
        const std::string failed = "アクセス (HOME/home/B) は完了しませんでした: " + trouble;
        std::string console = dir.read("out.txt");
        EXPECT_NE(console.find(trouble + "\n"), std::string::npos) << console;
        EXPECT_NE(console.find("回線が切断されています: " + trouble), std::string::npos) << console;
        std::size_t report = console.find("運用状況報告");
        EXPECT_LT(console.find(failed + "\n"), report) << console;

        std::string log = platform::sjis_to_utf8(dir.read("ZABU.LOG"));
        std::size_t err = log.find("ERR: " + trouble + "\r\n");
        if (err == std::string::npos) {
            ADD_FAILURE() << log;
            continue;
        }
        // The device once in the line, not once per layer that passed it on.
        std::string line = log.substr(err, log.find('\n', err) - err);
        EXPECT_EQ(testing::count_of(line, device), 1u) << line;
        EXPECT_LT(log.find("ERR: " + failed), log.find("***: 正常終了")) << log;
    }
}

}  // namespace
}  // namespace zabu
