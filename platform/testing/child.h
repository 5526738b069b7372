// Child programs and a real terminal for end-to-end tests; every wait is
// bounded.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zabu::testing {

// Polls every 50 ms until done() holds or the seconds have passed. The time
// is read off the monotonic clock: a slow done() on a loaded machine must
// not stretch the wait.
template <typename Done>
bool wait_until(Done done, int seconds = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Polls until the file at path holds the text.
bool wait_file(const std::string& path, const std::string& what, int seconds = 15);

// Whether program is on PATH.
bool tool_found(const std::string& program);
// ZABU_REQUIRE_TOOLS=1 (the full check sets it): a missing tool fails a test
// instead of skipping it.
bool tools_required();

// In a test body or SetUp: skips the test when program is missing, or fails
// it where tools are required.
#define ZABU_NEED_TOOL(program)                                            \
    do {                                                                   \
        if (!::zabu::testing::tool_found(program)) {                       \
            if (::zabu::testing::tools_required())                         \
                FAIL() << "no " << (program) << " (ZABU_REQUIRE_TOOLS=1)"; \
            else                                                           \
                GTEST_SKIP() << "no " << (program);                        \
        }                                                                  \
    } while (0)

// Runs a shell command line; what it wrote on stdout.
std::string shell(const std::string& cmd);
// s as one word of a shell command line.
std::string shell_quote(const std::string& s);

enum class Output { kAppend, kReplace };

// Starts program (searched on PATH) with argv, inside dir when given, stdin
// from /dev/null, stdout and stderr to out_path (relative to dir).
// ZABU_DRIVE_A is unset for it so the station directory is the one in use.
pid_t spawn(const std::string& program, std::vector<std::string> argv, const std::string& out_path,
            Output output = Output::kAppend, const std::string& dir = "");

// The exit code; -1 when the child died by a signal or had to be killed
// after the given seconds.
int finish(pid_t pid, int seconds);

// A started child, asked to end (SIGTERM, then SIGKILL after 10 s) when its
// owner ends unless it was waited for.
class Child {
  public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void reset(pid_t pid);
    pid_t pid() const { return pid_; }
    // False once it has ended (its exit code is kept for finish()).
    bool running();
    // As finish() above; the child's code again once it has ended.
    int finish(int seconds);
    // SIGTERM, then finish().
    int stop(int seconds);

  private:
    pid_t pid_ = -1;
    int code_ = -1;
};

// An 80x25 (or 80xN) tmux on its own socket: keys in with send-keys, the screen out
// with capture-pane. Screens drop keys typed ahead, so a test follows each
// key with a wait for the screen it leads to.
class Tmux {
  public:
    explicit Tmux(const std::string& name = "test");
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs a shell command line (no single quotes in it) in the pane, inside
    // dir when given, without ZABU_DRIVE_A; "EXIT=<code>" shows when it ends.
    // The pane is 80 columns by the rows given.
    bool start(const std::string& command, const std::string& dir = "", int rows = 25);
    // With escapes, the colours are part of the text (SGR sequences).
    std::string screen(bool escapes = false) const;
    void keys(const std::string& args) const;
    // Sends the keys, then waits until the screen (colours included) has
    // changed and held still for quiet_ms: the program has taken them and
    // waits for more. False when nothing changed within the seconds.
    bool keys_taken(const std::string& args, int quiet_ms = 150, int seconds = 10) const;
    // Any other tmux command on this socket; what it wrote.
    std::string command(const std::string& args) const;
    void text(const std::string& s) const;  // typed literally
    // Polls until the screen holds the text.
    bool wait_for(const std::string& what, int seconds = 15) const;
    bool wait_for_escaped(const std::string& what, int seconds = 15) const;
    // Polls until the screen no longer holds the text.
    bool wait_gone(const std::string& what, int seconds = 15) const;
    // The screen row (0-24) holding the text, or -1.
    int row_of(const std::string& what) const;
    std::string row(int r) const;

  private:
    std::string tmux_;
    std::string socket_path_;
};

}  // namespace zabu::testing
