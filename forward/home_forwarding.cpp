#include "forward/home_forwarding.h"

#include "forward/file_forward.h"
#include "forward/forwarder.h"
#include "homebbs/bbs_table.h"
#include "store/folder_space.h"

namespace zabu::forward {

HomeForwarding::HomeForwarding(session::Station& st, ForwardServices& services,
                               const Distribution& dist, homebbs::HomeBbs& home,
                               homebbs::ScriptRunner& scripts, session::QsoLog& qso)
    : st_(st),
      s_(services),
      dist_(dist),
      home_(home),
      scripts_(scripts),
      qso_(qso),
      link_(st.ports, st.quit, *this) {}

namespace {
session::SessionResult result(bool done) {
    return done ? session::SessionResult::kDone : session::SessionResult::kFailed;
}
}  // namespace

session::SessionResult HomeForwarding::send_up(const std::string& forward_id) {
    // Both link fields are set first because Forwarder is handed the link state when it is built.
    st_.link.forward_id = forward_id;
    st_.link.bbs_name = bbs_name(st_.link.bbs_type);
    return Forwarder(s_, link_, st_.link).send_up();
}

session::SessionResult HomeForwarding::forward_session(const std::string& forward_id,
                                                       const std::string& atl, char letter) {
    st_.link.forward_id = forward_id;
    return forward::forward_session(s_, *this, link_, st_.link, atl, letter);
}

session::SessionResult HomeForwarding::file_forward(const std::string& forward_id) {
    return forward::file_forward(s_, st_.link, forward_id);
}

session::SessionResult HomeForwarding::run_script(const std::string& atl) {
    // Any script result other than kLinked counts as a failed session.
    return result(scripts_.run(atl) == homebbs::ScriptResult::kLinked);
}

PromptResult HomeForwarding::wait_prompt(bool detect) {
    switch (home_.wait_prompt(detect)) {
        case homebbs::LinkResult::kDone:
            return PromptResult::kPrompt;
        case homebbs::LinkResult::kLost:
            return PromptResult::kLost;
        case homebbs::LinkResult::kFailed:
            break;
    }
    // Reached for kFailed, and for a value outside the enum.
    return PromptResult::kFailed;
}

session::SessionResult HomeForwarding::login(const std::string& forward_id) {
    st_.ports.port_send_text(homebbs::own_system_id(st_.config) + "\n");
    return home_.finish_login(forward_id);
}

void HomeForwarding::qso_open(const std::string& station, const std::string& remark) {
    qso_.qso_open();
    qso_.qso_set(station, st_.link.port, remark, "");
}

void HomeForwarding::qso_close() { qso_.qso_write(); }

std::int64_t HomeForwarding::free_bytes() { return store::folder_free_bytes(st_.config); }

}  // namespace zabu::forward
