#include "frame/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "platform/text_codec.h"

namespace zabu::frame {
namespace {

class StderrSink : public ReportSink {
  public:
    void log(std::string_view, unsigned, std::string_view) override {}
    void notice(int, int, std::string_view text) override {
        std::fprintf(stderr, "%s\n", platform::sjis_to_utf8(text).c_str());
    }
    void startup(int, std::string_view) override {}
};

StderrSink default_sink;
ReportSink* current_sink = &default_sink;
FatalHook* current_hook = nullptr;

}  // namespace

void report_sink_set(ReportSink* sink) { current_sink = sink ? sink : &default_sink; }
ReportSink& report_sink() { return *current_sink; }

void log_event(const char* category, unsigned mask, const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string text = string_vprintf(fmt, ap);
    va_end(ap);
    current_sink->log(category, mask, text);
}

void notice(int attr, int frames, const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string text = string_vprintf(fmt, ap);
    va_end(ap);
    current_sink->notice(attr, frames, text);
}

void not_available(const std::string& what) {
    notice(kYellow, 100, "%s is not available in this program", what.c_str());
}

void startup_print(int attr, const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string text = string_vprintf(fmt, ap);
    va_end(ap);
    // Formatted into 1024 bytes; a cut never keeps half a character.
    text.resize(width_cut_len(text, 1023));
    current_sink->startup(attr, text);
}

void fatal_hook_set(FatalHook* hook) { current_hook = hook; }

void fatal_error(int code) {
    int sys_errno = errno;
    if (current_hook) current_hook->fatal(code, sys_errno);
    // A hook that returned, or none installed: still never go on.
    std::fprintf(stderr, "fatal error %d\n", code);
    std::_Exit(code & 0xFF);
}

}  // namespace zabu::frame
