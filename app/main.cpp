// Entry of the station program on Linux.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/station_modules.h"
#include "app/station_sink.h"
#include "common/text.h"
#include "frame/command_line.h"
#include "frame/fatal.h"
#include "frame/standard_options.h"
#include "platform/linux/console.h"
#include "platform/linux/system.h"
#include "platform/linux/tone.h"
#include "platform/text_codec.h"

using namespace zabu;

namespace {

// The heap-release switch on Linux: the free heap goes back to the system.
class TrimmingHeapRelease : public session::HeapRelease {
  public:
    void heap_release() override { platform::heap_trim(); }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // Answered before the terminal is taken and before any file is written.
    switch (frame::command_line_early(args)) {
        case frame::EarlyRequest::kUsage:
            std::fputs(platform::sjis_to_utf8(frame::usage_text()).c_str(), stdout);
            return 0;
        case frame::EarlyRequest::kVersionInfo:
            std::fputs(frame::version_text("zabu").c_str(), stdout);
            return 0;
        case frame::EarlyRequest::kBadOption:
            // The start-up still ends it with its fatal error; the usage
            // stays above the report.
            std::fputs(platform::sjis_to_utf8(frame::usage_text()).c_str(), stderr);
            break;
        case frame::EarlyRequest::kNone:
            break;
    }
    // CTRL+C never ends the station; a peer closing a socket must not either.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // Written in batches: every wait and the end flush it (a timer run's
    // received lines must not cost a write each).
    std::setvbuf(stderr, nullptr, _IOFBF, 64 * 1024);

    platform::SystemClock clock;
    platform::SystemProcessRunner processes;
    platform::Console console(clock);
    platform::CellScreen& screen = console.screen();
    platform::Keyboard& keyboard = console.keyboard();
    // A player command for real tones (e.g. "aplay -q"); else the terminal bell.
    std::unique_ptr<platform::Buzzer> buzzer = platform::tone_backend_make(
        clock, std::getenv("ZABU_SOUND_CMD"), console.on_terminal() ? STDOUT_FILENO : -1);
    platform::LinuxFileSystem files;
    platform::Platform p{clock, processes, screen, keyboard, *buzzer, files};
    platform::InputHub hub(clock, keyboard);

    session::Station st(p, hub);
    app::StationSink sink(st);
    frame::report_sink_set(&sink);
    frame::FatalHandler fatal(st.services);
    frame::fatal_hook_set(&fatal);

    app::quit_signals_watch(st);
    app::StationModules modules(st);
    TrimmingHeapRelease heap_release;
    st.handoffs.heap = &heap_release;

    app::StdoutConsole console_out;
    int code = app::program_run(st, args, modules.loops(console_out));
    frame::report_sink_set(nullptr);
    return code;
}
