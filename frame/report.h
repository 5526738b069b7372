// The two process-wide hooks: the report sink behind log_event, notice and
// startup_print, and the fatal-error hook. main installs the real ones, tests
// install recorders.
#pragma once
#include <string>
#include <string_view>

namespace zabu::frame {

class ReportSink {
  public:
    virtual ~ReportSink() = default;
    // One system-log event; the sink applies the @LOG-MODE filter.
    virtual void log(std::string_view category, unsigned mask, std::string_view text) = 0;
    // An event of a stream of many (the communication window's lines): the
    // sink may keep it back with the ones before it, until log_release() or
    // its next log(); it is never written after a later event.
    virtual void log_held(std::string_view category, unsigned mask, std::string_view text) {
        log(category, mask, text);
    }
    virtual void log_release() {}
    // A timed popup notice.
    virtual void notice(int attr, int frames, std::string_view text) = 0;
    // A start-up report text (STARTUP.LOG and the main window).
    virtual void startup(int attr, std::string_view text) = 0;
};

// The log mask of what a run without a terminal keeps of its screen: the
// communication window's lines ("COM") and the notices ("NTC"). A bit of its
// own beside the areas' bits 1 to 256, so that a @LOG-MODE naming areas
// leaves them out and the default (every bit) keeps them.
constexpr unsigned kLogMaskScreen = 512;

// nullptr puts back the default sink (notices to standard error, no log).
void report_sink_set(ReportSink* sink);
ReportSink& report_sink();

void log_event(const char* category, unsigned mask, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void notice(int attr, int frames, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void startup_print(int attr, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The notice for an item whose module or piece is not part of this program.
void not_available(const std::string& what);

class FatalHook {
  public:
    virtual ~FatalHook() = default;
    // Must not return: exits, or throws in tests.
    virtual void fatal(int code, int sys_errno) = 0;
};

// What the test hook throws.
struct FatalExit {
    int code;
};

void fatal_hook_set(FatalHook* hook);
// Ends the program with code; errno at the call is the "last system error".
[[noreturn]] void fatal_error(int code);

}  // namespace zabu::frame
