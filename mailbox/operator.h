// The operator's side of the mailbox, from the list screen's extended menu:
// a user's flags and a new security-ID file.
#pragma once
#include <cstdint>

#include "mailbox/users.h"
#include "session/station.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::mailbox {

// Asks for a callsign (an unknown one is registered), then the four flags;
// true when the record was written.
bool user_edit(ui::Toolkit& tk, UserFile& users, std::uint32_t now);

// The station's user file (the mailbox module's; the notice when it is not open).
void user_edit(session::Station& st, UserFile& users);

// Asks for a name and writes a new security-ID file in @SYSTEM-DIR.
void security_file_create(session::Station& st);

}  // namespace zabu::mailbox
