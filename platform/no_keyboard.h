// The keyboard of a run without a terminal: no key ever arrives.
#pragma once
#include "platform/keyboard.h"

namespace zabu::platform {

class NoKeyboard : public Keyboard {
  public:
    int key_read() override { return -1; }
    bool key_waiting() override { return false; }
    bool key_held(int) override { return false; }
    bool key_down(int) override { return false; }
    int wait_fd() const override { return -1; }
};

}  // namespace zabu::platform
