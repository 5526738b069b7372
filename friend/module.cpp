#include "friend/module.h"

#include "common/colors.h"
#include "common/text.h"
#include "session/station.h"
#include "store/text_field.h"

namespace zabu::friends {

void UpdateWindow::open(const std::string& text) {
    slot_ = tk_.message_window_open(40, 13, text, "", "", kCyan, kWhite + kReverse);
}
void UpdateWindow::close() {
    if (slot_ >= 0) tk_.message_window_close(slot_);
    slot_ = -1;
}

FriendModule::FriendModule(session::Station& st)
    : st_(st), window_(st.toolkit), db_(st.config, st.platform.files, window_) {}

void FriendModule::steps_add(session::RunSteps& steps) {
    steps.at_start(session::StartPoint::kFriendOpen, 0, "ZABU.FRI",
                   [this](session::Station&) { db_.open(); });
    steps.at_end(session::EndPoint::kFilesClose, 0, "ZABU.FRI",
                 [this](session::Station&) { db_.close(); });
}

std::optional<session::FriendHome> FriendModule::friend_address(std::string_view callsign) {
    session::FriendHome h;
    if (db_.address(callsign, h.bbs, h.route) == 0) return std::nullopt;
    return h;
}

std::optional<std::string> FriendModule::friend_route_of_bbs(std::string_view bbs) {
    std::string route;
    if (db_.route_of_bbs(bbs, route) == 0) return std::nullopt;
    return route;
}

void FriendModule::friend_note_received(const store::IndexRecord& r, const std::string& body_path) {
    if (!st_.config.friend_server && !ascii_iequal(store::field_get(r.to), st_.config.mycall))
        return;
    db_.note_received(store::field_get(r.from), r, body_path);
}

std::vector<session::FriendRow> FriendModule::friend_list() {
    std::vector<session::FriendRow> out;
    for (unsigned k = 1; k <= db_.count() && out.size() < st_.config.friend_list_max; ++k) {
        auto e = db_.entry(k);
        if (!e) break;
        out.push_back({int{e->number}, store::field_get(e->call), store::field_get(e->bbs),
                       store::field_get(e->route), store::field_get(e->comment),
                       (e->status & kStatusFavourite) != 0});
    }
    return out;
}

void FriendModule::friend_edit() { db_.edit(st_.platform.processes, st_.toolkit); }

std::optional<forward::FriendHomes::Home> FriendModule::friend_home(std::string_view callsign) {
    auto h = friend_address(callsign);
    if (!h) return std::nullopt;
    return Home{h->bbs, h->route};
}

std::optional<session::FriendAddress> FriendModule::friend_find(session::Station&,
                                                                std::string_view call) {
    auto h = friend_address(call);
    if (!h) return std::nullopt;
    return session::FriendAddress{ascii_upper(call), h->bbs, h->route};
}

}  // namespace zabu::friends
