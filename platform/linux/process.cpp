#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/linux/quit_signal.h"
#include "platform/linux/system.h"

namespace zabu::platform {

std::vector<std::string> command_split(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

namespace {

// How long a child asked to end by a quit signal has before it is killed.
constexpr int kChildEndMs = 2000;

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for the child. A quit signal that comes meanwhile is passed on to it
// (the station ends once its child has); one that will not end is killed.
int wait_child(pid_t pid) {
    int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int quit_fd = quit_signal_fd();
    bool passed = false;
    std::int64_t kill_at = 0;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            if (pid_fd >= 0) ::close(pid_fd);
            return -1;
        }
        int sig = quit_signal_last();
        if (!passed && sig != 0) {
            ::kill(pid, sig);
            passed = true;
            kill_at = now_ms() + kChildEndMs;
        }
        int timeout = -1;
        if (passed) {
            std::int64_t left = kill_at - now_ms();
            if (left <= 0) {
                ::kill(pid, SIGKILL);
                left = kChildEndMs;
            }
            timeout = static_cast<int>(left);
        }
        // Without a pidfd (an old kernel) the child is looked at five times a
        // second.
        if (pid_fd < 0 && (timeout < 0 || timeout > 200)) timeout = 200;
        pollfd fds[2] = {{pid_fd, POLLIN, 0}, {passed ? -1 : quit_fd, POLLIN, 0}};
        ::poll(fds, 2, timeout);
    }
    if (pid_fd >= 0) ::close(pid_fd);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

int spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A close-on-exec pipe tells a program that could not be started (it
    // carries the exec errno) from one that ran and ended with 127.
    int pipe_fd[2];
    if (::pipe2(pipe_fd, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fd[0]);
        ::close(pipe_fd[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(pipe_fd[0]);
        // Ignored signals survive exec; the station's own choices are not the child's.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        ::execvp(args[0], args.data());
        int e = errno;
        ssize_t ignored = ::write(pipe_fd[1], &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }
    ::close(pipe_fd[1]);
    int exec_errno = 0;
    ssize_t n;
    while ((n = ::read(pipe_fd[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
    }
    ::close(pipe_fd[0]);
    int code = wait_child(pid);
    return n > 0 ? -1 : code;
}

}  // namespace

int SystemProcessRunner::run(const std::vector<std::string>& argv) { return spawn(argv); }

int SystemProcessRunner::shell(const std::string& command) {
    return spawn({"/bin/sh", "-c", command});
}

void SystemProcessRunner::restart(const std::vector<std::string>& args) {
    std::vector<std::string> words{"zabu"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
}

}  // namespace zabu::platform
