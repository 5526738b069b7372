// A queue of keys plus a set of keys that count as held.
#pragma once
#include <deque>
#include <set>

#include "platform/keyboard.h"

namespace zabu::platform {

class FakeKeyboard : public Keyboard {
  public:
    int key_read() override {
        if (keys_.empty()) return -1;
        int k = keys_.front();
        keys_.pop_front();
        return k;
    }
    bool key_waiting() override { return !keys_.empty(); }
    bool key_held(int key) override { return held_.count(key) != 0; }
    int wait_fd() const override { return -1; }

    void push(int key) { keys_.push_back(key); }
    void hold(int key) { held_.insert(key); }
    void release(int key) { held_.erase(key); }

  private:
    std::deque<int> keys_;
    std::set<int> held_;
};

// Runs without a terminal: no key ever arrives.
class NoKeyboard : public Keyboard {
  public:
    int key_read() override { return -1; }
    bool key_waiting() override { return false; }
    bool key_held(int) override { return false; }
    int wait_fd() const override { return -1; }
};

}  // namespace zabu::platform
