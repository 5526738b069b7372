// The home-BBS module in a program built without the forwarding and mailbox
// modules: its access reaches the stand-ins, which say so and fail.
#include <gtest/gtest.h>

#include "homebbs/home_bbs.h"
#include "homebbs/station_home.h"
#include "homebbs/testing/installed_station.h"

namespace zabu::homebbs {
namespace {

TEST(HomeModule, WithoutForwardingOrMailboxTheAccessReachesTheStandIns) {
    testing::InstalledStation s("[end]\r\n");
    HomeBbs* home = home_bbs(s.st);
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->access_session({"HOME", std::string(24, 'F'), "home"}, 'F', {}));
    EXPECT_TRUE(s.sink.logged("ERR", "forwarding is not available (HOME/F)"));

    s.st.config.security = 1;
    home->peer_security = true;
    EXPECT_EQ(home->finish_login("QQ2BBS"), -1);
    EXPECT_TRUE(s.sink.logged("SEC", "security-ID exchange with QQ2BBS is not built"));
}

}  // namespace
}  // namespace zabu::homebbs
