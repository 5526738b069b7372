// What every fuzz target shares: reports go nowhere, a fatal error ends the
// one input (an orderly refusal, not a finding), and the input as text or
// lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/fatal.h"
#include "frame/report.h"

namespace zabu::fuzz {

class QuietSink : public frame::ReportSink {
  public:
    void log(std::string_view, unsigned, std::string_view) override {}
    void notice(int, int, std::string_view) override {}
    void startup(int, std::string_view) override {}
};

class ThrowingFatalHook : public frame::FatalHook {
  public:
    void fatal(int code, int) override { throw frame::FatalExit{code}; }
};

// Installs both once for the process.
inline void quiet() {
    static QuietSink sink;
    static ThrowingFatalHook fatal;
    static bool done = false;
    if (done) return;
    frame::report_sink_set(&sink);
    frame::fatal_hook_set(&fatal);
    done = true;
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input split at LF, each line without its CR.
inline std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(at, end - at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        at = end + 1;
    }
    return out;
}

}  // namespace zabu::fuzz
