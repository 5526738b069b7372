// A station for the file server's tests: the real template expander over a
// fake clock, programs recorded word by word, and every other hand-off noted.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/fake/fake_clock.h"
#include "server/commands.h"
#include "store/env_block.h"
#include "store/text_field.h"
#include "ui/template/template.h"
#include "ui/template/testing/fake_store.h"

namespace zabu::server::fakes {

class FakeHost : public ServerHost {
  public:
    explicit FakeHost(const config::Config& cfg) : cfg_(cfg) {
        answers.folder = "/mail/";
        answers.suffix = ".TXT";
    }

    std::string expand(const store::IndexRecord& r, std::string_view word) override {
        ui::UserStation user;
        ui::TemplateContext ctx{cfg_, r, env, clock, user, answers};
        return ui::template_expand(ctx, word);
    }
    int program_run(const std::vector<std::string>& argv) override {
        programs.push_back(argv);
        if (on_program) on_program(argv);
        if (codes.empty()) return 0;
        int c = codes.front();
        codes.pop_front();
        return c;
    }
    void fkeys_redraw() override { ++fkey_redraws; }
    void windows_redraw() override { ++redraws; }
    void ports_hold(bool on) override { holds.push_back(on); }
    void record_write(const store::IndexRecord& r) override { written.push_back(r); }
    void friend_open() override { events.push_back("FRI.OPEN"); }
    void friend_close() override { events.push_back("FRI.CLOSE"); }
    void sleep_mode(bool on) override { events.push_back(on ? "SILENT.ON" : "SILENT.OFF"); }
    void shutdown() override {
        events.push_back("SHUTDOWN");
        quit = true;
    }
    void restart() override {
        events.push_back("RESTART");
        quit = true;
    }
    bool quit_pending() override { return quit; }
    store::IndexRecord blank_record() override {
        store::IndexRecord r;
        r.type = 'B';
        store::field_set(r.to, "ALL");
        return r;
    }
    std::int64_t now() override { return clock.unix_time(); }

    platform::FakeClock clock;
    store::EnvBlock env{};
    ui::testing::FakeTemplateStore answers;
    std::vector<std::vector<std::string>> programs;
    std::function<void(const std::vector<std::string>&)> on_program;
    std::deque<int> codes;
    std::vector<bool> holds;
    std::vector<store::IndexRecord> written;
    std::vector<std::string> events;
    int redraws = 0, fkey_redraws = 0;
    bool quit = false;

  private:
    const config::Config& cfg_;
};

// Transfers that only note what they were asked.
class RecordingTransfers : public Transfers {
  public:
    int message_import(const std::string& input, bool keep, std::uint32_t interval) override {
        calls.push_back("IMPORT " + input + (keep ? " keep " : " ") + std::to_string(interval));
        if (during_import) during_import();
        return 0;
    }
    int export_message(const store::IndexRecord&, const std::string& input,
                       const std::string& output, bool route, bool append) override {
        calls.push_back("EXPORT " + input + " " + output + (route ? " route" : "") +
                        (append ? " append" : ""));
        return 0;
    }
    int list_out(const store::IndexRecord&, const std::string& output, bool append) override {
        calls.push_back("LIST.OUT " + output + (append ? " append" : ""));
        return 0;
    }
    std::vector<std::string> calls;
    std::function<void()> during_import;
};

}  // namespace zabu::server::fakes
