// The mailbox module beside the home-BBS module: a peer's security-ID
// challenge is answered by the module's exchange.
#include "mailbox/module.h"

#include <gtest/gtest.h>

#include "homebbs/home_bbs.h"
#include "homebbs/module.h"
#include "homebbs/testing/home_station.h"

namespace zabu::mailbox {
namespace {

TEST(MailboxModule, TheHomeAccessExchangesSecurityIdsThroughTheModule) {
    homebbs::testing::HomeStation s("[distribution]\r\n* * * * HOME\r\n[end]\r\n");
    homebbs::testing::FixedRules rules;
    forward::NoFriendHomes homes;
    forward::ForwardModule forwarding(s.st, {rules, homes, s.no_friends, s.no_files, s.no_qso});
    MailboxModule mailbox(s.st, forwarding);
    MailboxModule* module = &mailbox;
    module->users_open();
    homebbs::HomeModule home_module(s.st,
                                    {forwarding, mailbox, s.no_qso, s.no_files, s.no_friends});
    homebbs::HomeBbs* home = &home_module.home();
    s.st.config.security = 1;
    home->peer_security = true;
    // No table for the partner: the module says which file it missed.
    EXPECT_EQ(home->finish_login("QQ2BBS"), session::SessionResult::kFailed);
    EXPECT_TRUE(s.sink.logged("SEC", "QQ2BBS.SID"));
    EXPECT_FALSE(s.sink.logged("SEC", "is not built"));
    module->users_close();
}

}  // namespace
}  // namespace zabu::mailbox
