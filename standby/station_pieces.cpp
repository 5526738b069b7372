#include "standby/station_pieces.h"

#include "session/station.h"
#include "session/station_sound.h"

namespace zabu::standby {

session::LoopResult HomeBeaconAccess::beacon_access(session::Station& st) {
    homebbs::ListFilter personal;
    personal.personal_only = true;
    // A failed walk is the sessions' to report; the station goes on.
    home_.home().schedule_walk("HOME", personal);
    return st.quit.pending() ? session::LoopResult::kQuit : session::LoopResult::kNext;
}

void StationTunes::tune_play(session::Station& st, std::string_view mml) {
    if (st.standby.sleep_mode) return;
    session::station_sound(st).tune_play(mml);
}

void StationTunes::alert_play(session::Station& st) {
    if (st.standby.sleep_mode) return;
    sound::Sound& s = session::station_sound(st);
    if (!s.busy()) s.tune_play(kAlertTune);
}

void StationTunes::speak(session::Station& st, std::string_view text) {
    if (st.standby.sleep_mode) return;
    session::station_sound(st).speak(text);
}

}  // namespace zabu::standby
