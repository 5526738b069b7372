// A scripted stand-in for the station under a connection script: lines the
// far side "sends" are queued, everything the script does is written to a
// transcript, and time is a FakeClock that only moves when the script waits.
#pragma once
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "atl/host.h"
#include "common/text.h"
#include "platform/fake/fake_clock.h"

namespace zabu::atl::testing {

class FakeHost : public Host {
  public:
    explicit FakeHost(platform::FakeClock& clock) : clock_(clock) {}

    std::int64_t now_us() override { return clock_.monotonic_us(); }
    void frame_wait(int n) override { clock_.advance_us(n * platform::kFrameUs); }
    bool abort_held() override {
        ++abort_checks;
        if (f10_after_checks >= 0 && abort_checks > f10_after_checks) return true;
        std::int64_t t = clock_.monotonic_us();
        return f10_from_us >= 0 && t >= f10_from_us && t < f10_until_us;
    }

    void ports_drain() override { note("drain"); }
    std::string line_trouble() override { return trouble; }
    void port_select(int port) override {
        current_port = port;
        note(string_printf("port %c", 'A' + port));
    }
    int port_status() override { return status; }
    void port_set_control(int flags) override { note(string_printf("ctrl %d", flags)); }
    void text_send(std::string_view text) override { note("tx " + std::string(text)); }
    void secret_send(std::string_view text) override { note("secret " + std::string(text)); }
    void tnc_escape() override { note("escape"); }
    void tnc_converse() override { note("converse"); }
    int line_read(std::string& line, std::int64_t deadline_us) override {
        if (abort_held()) {
            link_disconnect();
            line.clear();
            return -2;
        }
        if (incoming.empty()) {
            if (line_gone) return kReadLineGone;
            // A silent line: the read lasts until the deadline, or without
            // one until f10 (as the real one, which has no end of its own).
            std::int64_t until = deadline_us > 0 ? deadline_us : f10_from_us;
            if (until > now_us()) clock_.advance_us(until - now_us());
            if (deadline_us <= 0 && abort_held()) {
                link_disconnect();
                line.clear();
                return -2;
            }
            return kReadTimedOut;
        }
        return take(line);
    }
    int line_read_timed(std::string& line, std::uint32_t seconds,
                        std::int64_t deadline_us) override {
        timed_reads.push_back(seconds);
        if (abort_held()) {
            link_disconnect();
            line.clear();
            return -2;
        }
        if (incoming.empty()) {
            line.clear();
            if (line_gone) return kReadLineGone;
            std::int64_t quiet_end = now_us() + std::int64_t{seconds} * 1'000'000;
            if (deadline_us > 0 && deadline_us <= quiet_end) {
                if (deadline_us > now_us()) clock_.advance_us(deadline_us - now_us());
                return kReadTimedOut;
            }
            clock_.advance_us(quiet_end - now_us());
            return 0;
        }
        return take(line);
    }
    // Enough of the real rule for scripts: the word after "to" is the station.
    int link_connected(std::string_view line) override {
        if (line.find("*** CONNECTED to") == std::string_view::npos) return 0;
        auto words = split_words(line, " \t");
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (ascii_iequal(words[i], "TO")) linked = ascii_upper(words[i + 1]);
        return 1;
    }
    void link_disconnect() override { note("disconnect"); }

    void linked_station_set(const std::string& s) override { linked = s; }
    void forward_id_set(const std::string& id) override { forward_id = id; }
    int bbs_type_find(std::string_view name) override {
        if (name == "RLI") return 1;
        if (name == "FBB") return 4;  // the F6FBB type code
        return -1;
    }
    void bbs_type_set(int type) override { bbs_type = type; }

    // "$M" stands for a macro, so tests see which texts are expanded.
    std::string text_expand(std::string_view text) override {
        std::string out(text);
        for (std::size_t p; (p = out.find("$M")) != std::string::npos;) out.replace(p, 2, "JA1ZZZ");
        return out;
    }
    void comm_print(int attr, std::string_view text) override {
        note(string_printf("print %d ", attr) + std::string(text));
    }
    void wait_show(std::string_view title, std::string_view heading,
                   std::string_view text) override {
        wait_shown.push_back(std::string(title) + "/" + std::string(heading) + ":" +
                             std::string(text));
    }
    void wait_close() override { note("wait close"); }
    void beep() override { note("beep"); }
    void buzzer_set(bool on) override { note(on ? "buzzer on" : "buzzer off"); }
    void shell_run(const std::string& command) override { note("shell " + command); }
    void console_error(std::string_view text) override { note("stderr " + std::string(text)); }

    // Transcript entries that begin with prefix.
    std::vector<std::string> with(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& t : transcript)
            if (t.starts_with(prefix)) out.push_back(t);
        return out;
    }

    std::deque<std::string> incoming;
    std::int64_t line_us = 100'000;  // how long one received line takes
    int status = 0x80;
    bool line_gone = false;  // once incoming is empty, RX and RXT find the line gone
    std::int64_t f10_from_us = -1;
    std::int64_t f10_until_us = std::numeric_limits<std::int64_t>::max();
    // f10 is held from the check after this many (-1: never so).
    long f10_after_checks = -1;
    long abort_checks = 0;
    int current_port = 0;
    std::string trouble;  // what line_trouble() gives
    std::string linked;
    std::string forward_id;
    int bbs_type = -1;
    std::vector<std::string> transcript;
    std::vector<std::string> wait_shown;  // "title/heading:text"
    std::vector<std::uint32_t> timed_reads;

  private:
    void note(std::string s) { transcript.push_back(std::move(s)); }
    int take(std::string& line) {
        clock_.advance_us(line_us);
        line = incoming.front();
        incoming.pop_front();
        return static_cast<int>(line.size());
    }
    platform::FakeClock& clock_;
};

}  // namespace zabu::atl::testing
