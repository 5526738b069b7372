// The standby module: the standby loop and the station messages, with the
// SS and SQ announcements at the start and the end of a run.
#include "session/station.h"
#include "standby/caller.h"
#include "standby/standby_loop.h"
#include "standby/station_message.h"
#include "standby/station_pieces.h"

namespace zabu::standby {
namespace {

void install(session::Installer& in) {
    session::Station& st = in.station();
    auto& messages = in.keep<StationMessages>(st);
    st.handoffs.messages = &messages;
    st.handoffs.beacon = &in.keep<HomeBeaconAccess>();
    st.handoffs.tunes = &in.keep<StationTunes>();
    st.handoffs.caller = &in.keep<StationCaller>();
    auto& loop = in.keep<Standby>(messages, in.pieces());
    in.provide(static_cast<session::StandbyLoop&>(loop));
    in.steps().at_start(
        session::StartPoint::kStationMessages, 0, "station-message table",
        [&messages](session::Station& s) { messages.table_create(s.config.async_msg_table_size); });
    in.steps().at_start(session::StartPoint::kEntry, 0, "station started",
                        [&messages](session::Station& s) {
                            if (s.config.async_msg_sys_status)
                                messages.station_message_send('I', "SS", "PUBLIC", "");
                        });
    in.steps().at_end(session::EndPoint::kAnnounce, 0, "station stopped",
                      [&messages](session::Station& s) {
                          if (s.config.async_msg_sys_status)
                              messages.station_message_send('I', "SQ", "PUBLIC", "");
                      });
}

}  // namespace
}  // namespace zabu::standby

ZABU_SESSION_MODULE(standby, zabu::standby::install)
