// The mailbox as a module of the station program: it keeps ZABU.EUR open for
// the run and serves the connects the standby loop hands over.
#pragma once
#include <string>

#include "forward/module.h"
#include "forward/partner.h"
#include "homebbs/seams.h"
#include "mailbox/session.h"
#include "mailbox/users.h"
#include "session/mail_services.h"
#include "session/run_steps.h"
#include "session/security_id.h"
#include "session/station.h"
#include "sound/sound.h"

namespace zabu::mailbox {

// The station's side of the mailbox session.
class StationHost : public MailboxHost {
  public:
    StationHost(session::Station& st, session::QsoLog& qso);
    void window_open(std::string_view title) override;
    void window_title(std::string_view title) override;
    void window_show(std::string_view text) override;
    void window_close() override {}
    void qso_open(std::string_view station, std::string_view remark) override;
    void qso_close(std::int64_t seconds) override;
    void morse_announce(std::string_view callsign) override;
    // The standby loop shows it and the operator clears it.
    std::string urgent_get() override { return st_.standby.urgent; }
    void urgent_set(const std::string& text) override { st_.standby.urgent = text; }
    void urgent_alert() override;
    bool chat_request(std::string_view callsign) override;
    void reorganise() override;
    bool status_report(const std::string& path) override;
    std::vector<std::string> help_lines() override;
    std::int64_t free_bytes() override;
    void quit_request(session::QuitCause cause) override { st_.quit.request(cause); }
    bool quit_pending() override { return st_.quit.pending(); }

  private:
    session::Station& st_;
    session::QsoLog& qso_;
};

// The line a received message comes over: before its subject and each line
// of its text the operator's side waits for the caller, as it does before
// each command line (canned replies, a typed line, a chat, the 180 s).
class OperatorWaitLink : public forward::PartnerLink {
  public:
    OperatorWaitLink(session::Station& st, forward::PartnerLink& link) : st_(st), link_(link) {}
    void send(std::string_view text) override { link_.send(text); }
    forward::ReadStatus read_line(std::string& out, int seconds) override;
    forward::ReadStatus wait_data(int seconds) override { return link_.wait_data(seconds); }
    forward::PromptResult wait_prompt() override { return link_.wait_prompt(); }
    void drop() override { link_.drop(); }
    void pause() override { link_.pause(); }
    Charset charset() override { return link_.charset(); }

  private:
    session::Station& st_;
    forward::PartnerLink& link_;
};

// S, F> and the batch dialogue through the forwarding module.
class StationForwarding : public MailboxForwarding {
  public:
    StationForwarding(session::Station& st, forward::ForwardModule& forwarding,
                      forward::PartnerLink& link)
        : st_(st), forwarding_(forwarding), link_(link) {}
    session::SessionResult receive_entry(std::string_view line, forward::LinkState& state) override;
    session::SessionResult send_up(forward::LinkState& state) override;
    void fbb_slave(forward::LinkState& state) override;

  private:
    session::Station& st_;
    forward::ForwardModule& forwarding_;
    forward::PartnerLink& link_;
};

// The plain wait for the caller's line: nothing is shown while it comes in,
// and the line log holds it until it can mask a password in it.
class PlainCallerWait : public CallerWait {
  public:
    PlainCallerWait(link::Ports& ports, forward::PartnerLink& link, session::Station& st)
        : ports_(ports), link_(link), st_(st) {}
    forward::ReadStatus caller_wait(std::string& line, int seconds) override;

  private:
    link::Ports& ports_;
    forward::PartnerLink& link_;
    session::Station& st_;  // the operator's side, through st.handoffs.caller
};

// Kept for the run: the user file, the mailbox sessions, and the calling
// side of the security-ID check for the home-BBS accesses.
class MailboxModule : public session::MailboxHandoff, public homebbs::SecurityExchange {
  public:
    MailboxModule(session::Station& st, forward::ForwardModule& forwarding)
        : st_(st), forwarding_(forwarding), users_(st.platform.files) {}
    MailboxModule(const MailboxModule&) = delete;
    MailboxModule& operator=(const MailboxModule&) = delete;
    // ZABU.EUR from the start-up to the end; the standby loop hands an
    // accepted connect to the session once it is open.
    void steps_add(session::RunSteps& steps);
    void users_open() { users_.open(); }
    void users_close() { users_.close(); }
    UserFile& users() { return users_; }
    session::SecureRandom& random() { return random_; }
    // One session with the station linked on the current port.
    session::LoopResult mailbox_run(session::Station& st) override;
    // Answers the partner's challenge from its .SID table: 0, or -1.
    session::SessionResult exchange(const std::string& forward_id) override;

  private:
    session::Station& st_;
    forward::ForwardModule& forwarding_;
    UserFile users_;
    session::SecureRandom random_;
    std::unique_ptr<StationHost> host_;
};

}  // namespace zabu::mailbox
