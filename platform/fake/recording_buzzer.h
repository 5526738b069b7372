// A tone generator that writes down every switch with the frame it came in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/buzzer.h"
#include "platform/clock.h"

namespace zabu::platform {

class RecordingBuzzer : public Buzzer {
  public:
    struct Event {
        char what;        // 't' tone set, '+' on, '-' off
        int divider;      // the pitch in force
        std::int64_t us;  // clock time of the switch
    };
    explicit RecordingBuzzer(Clock& clock) : clock_(clock) {}

    void tone_set(int divider) override {
        divider_ = divider;
        events.push_back({'t', divider, clock_.monotonic_us()});
    }
    void on() override { events.push_back({'+', divider_, clock_.monotonic_us()}); }
    void off() override { events.push_back({'-', divider_, clock_.monotonic_us()}); }
    bool slices_play(std::span<const ToneSlice> slices) override {
        if (!take_slices) return false;
        sequences.emplace_back(slices.begin(), slices.end());
        return true;
    }

    // One sounding stretch: the pitch, when it began and how long it lasted.
    struct Tone {
        int divider;
        std::int64_t start_us;
        std::int64_t length_us;
    };
    // The on/off pairs as tones (an on without its off is left out).
    std::vector<Tone> tones() const {
        std::vector<Tone> out;
        bool sounding = false;
        Tone t{};
        for (const Event& e : events) {
            if (e.what == '+' && !sounding) {
                sounding = true;
                t = {e.divider, e.us, 0};
            } else if (e.what == '-' && sounding) {
                sounding = false;
                t.length_us = e.us - t.start_us;
                out.push_back(t);
            }
        }
        return out;
    }

    bool take_slices = false;  // act as a backend that renders sequences itself
    std::vector<Event> events;
    std::vector<std::vector<ToneSlice>> sequences;

  private:
    Clock& clock_;
    int divider_ = 0;
};

}  // namespace zabu::platform
