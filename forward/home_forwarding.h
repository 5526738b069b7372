// Forwarding for the access runs of the home-BBS module: its sessions,
// send-up and file forwarding over the station's ports, logging in with the
// access's own prompt wait and system-ID handling.
#pragma once
#include "forward/partner.h"
#include "forward/ports_link.h"
#include "forward/session.h"
#include "homebbs/bbs_table.h"
#include "homebbs/home_bbs.h"
#include "homebbs/seams.h"
#include "session/mail_services.h"
#include "session/station.h"

namespace zabu::forward {

class HomeForwarding : public homebbs::Forwarding, public LoginSteps, public PromptWait {
  public:
    HomeForwarding(session::Station& st, ForwardServices& services, const Distribution& dist,
                   homebbs::HomeBbs& home, homebbs::ScriptRunner& scripts, session::QsoLog& qso);

    // homebbs::Forwarding
    session::SessionResult send_up(const std::string& forward_id) override;
    session::SessionResult forward_session(const std::string& forward_id, const std::string& atl,
                                           char letter) override;
    session::SessionResult file_forward(const std::string& forward_id) override;
    void distribute(store::IndexRecord& r) const override { dist_.distribute(r); }

    // LoginSteps
    session::SessionResult run_script(const std::string& atl) override;
    std::string linked_station() override { return st_.link.linked_station; }
    int bbs_type() override { return home_.bbs_type; }
    std::string bbs_name(int type) override { return homebbs::bbs_row(type).shown_name; }
    bool fbb_mode() override { return home_.fbb_mode; }
    void system_id_received(std::string_view line) override { home_.system_id_received(line); }
    PromptResult wait_prompt(bool detect) override;
    session::SessionResult login(const std::string& forward_id) override;
    void qso_open(const std::string& station, const std::string& remark) override;
    void qso_close() override;
    std::int64_t free_bytes() override;

    // PromptWait: the access's own wait, for the line to the partner.
    PromptResult prompt_wait() override { return wait_prompt(false); }

  private:
    session::Station& st_;
    ForwardServices& s_;
    const Distribution& dist_;
    homebbs::HomeBbs& home_;
    homebbs::ScriptRunner& scripts_;
    session::QsoLog& qso_;
    PortsLink link_;
};

}  // namespace zabu::forward
