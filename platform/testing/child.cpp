#include "platform/testing/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace zabu::testing {

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool wait_file(const std::string& path, const std::string& what, int seconds) {
    return wait_until(
        [&] {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            return s.str().find(what) != std::string::npos;
        },
        seconds);
}

bool tool_found(const std::string& program) {
    return std::system(("command -v " + shell_quote(program) + " >/dev/null 2>&1").c_str()) == 0;
}

bool tools_required() {
    const char* v = std::getenv("ZABU_REQUIRE_TOOLS");
    return v && std::string(v) == "1";
}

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

Child::~Child() {
    if (pid_ > 0) stop(10);
}

void Child::reset(pid_t pid) {
    if (pid_ > 0) stop(10);
    pid_ = pid;
    code_ = -1;
}

bool Child::running() {
    int status = 0;
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
}

int Child::finish(int seconds) {
    if (pid_ > 0) code_ = testing::finish(pid_, seconds);
    pid_ = -1;
    return code_;
}

int Child::stop(int seconds) {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return finish(seconds);
}

Tmux::Tmux(const std::string& name)
    : tmux_("tmux -L zabu-" + name + "-" + std::to_string(std::random_device{}()) +
            " -f /dev/null") {}

Tmux::~Tmux() {
    shell(tmux_ + " kill-server 2>/dev/null");
    if (!socket_path_.empty()) std::remove(socket_path_.c_str());
}

bool Tmux::start(const std::string& command, const std::string& dir, int rows) {
    std::string cd = dir.empty() ? "" : "cd " + dir + " && ";
    if (!shell(tmux_ + " new-session -d -x 80 -y " + std::to_string(rows) + " '" + cd +
               "unset ZABU_DRIVE_A && export TERM=tmux-256color LC_ALL=C.UTF-8 TZ=Asia/Tokyo && " +
               command + "; echo EXIT=$?; sleep 60' 2>&1")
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

bool Tmux::keys_taken(const std::string& args, int quiet_ms, int seconds) const {
    std::string before = screen(true);
    keys(args);
    std::string last;
    if (!wait_until([&] { return (last = screen(true)) != before; }, seconds)) return false;
    for (int waited = 0; waited < seconds * 1000; waited += quiet_ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
        std::string now = screen(true);
        if (now == last) return true;
        last = now;
    }
    return false;
}

std::string Tmux::command(const std::string& args) const { return shell(tmux_ + " " + args); }

void Tmux::text(const std::string& s) const { shell(tmux_ + " send-keys -l " + shell_quote(s)); }

bool Tmux::wait_for(const std::string& what, int seconds) const {
    return wait_until([&] { return screen().find(what) != std::string::npos; }, seconds);
}

bool Tmux::wait_for_escaped(const std::string& what, int seconds) const {
    return wait_until([&] { return screen(true).find(what) != std::string::npos; }, seconds);
}

bool Tmux::wait_gone(const std::string& what, int seconds) const {
    return wait_until([&] { return screen().find(what) == std::string::npos; }, seconds);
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
