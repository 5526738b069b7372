// The operator's checks of the sounds the station plays: a [sound] entry, the
// chat-request sound and speech, from the list screen's extended menu.
#pragma once

#include "session/station.h"

namespace zabu::standby {

// Asks for a [sound] entry and plays it.
void beep_sound_test(session::Station& st);
void chat_request_sound_test(session::Station& st);
// Asks for a text and speaks it.
void speech_test(session::Station& st);

}  // namespace zabu::standby
