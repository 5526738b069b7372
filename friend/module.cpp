// The friend database as a module of the station program: open from the
// start-up to the end, offered to the other modules as a FriendService and
// to forwarding's address completion.
#include "common/colors.h"
#include "common/text.h"
#include "forward/distribution.h"
#include "friend/friend_db.h"
#include "session/mail_services.h"
#include "session/station.h"
#include "store/text_field.h"

namespace zabu::friends {
namespace {

class UpdateWindow : public store::BusyWindow {
  public:
    explicit UpdateWindow(ui::Toolkit& tk) : tk_(tk) {}
    void open(const std::string& text) override {
        slot_ = tk_.message_window_open(40, 13, text, "", "", kCyan, kWhite + kReverse);
    }
    void close() override {
        if (slot_ >= 0) tk_.message_window_close(slot_);
        slot_ = -1;
    }

  private:
    ui::Toolkit& tk_;
    int slot_ = -1;
};

class FriendModule : public session::ModuleState,
                     public session::FriendService,
                     public session::FriendInquiry,
                     public forward::FriendHomes {
  public:
    explicit FriendModule(session::Station& st)
        : st_(st), window_(st.toolkit), db_(st.config, st.platform.files, window_) {}

    std::optional<session::FriendHome> friend_address(std::string_view callsign) override {
        session::FriendHome h;
        if (db_.address(callsign, h.bbs, h.route) == 0) return std::nullopt;
        return h;
    }
    std::optional<std::string> friend_route_of_bbs(std::string_view bbs) override {
        std::string route;
        if (db_.route_of_bbs(bbs, route) == 0) return std::nullopt;
        return route;
    }
    void friend_note_sent(const store::IndexRecord& r) override { db_.note_sent(r); }
    void friend_note_received(const store::IndexRecord& r, const std::string& body_path) override {
        if (!st_.config.friend_server && !ascii_iequal(store::field_get(r.to), st_.config.mycall))
            return;
        db_.note_received(store::field_get(r.from), r, body_path);
    }
    std::vector<session::FriendRow> friend_list() override {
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
    void friend_open() override { db_.open(); }
    void friend_close() override { db_.close(); }
    void friend_edit() override { db_.edit(st_.platform.processes, st_.toolkit); }

    // forward::FriendHomes
    std::optional<Home> friend_home(std::string_view callsign) override {
        auto h = friend_address(callsign);
        if (!h) return std::nullopt;
        return Home{h->bbs, h->route};
    }

    // session::FriendInquiry: the answer to a station's address inquiry.
    std::optional<session::FriendAddress> friend_find(session::Station&,
                                                      std::string_view call) override {
        auto h = friend_address(call);
        if (!h) return std::nullopt;
        return session::FriendAddress{ascii_upper(call), h->bbs, h->route};
    }

    FriendDb& db() { return db_; }

  private:
    session::Station& st_;
    UpdateWindow window_;
    FriendDb db_;
};

void install(session::Installer& in) {
    auto& m = in.keep<FriendModule>(in.station());
    in.station().handoffs.friends = &m;
    in.steps().at_start(session::StartPoint::kFriendOpen, 0, "ZABU.FRI",
                        [&m](session::Station&) { m.db().open(); });
    in.steps().at_end(session::EndPoint::kFilesClose, 0, "ZABU.FRI",
                      [&m](session::Station&) { m.db().close(); });
}

}  // namespace
}  // namespace zabu::friends

ZABU_SESSION_MODULE(friend, zabu::friends::install)
