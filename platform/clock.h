// Time sources and the one blocking wait of the program.
// Logic never sleeps by itself: it waits through wait_until(), which a fake
// clock answers by moving its time forward.
#pragma once
#include <cstdint>
#include <span>

namespace zabu::platform {

class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic microseconds; only differences mean anything.
    virtual std::int64_t monotonic_us() = 0;
    // Seconds since 1970-01-01 UTC.
    virtual std::int64_t unix_time() = 0;
    // Blocks until one of fds is readable or the monotonic deadline passes.
    // Returns true when an fd became readable before the deadline.
    virtual bool wait_until(std::int64_t deadline_us, std::span<const int> fds) = 0;
};

// One vertical-retrace period of the original display.
constexpr std::int64_t kFrameUs = 1'000'000 / 56;

}  // namespace zabu::platform
