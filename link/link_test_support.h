// A rig of three scripted lines behind a Ports object, on a fake clock.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "config/config.h"
#include "link/port.h"
#include "link/testing/recording_view.h"
#include "link/tnc.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_serial.h"
#include "platform/input_hub.h"

namespace zabu::link::testing {

// A TNC stand-in: each command line it receives (up to CR) may get a reply.
class ScriptedTnc : public platform::FakeSerialLine {
  public:
    bool write_byte(std::uint8_t b) override {
        if (!FakeSerialLine::write_byte(b)) return false;
        if (b == 0x0D) {
            std::string cmd = pending_;
            pending_.clear();
            cmd.erase(0, cmd.find_first_not_of('\x03'));
            commands.push_back(cmd);
            auto it = replies.find(cmd);
            if (it != replies.end()) feed(it->second);
            if (on_command) on_command(cmd, *this);
        } else if (b != 0x0A) {
            pending_ += static_cast<char>(b);
        }
        return true;
    }
    void sender_waits() override { ++waits; }
    std::map<std::string, std::string> replies;
    std::function<void(const std::string&, ScriptedTnc&)> on_command;
    int waits = 0;  // times the program told the line it waits
    std::vector<std::string> commands;

  private:
    std::string pending_;
};

struct PortsFixture {
    platform::FakeClock clock;
    platform::FakeKeyboard keyboard;
    platform::InputHub hub{clock, keyboard};
    config::Config cfg;
    PortSettings settings;
    LinkSession session;
    RecordingView view;
    std::array<ScriptedTnc*, kPortCount> line{};
    std::unique_ptr<Ports> ports;

    // Ports in use get the given TNC types (kTncUnknown - 1 = not in use).
    void open(std::array<int, kPortCount> types = {kTncTnc2, -2, -2}) {
        for (int p = 0; p < kPortCount; ++p) {
            if (types[p] < kTncUnknown) continue;
            settings.ports[p].in_use = true;
            settings.ports[p].tnc = types[p];
        }
        ports = std::make_unique<Ports>(
            hub, cfg, settings, session, view,
            [this](int port, const std::string&, bool, platform::LineError*) {
                auto l = std::make_unique<ScriptedTnc>();
                line[port] = l.get();
                return std::unique_ptr<platform::SerialLine>(std::move(l));
            });
        ports->ports_open_all();
        for (auto* l : line)
            if (l) l->take();
    }
    ScriptedTnc& tnc(int p = 0) { return *line[p]; }
};

}  // namespace zabu::link::testing
