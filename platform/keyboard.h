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
    // Key-group sense: is the key with this scan code (platform/keys.h) held
    // down? Emulated on a terminal: see the terminal backend.
    virtual bool key_held(int scan) = 0;
    // Descriptor to wait on, or -1 when keys never arrive (headless).
    virtual int wait_fd() const = 0;
    // True when no key will ever arrive again (no terminal, input closed):
    // a dialog waiting for a key gives up instead of waiting forever.
    virtual bool key_closed() const { return wait_fd() < 0; }
};

}  // namespace zabu::platform
