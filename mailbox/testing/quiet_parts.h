// Stand-ins for what a mailbox session hands over to, for runs that only
// look at the dialogue: the caller's lines straight from the link, no
// forwarding, and a host that shows and keeps nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/session.h"

namespace zabu::mailbox::testing {

class LinkWait : public CallerWait {
  public:
    explicit LinkWait(forward::PartnerLink& l) : l_(l) {}
    forward::ReadStatus caller_wait(std::string& line, int s) override {
        return l_.read_line(line, s);
    }

  private:
    forward::PartnerLink& l_;
};

class NoForwarding : public MailboxForwarding {
  public:
    session::SessionResult receive_entry(std::string_view, forward::LinkState&) override {
        return session::SessionResult::kFailed;
    }
    session::SessionResult send_up(forward::LinkState&) override {
        return session::SessionResult::kFailed;
    }
    void fbb_slave(forward::LinkState&) override {}
};

class QuietHost : public MailboxHost {
  public:
    void window_open(std::string_view) override {}
    void window_title(std::string_view) override {}
    void window_show(std::string_view) override {}
    void window_close() override {}
    void qso_open(std::string_view, std::string_view) override {}
    void qso_close(std::int64_t) override {}
    void morse_announce(std::string_view) override {}
    std::string urgent_get() override { return {}; }
    void urgent_set(const std::string&) override {}
    void urgent_alert() override {}
    bool chat_request(std::string_view) override { return false; }
    void reorganise() override {}
    bool status_report(const std::string&) override { return false; }
    std::vector<std::string> help_lines() override { return {}; }
    std::int64_t free_bytes() override { return 1 << 30; }
    void quit_request(session::QuitCause) override {}
    bool quit_pending() override { return false; }
};

}  // namespace zabu::mailbox::testing
