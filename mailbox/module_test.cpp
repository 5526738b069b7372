// The mailbox module beside the home-BBS module: a peer's security-ID
// challenge is answered by the module's exchange.
#include "mailbox/module.h"

#include <gtest/gtest.h>

#include "homebbs/home_bbs.h"
#include "homebbs/station_home.h"
#include "homebbs/testing/installed_station.h"

namespace zabu::mailbox {
namespace {

TEST(MailboxModule, TheHomeAccessExchangesSecurityIdsThroughTheModule) {
    homebbs::testing::InstalledStation s("[distribution]\r\n* * * * HOME\r\n[end]\r\n");
    MailboxModule* module = mailbox_module(s.st);
    ASSERT_NE(module, nullptr);
    module->users_open(s.st);
    homebbs::HomeBbs* home = homebbs::home_bbs(s.st);
    ASSERT_NE(home, nullptr);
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
