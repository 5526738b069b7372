#include "tests/e2e/fbb_daemon.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/system.h"

namespace zabu::e2e {
namespace {

const std::string kPeerDir = std::string(ZABU_SOURCE_DIR) + "/tests/peers/fbb";
// start.sh takes about 7 s; the bound leaves room for a loaded machine (its
// own waits for the port and the message import are bounded below it).
constexpr int kStartLimitS = 240;
constexpr int kStopLimitS = 30;

std::string sh_quoted(const std::string& s) { return "'" + s + "'"; }

// Two ports nobody listens on: both are taken at once so they differ.
bool free_ports(int& a, int& b) {
    int s[2];
    int got[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        s[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (s[i] >= 0 && ::bind(s[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(s[i], reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            got[i] = ntohs(addr.sin_port);
    }
    for (int fd : s)
        if (fd >= 0) ::close(fd);
    a = got[0];
    b = got[1];
    return a > 0 && b > 0;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

void FbbDaemon::guard_start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::string stop = kPeerDir + "/stop.sh";
    pid_t child = ::fork();
    if (child == 0) {
        // Nothing of the test may stay open here (a socket copy would keep a
        // connection the test closes alive).
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != fds[0]) ::close(fd);
        char c;
        while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::execl("/bin/bash", "bash", stop.c_str(), dir_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[0]);
    if (child < 0) {
        ::close(fds[1]);
        return;
    }
    guard_ = child;
    guard_fd_ = fds[1];
}

bool FbbDaemon::start(const std::string& dir) {
    dir_ = dir;
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (!free_ports(port_, console_port_)) {
        error_ = "no free loopback port";
        return false;
    }
    guard_start();
    std::string cmd = "timeout -k 5 " + std::to_string(kStartLimitS) + " bash " +
                      sh_quoted(kPeerDir + "/start.sh") + " " + sh_quoted(dir_) + " " +
                      std::to_string(port_) + " " + std::to_string(console_port_) + " >" +
                      sh_quoted(dir_ + "/start.out") + " 2>" + sh_quoted(dir_ + "/start.err");
    platform::SystemProcessRunner runner;
    int rc = runner.shell(cmd);
    std::istringstream out(file_text(dir_ + "/start.out"));
    std::string line, last;
    while (std::getline(out, line))
        if (!line.empty()) last = line;
    pid_ = last.empty() ? -1 : std::atoi(last.c_str());
    if (rc != 0 || pid_ <= 0 || !alive()) {
        error_ = "start.sh failed (" + std::to_string(rc) + "): " + file_text(dir_ + "/start.err");
        return false;
    }
    return true;
}

bool FbbDaemon::alive() const {
    if (pid_ <= 0) return false;
    return file_text("/proc/" + std::to_string(pid_) + "/cmdline").find("xfbbd") !=
           std::string::npos;
}

void FbbDaemon::stop() {
    if (dir_.empty() || stopped_) return;
    platform::SystemProcessRunner runner;
    runner.shell("timeout -k 5 " + std::to_string(kStopLimitS) + " bash " +
                 sh_quoted(kPeerDir + "/stop.sh") + " " + sh_quoted(dir_) + " 2>/dev/null");
    if (alive()) {
        // Not our child (start.sh detached it): wait for its end on a pidfd.
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        ::kill(pid_, SIGKILL);
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 5000);
            ::close(fd);
        }
    }
    if (guard_fd_ >= 0) ::close(guard_fd_);
    guard_fd_ = -1;
    if (guard_ > 0) ::waitpid(guard_, nullptr, 0);
    guard_ = -1;
    pid_ = -1;
    stopped_ = true;
}

std::string FbbDaemon::bbs_log() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/fbb/data/log", ec))
        if (e.path().filename().string().starts_with("fbblog")) all += file_text(e.path());
    return all;
}

}  // namespace zabu::e2e
