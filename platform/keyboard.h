// Keys as 16-bit codes: scan code high byte, character low byte.
#pragma once
#include <cstdint>

namespace zabu::platform {

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Next key, or -1 when none is waiting. Never blocks.
    virtual int key_read() = 0;
    virtual bool key_waiting() = 0;
    // Key-group sense of held keys (emulated: see the terminal backend).
    virtual bool key_held(int key) = 0;
    // Descriptor to wait on, or -1 when keys never arrive (headless).
    virtual int wait_fd() const = 0;
};

}  // namespace zabu::platform
