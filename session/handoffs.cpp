#include "session/handoffs.h"

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "link/link_state.h"
#include "session/station.h"

namespace zabu::session {
namespace {

void tell_once(bool& told, const char* what) {
    if (told) return;
    told = true;
    frame::log_event("SYS", 1, "%s", what);
}

}  // namespace

void heap_release_after_work(Station& st) {
    if (st.env.block().heapfree) st.handoffs.heap->heap_release();
}

LoopResult NoMailbox::mailbox_run(Station& st) {
    st.ports.port_send_text(
        string_printf("%s: mailbox not available, 73\n", st.config.mycall.c_str()));
    link::link_disconnect(st.ports);
    frame::log_event("PMB", 2, "no mailbox session built in: link ended");
    return LoopResult::kNext;
}

LoopResult NoBeaconAccess::beacon_access(Station&) {
    frame::notice(kRed, 100, "%s", "mail-arrival access: not built into this program");
    frame::log_event("ATC", 8, "mail-arrival access not built in");
    return LoopResult::kNext;
}

void NoCron::cron_run(Station&, std::int64_t) { tell_once(told_, "no cron rules built in"); }

std::optional<FriendAddress> NoFriendInquiry::friend_find(Station&, std::string_view) {
    tell_once(told_, "no friend database built in");
    return std::nullopt;
}

void NoSaverIcon::icon_draw(Station&, int, int, bool) {
    tell_once(told_, "no screen saver icons built in");
}

void NoTunes::tune_play(Station&, std::string_view) { tell_once(told_, "no tunes built in"); }
void NoTunes::alert_play(Station&) { tell_once(told_, "no tunes built in"); }
void NoTunes::speak(Station&, std::string_view) { tell_once(told_, "no tunes built in"); }

void NoStationMessages::station_message_send(char, std::string_view, std::string_view,
                                             std::string_view) {
    tell_once(told_, "no station messages built in");
}
void NoStationMessages::station_message_receive(std::string_view, int) {
    tell_once(told_, "no station messages built in");
}

bool NoCallerOperator::chat_request(Station& st) {
    frame::notice(kYellow, 65, sjc("%s からチャット要求"), st.link.linked_station.c_str());
    link::tnc_converse(st.ports, st.ports.current_port());
    return false;
}

}  // namespace zabu::session
