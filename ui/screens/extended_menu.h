// Extended-menu tools of the message list that belong to other parts of
// the station: the line log, child processes, the settings dump, the
// station's text files, sound tests, security-ID files, the urgent message.
#pragma once
#include <string>

#include "session/station.h"

namespace zabu::screens {

class MailWriter;

void line_log_switch(session::Station& st);
void child_process_menu(session::Station& st);
// The settings as a configuration file "ZABU.$$$" in the current directory.
void settings_dump(session::Station& st);
// The menu "編集" of the station's text files; the chosen one in the editor.
void station_file_edit(session::Station& st, MailWriter& writer);
// Asks for a [sound] entry and plays it.
void beep_sound_test(session::Station& st);
void chat_request_sound_test(session::Station& st);
void speech_test(session::Station& st);
// Asks for a name and writes a new security-ID file in @SYSTEM-DIR.
void security_file_create(session::Station& st);
void urgent_clear(session::Station& st);
// The menu "レベル３メモリ管理": whether free heap memory is released, kept
// in the environment file.
void memory_menu(session::Station& st);
// The notice for an item whose module is not part of this program.
void not_available(const std::string& what);

}  // namespace zabu::screens
