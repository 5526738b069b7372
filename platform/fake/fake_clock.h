// A clock whose time moves only when code waits on it.
#pragma once
#include <functional>

#include "platform/clock.h"

namespace zabu::platform {

class FakeClock : public Clock {
  public:
    explicit FakeClock(std::int64_t unix_start = 852508800 /* 1997-01-06 */)
        : unix_start_(unix_start) {}
    std::int64_t monotonic_us() override { return now_us_; }
    std::int64_t unix_time() override { return unix_start_ + now_us_ / 1'000'000; }
    // Jumps to the deadline unless the input check says data is there.
    bool wait_until(std::int64_t deadline_us, std::span<const int> fds) override {
        ++waits_;
        if (input_ready_ && input_ready_(fds)) return true;
        if (deadline_us > now_us_) now_us_ = deadline_us;
        return false;
    }
    void advance_us(std::int64_t us) { now_us_ += us; }
    void advance_s(std::int64_t s) { now_us_ += s * 1'000'000; }
    void set_unix_time(std::int64_t t) { unix_start_ = t - now_us_ / 1'000'000; }
    // Lets a test say whether a wait would see input on these descriptors.
    void set_input_check(std::function<bool(std::span<const int>)> f) {
        input_ready_ = std::move(f);
    }
    long waits() const { return waits_; }

  private:
    std::int64_t unix_start_;
    std::int64_t now_us_ = 0;
    long waits_ = 0;
    std::function<bool(std::span<const int>)> input_ready_;
};

}  // namespace zabu::platform
