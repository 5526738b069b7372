// Between keystrokes the reading screens keep listening for station
// messages: every port whose ring holds data gives one line; a station
// message goes to the station's message service, any other line is dropped.
#pragma once

#include "session/station.h"

namespace zabu::screens {

// One pass over the ports (nothing while @ASYNC-MSG-ALWAYS is off). True
// when a port still holds data, so the caller looks again before it waits.
bool station_messages_poll(session::Station& st);

// A key, polling the ports while none comes; -1 once a quit request is
// pending, ESC when the keyboard has closed.
int key_wait_polling(session::Station& st);

}  // namespace zabu::screens
