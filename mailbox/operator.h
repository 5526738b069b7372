// The operator's side of the mailbox, from the list screen's extended menu:
// a user's flags, and a new security-ID table for a partner.
#pragma once
#include <cstdint>

#include "config/config.h"
#include "mailbox/security.h"
#include "mailbox/users.h"
#include "session/station.h"
#include "ui/toolkit/toolkit.h"

namespace zabu::mailbox {

// Asks for a callsign (an unknown one is registered), then the four flags;
// true when the record was written.
bool user_edit(ui::Toolkit& tk, UserFile& users, std::uint32_t now);
// Asks for the name (the partner's forward ID; ".SID" is added) and writes
// a new table in the system directory; true when written.
bool sid_file_create(ui::Toolkit& tk, const config::Config& cfg, SecureRandom& random);

// The station's user file and random source, through the mailbox module.
void user_edit(session::Station& st);
void sid_file_create(session::Station& st);

}  // namespace zabu::mailbox
