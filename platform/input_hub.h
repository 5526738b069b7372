// The one place the program waits. Ports register a descriptor and a pump
// (drain the descriptor into the receive ring); every wait blocks in
// Clock::wait_until on the keyboard and all port descriptors, then pumps.
// No code path sleeps or spins anywhere else.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace zabu::platform {

class InputHub {
  public:
    InputHub(Clock& clock, Keyboard& keyboard) : clock_(clock), keyboard_(keyboard) {}

    // id is the caller's handle for source_remove; pump is called after every wait.
    void source_add(int id, int fd, std::function<void()> pump);
    void source_remove(int id);
    // Drains every source once (no waiting).
    void pump_all();

    // Blocks until the monotonic deadline, or until a key or port data arrives
    // (returns true then). Sources are pumped before returning.
    bool wait_until(std::int64_t deadline_us);
    // Waits n frame periods regardless of input (input is still pumped).
    void frame_wait(int n);
    // Waits at most n frames; ends early when a key is waiting (true then).
    bool frame_wait_key(int n);

    Clock& clock() { return clock_; }
    Keyboard& keyboard() { return keyboard_; }

  private:
    struct Source {
        int id;
        int fd;
        std::function<void()> pump;
    };
    Clock& clock_;
    Keyboard& keyboard_;
    std::vector<Source> sources_;
};

}  // namespace zabu::platform
