// "exec:COMMAND" lines: a child program through /bin/sh -c whose stdin and
// stdout are the line. Each child runs under a small keeper process of its
// own (a fork of this one, not exec'd): the keeper leads the child's process
// group and is its subreaper, so whatever the child starts, even what leaves
// the group with setsid, stays below the keeper and ends with the line.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/serial_fd.h"

namespace zabu::platform::linux_serial {

namespace {

// A program that ends within this time without a word (exec:false, a
// missing program) makes no line.
constexpr int kStartWindowMs = 500;
// How long the keeper gives what it ends to go after SIGTERM.
constexpr int kEndGraceMs = 500;
// Where the programs' stderr goes while the station's own is a terminal
// (the full-screen display): beside ZABU.LOG, in the working directory.
constexpr const char* kStderrFile = "ZABUEXEC.LOG";

void sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1'000'000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The live children of this process, read from /proc (escaped descendants
// come here as orphans, the keeper being their subreaper).
std::vector<pid_t> own_children() {
    std::vector<pid_t> kids;
    const pid_t self = ::getpid();
    DIR* d = ::opendir("/proc");
    if (!d) return kids;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64], buf[512];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0) continue;
        buf[n] = '\0';
        // "pid (name) state ppid ...": the name may hold blanks and ')'.
        char* close_paren = std::strrchr(buf, ')');
        char state = 0;
        long ppid = 0;
        if (close_paren && std::sscanf(close_paren + 1, " %c %ld", &state, &ppid) == 2 &&
            ppid == self && state != 'Z')
            kids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(d);
    return kids;
}

// Reaps what has ended; true while any child is left.
bool reap(pid_t program, int* program_status, bool* program_done) {
    for (;;) {
        int st = 0;
        pid_t p = ::waitpid(-1, &st, WNOHANG);
        if (p > 0) {
            if (p == program) {
                *program_status = st;
                *program_done = true;
            }
            continue;
        }
        return p == 0;  // -1 (ECHILD): none left
    }
}

// Sends sig to every descendant: the keeper's own group, and each child with
// the group it leads when it left this one.
void signal_all(int sig) {
    const pid_t group = ::getpgrp();
    if (sig != SIGKILL) ::kill(-group, sig);  // the keeper blocks it; SIGKILL it cannot
    for (pid_t kid : own_children()) {
        pid_t g = ::getpgid(kid);
        if (g > 0 && g != group) ::kill(-g, sig);
        ::kill(kid, sig);
    }
}

[[noreturn]] void keeper_exit(bool program_done, int status) {
    if (!program_done) ::_exit(128 + SIGTERM);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The keeper: runs the program and waits; on SIGTERM (the line closes, or
// the station went) it ends everything below it. Never returns.
[[noreturn]] void keeper_run(int line_fd, const std::string& command, pid_t station) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t all, waited;
    ::sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, nullptr);
    // The station's handlers and ignored signals are not the keeper's nor the
    // program's.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
    // The line on 0 and 1, the station's stderr on 2 unless that is the
    // screen; nothing else of the station's stays open here (another line's
    // descriptor kept open would hide that line's close from its far end).
    if (::dup2(line_fd, 0) < 0 || ::dup2(line_fd, 1) < 0) ::_exit(127);
    if (::isatty(2)) {
        int err = ::open(kStderrFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (err < 0) err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (err >= 0) {
            ::dup2(err, 2);
            ::close(err);
            std::string head = "exec:" + command + "\n";
            ssize_t r = ::write(2, head.data(), head.size());
            (void)r;
        }
    }
    if (::close_range(3, ~0u, 0) != 0)
        for (int fd = 3; fd < 65536; ++fd) ::close(fd);
    if (::getppid() != station) ::_exit(128 + SIGTERM);  // gone before the death signal was set

    pid_t program = ::fork();
    if (program == 0) {
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (null > 1) ::close(null);
    if (program < 0) ::_exit(127);

    ::sigemptyset(&waited);
    for (int sig : {SIGCHLD, SIGTERM, SIGHUP, SIGINT}) ::sigaddset(&waited, sig);
    int status = 0;
    bool program_done = false;
    for (;;) {
        int sig = ::sigwaitinfo(&waited, nullptr);
        if (sig == SIGCHLD) {
            // What the program left behind is ended with the line, not before.
            if (!reap(program, &status, &program_done) && program_done)
                keeper_exit(program_done, status);
            continue;
        }
        if (sig < 0) continue;
        signal_all(SIGTERM);
        for (int waited_ms = 0; waited_ms < kEndGraceMs; waited_ms += 10) {
            if (!reap(program, &status, &program_done)) keeper_exit(program_done, status);
            sleep_ms(10);
        }
        // Each round ends one generation; the next one comes here as orphans.
        for (int round = 0; round < 100; ++round) {
            signal_all(SIGKILL);
            sleep_ms(5);
            if (!reap(program, &status, &program_done)) break;
        }
        keeper_exit(program_done, status);
    }
}

class ExecLine : public FdLine {
  public:
    explicit ExecLine(std::string command) : command_(std::move(command)) {}
    ~ExecLine() override { close_fd(); }

    bool connect_line(LineError* error) override {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            *error = {LineFault::kOther, -1, 0, std::strerror(errno)};
            return false;
        }
        pid_t station = ::getpid();
        pid_t pid = ::fork();
        if (pid < 0) {
            *error = {LineFault::kOther, -1, 0, std::strerror(errno)};
            ::close(sv[0]);
            ::close(sv[1]);
            return false;
        }
        if (pid == 0) keeper_run(sv[1], command_, station);
        ::setpgid(pid, pid);  // either side may come first
        ::close(sv[1]);
        ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
        fd_ = sv[0];
        is_socket_ = true;
        child_ = pid;
        if (started(error)) return true;
        close_fd();
        return false;
    }

    void close_begin() override {
        if (child_ <= 0 || fd_ < 0) return;
        flush();
        ::close(fd_);  // the program sees the end of its input from now
        fd_ = -1;
        end_begun_ms_ = now_ms();
    }

  protected:
    void after_close() override {
        if (child_ <= 0) return;
        // The peer program belongs to this line: it ends with it. It sees the
        // end of its input first and gets a moment to take in what was sent
        // last (the TNC's shutdown commands); then its keeper ends it and
        // everything it started. The moment counts from close_begin.
        int spent = end_begun_ms_ < 0 ? 0 : static_cast<int>(now_ms() - end_begun_ms_);
        end_begun_ms_ = -1;
        if (!child_exited_within(std::max(1000 - spent, 0))) {
            ::kill(child_, SIGTERM);
            if (!child_exited_within(kEndGraceMs + 1000)) {
                ::kill(-child_, SIGKILL);
                ::kill(child_, SIGKILL);
                while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
        }
        child_ = -1;
    }

  private:
    // False with the reason when the program ended at once without a word.
    bool started(LineError* error) {
        pollfd p{fd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
        int r;
        while ((r = ::poll(&p, 1, kStartWindowMs)) < 0 && errno == EINTR) {
        }
        if (r <= 0) return true;  // running, silent so far
        char c;
        if (::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0) return true;  // it spoke
        int status = 0;
        bool ended = child_exited_within(kStartWindowMs, &status);
        *error = {LineFault::kChildEnded, -1, 0, {}};
        if (ended && WIFEXITED(status)) error->exit_status = WEXITSTATUS(status);
        if (ended && WIFSIGNALED(status)) error->signal = WTERMSIG(status);
        if (ended) child_ = -1;
        return false;
    }

    bool child_exited_within(int ms, int* status = nullptr) {
        for (int waited = 0; waited <= ms; waited += 10) {
            pid_t r = ::waitpid(child_, status, WNOHANG);
            if (r == child_ || (r < 0 && errno == ECHILD)) return true;
            sleep_ms(10);
        }
        return false;
    }

    static long long now_ms() {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
    }

    std::string command_;
    pid_t child_ = -1;
    long long end_begun_ms_ = -1;
};

}  // namespace

std::unique_ptr<FdLine> exec_line_make(const std::string& command) {
    return std::make_unique<ExecLine>(command);
}

}  // namespace zabu::platform::linux_serial
