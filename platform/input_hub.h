// The one place the program waits. Ports register a descriptor and a pump
// (drain the descriptor into the receive ring); every wait blocks in
// Clock::wait_until on the keyboard and all port descriptors, then pumps.
// No code path sleeps or spins anywhere else.
//
// The hub also carries the run's quit request (a signal's, raised by the
// program's own source for the signal pipe): from then on every reader ends
// as it ends on an operator abort, and every wait is bounded by a short grace
// that leaves the orderly end time to close the link.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace zabu::platform {

class InputHub {
  public:
    InputHub(Clock& clock, Keyboard& keyboard) : clock_(clock), keyboard_(keyboard) {}

    // id is the caller's handle for source_remove; pump is called after every
    // wait, idle (when given) before every wait blocks: the program has stopped
    // sending for now, so what a source holds back to fill a frame can go.
    void source_add(int id, int fd, std::function<void()> pump, std::function<void()> idle = {});
    void source_remove(int id);
    // Drains every source once (no waiting).
    void pump_all();

    // Blocks until the monotonic deadline, or until a key or port data arrives
    // (returns true then). Sources are pumped before returning.
    bool wait_until(std::int64_t deadline_us);
    // As wait_until, but only the sources wake it, not a key (a key left
    // unread must not turn a port wait into a spin). Pumps before returning.
    void wait_sources(std::int64_t deadline_us);
    // The one blocking call: Clock::wait_until on fds, with the terminal's
    // drawing made first (and when a held-back draw falls due meanwhile).
    // Does not pump.
    bool block_until(std::int64_t deadline_us, std::span<const int> fds);
    // The next wait ends by this monotonic time at the latest (its caller
    // sees an early return, as when input comes); for a timed thing on the
    // screen that a source's pump ends.
    void wake_at(std::int64_t us) {
        if (wake_us_ == 0 || us < wake_us_) wake_us_ = us;
    }
    // Waits n frame periods regardless of input (input is still pumped);
    // after a quit request at most until the grace ends, or one frame once
    // it has.
    void frame_wait(int n);
    // Waits at most n frames; ends early when a key is waiting (true then).
    // Bounded by the quit grace as frame_wait.
    bool frame_wait_key(int n);

    // The run is to end: set once, never cleared.
    void quit_raise();
    bool quit_raised() const { return quit_at_us_ >= 0; }
    // The deadline (0 or less: none) cut to the end of the quit grace once a
    // quit is raised.
    std::int64_t quit_bound(std::int64_t deadline_us) const;

    Clock& clock() { return clock_; }
    Keyboard& keyboard() { return keyboard_; }

  private:
    // Where a wait of n frames ends.
    std::int64_t frames_end(int n) const;
    struct Source {
        int id;
        int fd;
        std::function<void()> pump;
        std::function<void()> idle;
    };
    void idle_all();
    Clock& clock_;
    Keyboard& keyboard_;
    std::vector<Source> sources_;
    std::int64_t quit_at_us_ = -1;
    std::int64_t wake_us_ = 0;
};

// How long the waits of the orderly end (a disconnect, the TNC put back) may
// still run after a quit request: the whole end stays within a few seconds.
constexpr std::int64_t kQuitGraceUs = 1'500'000;

}  // namespace zabu::platform
