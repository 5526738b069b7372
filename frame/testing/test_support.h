// Recorders and fixtures shared by the unit tests of every module.
// Test helpers are named by role: a wired set-up a test builds on is <Thing>Fixture; a stand-in
// is Fake<Thing> (works in memory), Recording<Thing> (notes or counts what it is asked),
// Scripted<Thing> (answers as the test wrote) or Quiet<Thing> (takes all, does nothing); a
// builder is make_<thing>().
#pragma once
#include <string>
#include <vector>

#include "frame/report.h"
#include "platform/testing/temp_dir.h"

namespace zabu::testing {

struct LoggedEvent {
    std::string category;
    unsigned mask;
    std::string text;  // Shift-JIS
};
struct ShownNotice {
    int attr;
    int frames;
    std::string text;  // Shift-JIS
};

// Records everything reported; installs itself for its lifetime.
class RecordingSink : public frame::ReportSink {
  public:
    RecordingSink() { frame::report_sink_set(this); }
    ~RecordingSink() override { frame::report_sink_set(nullptr); }
    void log(std::string_view category, unsigned mask, std::string_view text) override {
        logs.push_back({std::string(category), mask, std::string(text)});
    }
    void notice(int attr, int frames, std::string_view text) override {
        notices.push_back({attr, frames, std::string(text)});
    }
    void startup(int, std::string_view text) override { startup_text += text; }
    // True when some notice contains the UTF-8 text.
    bool noticed(const char* utf8) const;
    bool logged(const char* category, const char* utf8) const;
    // The mask of the first such event; 0 when none was logged.
    unsigned logged_mask(const char* category, const char* utf8) const;

    std::vector<LoggedEvent> logs;
    std::vector<ShownNotice> notices;
    std::string startup_text;
};

// As RecordingSink, but events the sink may hold (log_held) stay in `held`
// until log_release() moves them to `logs`.
class HoldingSink : public RecordingSink {
  public:
    void log_held(std::string_view category, unsigned mask, std::string_view text) override {
        held.push_back({std::string(category), mask, std::string(text)});
    }
    void log_release() override {
        logs.insert(logs.end(), held.begin(), held.end());
        held.clear();
    }
    // The texts of logs, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& e : logs) out.push_back(e.text);
        return out;
    }
    std::vector<LoggedEvent> held;
};

// fatal_error throws FatalExit{code} while this lives.
class ThrowingFatalHook : public frame::FatalHook {
  public:
    ThrowingFatalHook() { frame::fatal_hook_set(this); }
    ~ThrowingFatalHook() override { frame::fatal_hook_set(nullptr); }
    void fatal(int code, int sys_errno) override {
        last_errno = sys_errno;
        throw frame::FatalExit{code};
    }
    int last_errno = 0;
};

}  // namespace zabu::testing
