// What the standby module itself provides of the pieces the standby loop
// hands over to: the mail-arrival beacon's access and the station's tunes.
#pragma once
#include <string_view>

#include "homebbs/module.h"
#include "session/handoffs.h"

namespace zabu::standby {

// The alert of an urgent message: short, in three voices.
inline constexpr std::string_view kAlertTune = "T150L16O5CEGCEG,L16O4GCEGCE,L16O3CCCCCC";

// A beacon saying the home BBS holds mail for this station: the schedule's
// HOME entries for this hour, asking for personal mail only.
class HomeBeaconAccess : public session::BeaconAccess {
  public:
    explicit HomeBeaconAccess(homebbs::HomeModule& home) : home_(home) {}
    session::LoopResult beacon_access(session::Station& st) override;

  private:
    homebbs::HomeModule& home_;
};

// Tunes, the alert and speech through the station's one sound.
class StationTunes : public session::TunePlayer {
  public:
    void tune_play(session::Station& st, std::string_view mml) override;
    // Queued only when nothing plays: the loop asks for it every pass.
    void alert_play(session::Station& st) override;
    void speak(session::Station& st, std::string_view text) override;
};

}  // namespace zabu::standby
