// The forwarding session of an access: the calling side connects by its
// script, logs in, sends what waits for the partner (or hands over to the
// batch dialogue when both sides speak it), then asks for reverse forward.
//
//   partner: [FBB-5.15-AB1FHMRX$] ... >
//   us:      [ZABU-9.17.10235-PFMHI$]     (a forwarding system)
//   us:      S... / subject / body / ^Z   for each pending message
//   us:      F>                           reverse forward, repeated
//   partner: S... / subject / body / ^Z   or anything else: the end
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "forward/partner.h"
#include "session/quit.h"

namespace zabu::forward {

// The log-in steps the home-BBS access shares with forwarding.
class LoginSteps {
  public:
    virtual ~LoginSteps() = default;
    // Runs the connection script: kDone when it reports a link.
    virtual session::SessionResult run_script(const std::string& atl) = 0;
    // The station the script linked to (without SSID).
    virtual std::string linked_station() = 0;
    // The BBS type known on the link (the script's BBSTYPE, a system ID), -1 none.
    virtual int bbs_type() = 0;
    // The type's shown name ("unknown" for none).
    virtual std::string bbs_name(int type) = 0;
    virtual bool fbb_mode() = 0;
    // A "[...]" line from the partner.
    virtual void system_id_received(std::string_view line) = 0;
    virtual PromptResult wait_prompt(bool detect_system_id) = 0;
    // Sends the own system ID and finishes the log-in: kFailed when the link
    // was dropped.
    virtual session::SessionResult login(const std::string& forward_id) = 0;
    // The HAMLOG QSO record of this link: opened once the link is up, written
    // by qso_close on every way out after that.
    virtual void qso_open(const std::string& station, const std::string& remark) = 0;
    virtual void qso_close() = 0;
    // Free bytes where messages are stored.
    virtual std::int64_t free_bytes() = 0;
};

// Free bytes as the windows show them: a number and a unit (K, M, G) that
// keeps it below 10 000 of that unit.
std::string free_space_text(std::int64_t bytes);

// Seconds to wait for the partner's first word after the link came up.
constexpr int kFirstWordWait = 60;

// One forwarding session for a schedule letter (H E F N R U): kFailed when
// it ended in failure.
session::SessionResult forward_session(ForwardServices& s, LoginSteps& login, PartnerLink& link,
                                       LinkState& st, const std::string& atl, char letter);

}  // namespace zabu::forward
