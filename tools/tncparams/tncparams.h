// RIGPREP: loads the parameter set ZABU needs into a TASCO TNC-22/23/24,
// optionally with the MY callsign and soft DCD, on ports A, B and C.
// Runs with menus or, with -a, without a question.
#pragma once
#include <array>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "link/port.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::tools {

// The TNC command lines, in the order they are sent.
std::span<const char* const> tnc_param_lines();

struct RigOptions {
    std::array<unsigned, link::kPortCount> speed{};  // 0: none given
    std::array<std::string, link::kPortCount> mycall;
    std::array<bool, link::kPortCount> soft_dcd{};
    std::array<std::string, link::kPortCount> device;  // empty: /dev/ttyS<port>
    bool batch = false;                                // -a
};

// The usage text, UTF-8.
const char* rigprep_usage();

// Reads the command line (without the program name) into opt. Returns -1
// to go on, or the exit code after its texts went to out (a request) or err
// (a mistake), UTF-8.
int rigprep_options_read(const std::vector<std::string>& args, RigOptions& opt, std::ostream& out,
                         std::ostream& err);

// The interactive or the non-interactive run on an open toolkit.
class RigPrep {
  public:
    RigPrep(ui::Toolkit& tk, const RigOptions& opt,
            link::LineOpener opener = link::default_line_opener());

    // The exit code: 0 done, 1 no main window, 2 a line failed. A text for
    // the console (UTF-8) goes to message; it is printed once the screen is
    // given back.
    int run(std::string& message);
    // Sets up one port at the speed; 0 done or skipped at the not-ready
    // question, 2 the line failed.
    int port_setup(int port, unsigned speed);
    // Why the last line failed ("RIGPREP: ...\n"), or empty.
    const std::string& failure() const { return failure_; }

  private:
    unsigned speed_ask();  // 0 when cancelled
    bool tnc_ready_wait(link::Ports& ports, int port);
    void received_show(link::Ports& ports, int port, int slot);

    ui::Toolkit& tk_;
    const RigOptions& opt_;
    link::LineOpener opener_;
    config::Config cfg_;
    std::string failure_;
};

// The whole program on the real terminal (headless without one).
int rigprep_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zabu::tools
