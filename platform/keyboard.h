// Keys as 16-bit codes: scan code high byte, character low byte.
#pragma once
#include <cstdint>

namespace zabu::platform {

// How long a key counts as down after its last press where only presses can
// be seen (a terminal): longer than the gap between the repeats of a key
// kept down.
constexpr std::int64_t kKeyHeldUs = 300'000;

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Next key, or -1 when none is waiting. Never blocks.
    virtual int key_read() = 0;
    virtual bool key_waiting() = 0;
    // Key-group sense, for acting on a key held down: true when the key with
    // this scan code (platform/keys.h) has been pressed and the press is not
    // acted on yet. Sensing takes the press out of the input, so one press is
    // acted on once, by this or by key_read; a key kept down repeats and is
    // sensed again. A press older than kKeyHeldUs is no longer held: it stays
    // in the input as a typed key. SHIFT and CTRL are sensed from the keys
    // they come with and take nothing out.
    virtual bool key_held(int scan) = 0;
    // For the waits that last until a key is released: the key counts as
    // down until kKeyHeldUs after its last press, however that press was
    // taken. Presses of it that arrive meanwhile are taken out of the input.
    virtual bool key_down(int scan) = 0;
    // Called by every wait before it blocks. A terminal that holds its
    // drawing to the frame pace shows what was drawn since its last frame;
    // the result is the monotonic time when a draw it still holds back is
    // due (the wait wakes then to make it), or 0 when nothing waits.
    virtual std::int64_t screen_settle() { return 0; }
    // Descriptor to wait on, or -1 when keys never arrive (headless).
    virtual int wait_fd() const = 0;
    // True when no key will ever arrive again (no terminal, input closed):
    // a dialog waiting for a key gives up instead of waiting forever.
    virtual bool key_closed() const { return wait_fd() < 0; }
};

}  // namespace zabu::platform
