#include "session/mail_services.h"

#include "common/colors.h"
#include "frame/report.h"

namespace zabu::session {
namespace {

void not_here(const char* what) {
    frame::notice(kYellow, 100, "%s is not available in this program", what);
}

}  // namespace

std::vector<FriendRow> NoFriendService::friend_list() {
    not_here("The friend database");
    return {};
}
void NoFriendService::friend_edit() { not_here("The friend database"); }

int NoFileServer::interactive_import() {
    not_here("The mail import (file server)");
    return -1;
}
void NoFileServer::analyse_capture() { not_here("The file analysis (file server)"); }

void NoQsoLog::qso_set(std::string_view callsign, int, std::string_view, std::string_view) {
    // A call without a callsign returns before told_ is set, so the single log entry is kept for a
    // call that can name the station.
    if (told_ || callsign.empty()) return;
    told_ = true;
    frame::log_event("SYS", 1, "no QSO log built in: no HAMLOG line for %.*s",
                     static_cast<int>(callsign.size()), callsign.data());
}

}  // namespace zabu::session
