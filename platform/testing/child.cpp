#include "platform/testing/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

namespace zabu::testing {

std::string shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

pid_t spawn(const std::string& program, std::vector<std::string> argv, const std::string& out_path,
            Output output, const std::string& dir) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::unsetenv("ZABU_DRIVE_A");
        int in = ::open("/dev/null", O_RDONLY);
        int out =
            ::open(out_path.c_str(),
                   O_WRONLY | O_CREAT | (output == Output::kAppend ? O_APPEND : O_TRUNC), 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(program.c_str(), args.data());
        ::_exit(127);
    }
    return pid;
}

int finish(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 20; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

Tmux::Tmux(const std::string& name)
    : tmux_("tmux -L zabu-" + name + "-" + std::to_string(std::random_device{}()) +
            " -f /dev/null") {}

Tmux::~Tmux() {
    shell(tmux_ + " kill-server 2>/dev/null");
    if (!socket_path_.empty()) std::remove(socket_path_.c_str());
}

bool Tmux::start(const std::string& command, const std::string& dir) {
    std::string cd = dir.empty() ? "" : "cd " + dir + " && ";
    if (!shell(tmux_ + " new-session -d -x 80 -y 25 '" + cd +
               "export TERM=tmux-256color LC_ALL=C.UTF-8 TZ=Asia/Tokyo && " + command +
               "; echo EXIT=$?; sleep 60' 2>&1")
             .empty())
        return false;
    socket_path_ = shell(tmux_ + " display-message -p '#{socket_path}'");
    while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
    return true;
}

std::string Tmux::screen(bool escapes) const {
    return shell(tmux_ + " capture-pane -p" + (escapes ? " -e" : ""));
}

void Tmux::keys(const std::string& args) const { shell(tmux_ + " send-keys " + args); }

std::string Tmux::command(const std::string& args) const { return shell(tmux_ + " " + args); }

void Tmux::text(const std::string& s) const { shell(tmux_ + " send-keys -l '" + s + "'"); }

namespace {

template <typename Done>
bool poll_screen(int seconds, Done done) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

bool Tmux::wait_for(const std::string& what, int seconds) const {
    return poll_screen(seconds, [&] { return screen().find(what) != std::string::npos; });
}

bool Tmux::wait_for_escaped(const std::string& what, int seconds) const {
    return poll_screen(seconds, [&] { return screen(true).find(what) != std::string::npos; });
}

bool Tmux::wait_gone(const std::string& what, int seconds) const {
    return poll_screen(seconds, [&] { return screen().find(what) == std::string::npos; });
}

int Tmux::row_of(const std::string& what) const {
    std::istringstream in(screen());
    int row = 0;
    for (std::string line; std::getline(in, line); ++row)
        if (line.find(what) != std::string::npos) return row;
    return -1;
}

std::string Tmux::row(int r) const {
    std::istringstream in(screen());
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
        if (i == r) return line;
    return "";
}

}  // namespace zabu::testing
