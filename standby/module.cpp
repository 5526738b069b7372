#include "standby/module.h"

#include "session/station.h"

namespace zabu::standby {

void steps_add(session::RunSteps& steps, StationMessages& messages) {
    steps.at_start(
        session::StartPoint::kStationMessages, 0, "station-message table",
        [&messages](session::Station& s) { messages.table_create(s.config.async_msg_table_size); });
    steps.at_start(session::StartPoint::kEntry, 0, "station started",
                   [&messages](session::Station& s) {
                       if (s.config.async_msg_sys_status)
                           messages.station_message_send('I', "SS", "PUBLIC", "");
                   });
    steps.at_end(session::EndPoint::kAnnounce, 0, "station stopped",
                 [&messages](session::Station& s) {
                     if (s.config.async_msg_sys_status)
                         messages.station_message_send('I', "SQ", "PUBLIC", "");
                 });
}

}  // namespace zabu::standby
