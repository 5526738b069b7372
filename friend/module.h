// The friend database as a module of the station program: open from the
// start-up to the end, offered to the other modules as a FriendService, to
// the standby loop's address inquiries and to forwarding's address
// completion.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forward/distribution.h"
#include "friend/friend_db.h"
#include "session/handoffs.h"
#include "session/mail_services.h"
#include "session/run_steps.h"
#include "store/busy_window.h"

namespace zabu::session {
struct Station;
}
namespace zabu::ui {
class Toolkit;
}

namespace zabu::friends {

// The window shown while the database is rewritten.
class UpdateWindow : public store::BusyWindow {
  public:
    explicit UpdateWindow(ui::Toolkit& tk) : tk_(tk) {}
    void open(const std::string& text) override;
    void close() override;

  private:
    ui::Toolkit& tk_;
    int slot_ = -1;
};

class FriendModule : public session::FriendService,
                     public session::FriendInquiry,
                     public forward::FriendHomes {
  public:
    explicit FriendModule(session::Station& st);
    FriendModule(const FriendModule&) = delete;
    FriendModule& operator=(const FriendModule&) = delete;
    // Opens ZABU.FRI at start-up and closes it at the end.
    void steps_add(session::RunSteps& steps);

    std::optional<session::FriendHome> friend_address(std::string_view callsign) override;
    std::optional<std::string> friend_route_of_bbs(std::string_view bbs) override;
    void friend_note_sent(const store::IndexRecord& r) override { db_.note_sent(r); }
    void friend_note_received(const store::IndexRecord& r, const std::string& body_path) override;
    std::vector<session::FriendRow> friend_list() override;
    void friend_open() override { db_.open(); }
    void friend_close() override { db_.close(); }
    void friend_edit() override;

    // forward::FriendHomes
    std::optional<Home> friend_home(std::string_view callsign) override;

    // session::FriendInquiry: the answer to a station's address inquiry.
    std::optional<session::FriendAddress> friend_find(session::Station&,
                                                      std::string_view call) override;
    unsigned friend_count() override { return db_.count(); }

  private:
    session::Station& st_;
    UpdateWindow window_;
    FriendDb db_;
};

}  // namespace zabu::friends
