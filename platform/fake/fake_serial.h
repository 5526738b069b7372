// A scripted line for tests: bytes to deliver, bytes written, modem lines as
// the test sets them, and a transmitter that can be made busy.
#pragma once
#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial.h"

namespace zabu::platform {

class FakeSerialLine : public SerialLine {
  public:
    int wait_fd() const override { return -1; }
    std::size_t read_some(std::uint8_t* buf, std::size_t n) override {
        if (incoming.empty() && on_empty_read) {
            // Once: what the far end does right after a read found nothing.
            auto then = std::move(on_empty_read);
            on_empty_read = nullptr;
            then();
            return 0;
        }
        std::size_t k = std::min(n, incoming.size());
        for (std::size_t i = 0; i < k; ++i) {
            buf[i] = incoming.front();
            incoming.pop_front();
        }
        return k;
    }
    bool write_byte(std::uint8_t b) override {
        if (!tx_ready) return false;
        written.push_back(static_cast<char>(b));
        return true;
    }
    bool tx_busy() override { return false; }
    void set_params(const SerialParams& p) override { params = p; }
    void set_modem(bool d, bool r) override {
        if (r != rts) ++rts_changes;
        dtr = d;
        rts = r;
    }
    unsigned modem_status() override { return connected ? modem : 0; }
    bool has_modem_lines() const override { return modem_lines; }
    void hang_up() override {
        ++hang_ups;
        connected = false;
    }
    void close_hurry() override {
        if (on_close_hurry) on_close_hurry();
    }
    bool reconnect() override {
        ++reconnects;
        connected = true;
        return true;
    }

    void feed(std::string_view s) { incoming.insert(incoming.end(), s.begin(), s.end()); }
    // What was written since the last take.
    std::string take() {
        std::string s;
        s.swap(written);
        return s;
    }

    std::deque<std::uint8_t> incoming;
    std::function<void()> on_empty_read;
    std::function<void()> on_close_hurry;  // the ports told the line to end quickly
    std::string written;
    unsigned modem = kModemCd | kModemCts | kModemDsr;
    bool connected = true;
    bool tx_ready = true;
    bool modem_lines = true;
    bool dtr = false, rts = false;
    int rts_changes = 0, hang_ups = 0, reconnects = 0;
    SerialParams params;
};

}  // namespace zabu::platform
