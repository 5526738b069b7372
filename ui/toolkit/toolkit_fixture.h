// A toolkit on the headless grid with a fake clock, paced keys and a
// buzzer that counts its beeps; shared by the toolkit's tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/headless_screen.h"
#include "platform/keys.h"
#include "platform/text_codec.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::ui::testing {

class CountingBuzzer : public platform::Buzzer {
  public:
    void tone_set(int d) override { divider = d; }
    void on() override { ++beeps; }
    void off() override {}
    int beeps = 0;
    int divider = 0;
};

struct ToolkitFixture {
    platform::HeadlessScreen screen;
    platform::FakeClock clock;
    platform::FakeKeyboard kb;
    CountingBuzzer buzzer;
    platform::InputHub hub{clock, kb};
    Toolkit tk{screen, hub, buzzer};
    // Called on every wait, before paced keys move on (to look at the screen
    // while a notice or pop-up is up).
    std::function<void()> on_wait;

    ToolkitFixture() {
        clock.set_input_check([this](std::span<const int> fds) {
            if (on_wait) on_wait();
            return kb.pace(fds);
        });
    }
    void key(int k) { kb.push_paced(k); }
    void keys(std::initializer_list<int> ks) {
        for (int k : ks) key(k);
    }
    // Types a UTF-8 text: ASCII by its key, other characters as Shift-JIS bytes.
    void type(const std::string& utf8) {
        for (char c : platform::utf8_to_sjis(utf8)) {
            auto b = static_cast<unsigned char>(c);
            key(b < 0x80 ? platform::key_ascii(b) : platform::key_make(platform::kScanText, b));
        }
    }
    // One screen row as UTF-8.
    std::string row(int r) const {
        std::string d = screen.dump();
        std::size_t start = 0;
        for (int i = 0; i < r; ++i) start = d.find('\n', start) + 1;
        return d.substr(start, d.find('\n', start) - start);
    }
    char ch(int col, int row) const { return static_cast<char>(screen.get(col, row).ch); }
};

}  // namespace zabu::ui::testing
