// Tone generator.
#pragma once

namespace zabu::platform {

class Buzzer {
  public:
    virtual ~Buzzer() = default;
    virtual void tone_set(int divider) = 0;
    virtual void on() = 0;
    virtual void off() = 0;
};

}  // namespace zabu::platform
