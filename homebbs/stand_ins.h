// What an access uses where the program has no module for a piece: each
// says in the log what is missing and fails what cannot be done without it.
#pragma once
#include "homebbs/seams.h"

namespace zabu::homebbs {

// No forwarding module: forwarding entries fail the run; mail waiting for
// the home BBS stays waiting and received messages are not distributed.
class NoForwarding : public ForwardingProvider, public Forwarding {
  public:
    Forwarding& forwarding_for(HomeBbs&, ScriptRunner&) override { return *this; }
    // kDone: the home session goes on without sending.
    session::SessionResult send_up(const std::string& forward_id) override;
    session::SessionResult forward_session(const std::string& forward_id, const std::string& atl,
                                           char letter) override;
    session::SessionResult file_forward(const std::string& forward_id) override;
    // The forward slots stay as the message filled them.
    void distribute(store::IndexRecord&) const override {}
};

// No security-ID exchange: a peer asking for security IDs is not logged into.
class NoSecurityExchange : public SecurityExchange {
  public:
    session::SessionResult exchange(const std::string& forward_id) override;
};

}  // namespace zabu::homebbs
