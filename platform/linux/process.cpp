#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

int wait_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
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
