// BADGEBOX: icon records through the mail network. Client mode writes the
// icon mail ZABUICON.TXT for an icon record; server mode (started by the file
// server on a received icon mail) checks every data line and then appends the
// icon: a normal icon to ZABU.ICO, a mail-arrival icon (the mail's target
// name "ZABUICON.TXT") to ZABUMAIL.ICO, the file the saver shows while mail
// for the station is waiting. Works in the current directory and logs to
// BADGEBOX.LOG there.
#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "store/icon_record.h"

namespace zabu::tools {

// The icon mail (lines ending in '\n').
std::string icon_mail_text(const store::IconBytes& icon, std::string_view mycall,
                           std::string_view homebbs, std::string_view original, bool mail_icon);

// The whole program: args without the program name. Returns the exit code.
int iconmail_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zabu::tools
