// A queue of keys plus a set of keys that count as held.
// Pushed keys are typed ahead: older than the held window, so key_held never
// takes them. A key in the held set is kept down: it repeats, so every sense
// finds it, until release().
// Paced keys arrive one at a time, each when the program waits for input
// (a wait on the keyboard descriptor), so code that discards typed-ahead
// keys before waiting sees them as typed one by one.
#pragma once
#include <algorithm>
#include <deque>
#include <set>
#include <span>

#include "platform/keyboard.h"

namespace zabu::platform {

class FakeKeyboard : public Keyboard {
  public:
    // The descriptor a paced keyboard reports; never a real file.
    static constexpr int kPacedFd = 1 << 30;

    int key_read() override {
        if (keys_.empty()) return -1;
        int k = keys_.front();
        keys_.pop_front();
        return k;
    }
    bool key_waiting() override { return !keys_.empty(); }
    bool key_held(int scan) override { return held_.count(scan) != 0; }
    bool key_down(int scan) override { return held_.count(scan) != 0; }
    int wait_fd() const override { return paced_.empty() ? -1 : kPacedFd; }
    bool key_closed() const override { return keys_.empty() && paced_.empty(); }

    void push(int key) { keys_.push_back(key); }
    void push_paced(int key) { paced_.push_back(key); }
    void hold(int scan) { held_.insert(scan); }
    void release(int scan) { held_.erase(scan); }
    std::size_t pending() const { return keys_.size() + paced_.size(); }

    // For FakeClock::set_input_check: a wait that includes the keyboard
    // descriptor lets the next paced key arrive.
    bool pace(std::span<const int> fds) {
        if (std::find(fds.begin(), fds.end(), kPacedFd) == fds.end()) return false;
        if (!keys_.empty()) return true;
        if (paced_.empty()) return false;
        keys_.push_back(paced_.front());
        paced_.pop_front();
        return true;
    }

  private:
    std::deque<int> keys_;
    std::deque<int> paced_;
    std::set<int> held_;
};

}  // namespace zabu::platform
