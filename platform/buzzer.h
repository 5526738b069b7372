// Tone generator: a pitch given as a timer divider (frequency = kToneClockHz /
// divider), switched on and off by the caller in real time.
#pragma once
#include <cstdint>
#include <span>

namespace zabu::platform {

// The timer clock the dividers count: divider 5568 is about 441 Hz.
constexpr int kToneClockHz = 2'457'600;

// A stretch of a prepared tone sequence: divider 0 is silence.
struct ToneSlice {
    std::uint16_t divider = 0;
    std::uint16_t frames = 0;
};

class Buzzer {
  public:
    virtual ~Buzzer() = default;
    virtual void tone_set(int divider) = 0;
    virtual void on() = 0;
    virtual void off() = 0;
    // A backend that renders sound ahead (PCM to a player program) takes a
    // whole sequence here and answers true; the caller then only keeps its
    // time. False means the caller switches the tone slice by slice.
    virtual bool slices_play(std::span<const ToneSlice> slices) {
        (void)slices;
        return false;
    }
};

}  // namespace zabu::platform
