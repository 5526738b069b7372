// Extended-menu items of the message list over pieces of the station's
// foundation, which draw no screen of their own: the line log's switch and
// the heap-release setting kept in the environment file.
#pragma once

#include "session/station.h"

namespace zabu::screens {

void line_log_switch(session::Station& st);
// The menu "レベル３メモリ管理": whether free heap memory is released, kept
// in the environment file.
void memory_menu(session::Station& st);

}  // namespace zabu::screens
