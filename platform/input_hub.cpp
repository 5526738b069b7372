#include "platform/input_hub.h"

#include <algorithm>

namespace zabu::platform {

void InputHub::source_add(int id, int fd, std::function<void()> pump, std::function<void()> idle) {
    source_remove(id);
    sources_.push_back({id, fd, std::move(pump), std::move(idle)});
}

void InputHub::source_remove(int id) {
    std::erase_if(sources_, [id](const Source& s) { return s.id == id; });
}

void InputHub::pump_all() {
    // A pump may add or remove sources; work on a copy.
    auto copy = sources_;
    for (auto& s : copy)
        if (s.pump) s.pump();
}

void InputHub::idle_all() {
    auto copy = sources_;
    for (auto& s : copy)
        if (s.idle) s.idle();
}

void InputHub::quit_raise() {
    if (quit_at_us_ < 0) quit_at_us_ = clock_.monotonic_us();
}

std::int64_t InputHub::quit_bound(std::int64_t deadline_us) const {
    if (quit_at_us_ < 0) return deadline_us;
    std::int64_t end = quit_at_us_ + kQuitGraceUs;
    return deadline_us > 0 ? std::min(deadline_us, end) : end;
}

std::int64_t InputHub::frames_end(int n) const {
    std::int64_t now = clock_.monotonic_us();
    std::int64_t end = now + kFrameUs * std::max(n, 0);
    // Past the quit grace a wait still takes a frame: a loop of waits that
    // looks at the clock and not at the quit request must not spin.
    if (quit_raised() && n > 0) end = std::min(end, std::max(quit_bound(end), now + kFrameUs));
    return end;
}

void InputHub::wait_sources(std::int64_t deadline_us) {
    idle_all();
    std::vector<int> fds;
    for (const auto& s : sources_)
        if (s.fd >= 0) fds.push_back(s.fd);
    block_until(deadline_us, fds);
    pump_all();
}

bool InputHub::wait_until(std::int64_t deadline_us) {
    idle_all();
    std::vector<int> fds;
    fds.reserve(sources_.size() + 1);
    if (keyboard_.wait_fd() >= 0) fds.push_back(keyboard_.wait_fd());
    for (const auto& s : sources_)
        if (s.fd >= 0) fds.push_back(s.fd);
    bool ready = keyboard_.key_waiting() || block_until(deadline_us, fds);
    pump_all();
    return ready;
}

void InputHub::frame_wait(int n) {
    std::int64_t deadline = frames_end(n);
    while (clock_.monotonic_us() < deadline) wait_sources(deadline);
}

bool InputHub::block_until(std::int64_t deadline_us, std::span<const int> fds) {
    if (wake_us_ != 0) {
        if (wake_us_ <= clock_.monotonic_us()) {
            wake_us_ = 0;
            return false;
        }
        deadline_us = std::min(deadline_us, wake_us_);
    }
    for (;;) {
        std::int64_t due = keyboard_.screen_settle();
        if (due == 0 || due >= deadline_us) return clock_.wait_until(deadline_us, fds);
        if (clock_.wait_until(due, fds)) return true;
    }
}

bool InputHub::frame_wait_key(int n) {
    std::int64_t deadline = frames_end(n);
    while (!keyboard_.key_waiting()) {
        if (clock_.monotonic_us() >= deadline) return false;
        wait_until(deadline);
    }
    return true;
}

}  // namespace zabu::platform
