// The station's one sound generator, kept for the run. It is made on first
// use (after the configuration and the ports exist) by whichever session
// asks first, so every module plays through the same queue.
#pragma once
#include <memory>

#include "session/station.h"
#include "sound/sound.h"

namespace zabu::session {

class StationSound {
  public:
    explicit StationSound(Station& st)
        : speaker_(st.config, st.platform.processes, st.platform.screen, st.platform.files),
          hold_(st.ports),
          sound_(st.config, st.platform.buzzer, st.platform.clock, speaker_, hold_) {}
    sound::Sound& sound() { return sound_; }

  private:
    sound::Speaker speaker_;
    sound::LinkPortHold hold_;
    sound::Sound sound_;
};

// The sound follows the station's sleep mode whoever set it
// (the standby's key, a cron rule).
inline sound::Sound& station_sound(Station& st) {
    if (!st.sound) st.sound = std::make_shared<StationSound>(st);
    sound::Sound& s = st.sound->sound();
    if (s.sleeping() != st.standby.sleep_mode) s.sleep_set(st.standby.sleep_mode);
    return s;
}

}  // namespace zabu::session
