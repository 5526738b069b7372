// Child programs and a real terminal for end-to-end tests; every wait is
// bounded.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace zabu::testing {

// Runs a shell command line; what it wrote on stdout.
std::string shell(const std::string& cmd);

enum class Output { kAppend, kReplace };

// Starts program (searched on PATH) with argv, inside dir when given, stdin
// from /dev/null, stdout and stderr to out_path (relative to dir).
// ZABU_DRIVE_A is unset for it so the station directory is the one in use.
pid_t spawn(const std::string& program, std::vector<std::string> argv, const std::string& out_path,
            Output output = Output::kAppend, const std::string& dir = "");

// The exit code; -1 when the child died by a signal or had to be killed
// after the given seconds.
int finish(pid_t pid, int seconds);

// An 80x25 tmux on its own socket: keys in with send-keys, the screen out
// with capture-pane. Screens drop keys typed ahead, so a test follows each
// key with a wait for the screen it leads to.
class Tmux {
  public:
    explicit Tmux(const std::string& name);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs a shell command line (no single quotes in it) in the pane, inside
    // dir when given; "EXIT=<code>" shows when it ends.
    bool start(const std::string& command, const std::string& dir = "");
    // With escapes, the colours are part of the text (SGR sequences).
    std::string screen(bool escapes = false) const;
    void keys(const std::string& args) const;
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
