// The forwarding module beside the home-BBS module: the access's forwarding
// entries reach the module's forwarding.
#include "forward/module.h"

#include <gtest/gtest.h>

#include "homebbs/home_bbs.h"
#include "homebbs/station_home.h"
#include "homebbs/testing/installed_station.h"

namespace zabu::forward {
namespace {

TEST(ForwardModule, TheHomeAccessForwardsThroughTheModule) {
    homebbs::testing::InstalledStation s("[distribution]\r\n* * * * HOME\r\n[end]\r\n");
    ForwardModule* module = forward_module(s.st);
    ASSERT_NE(module, nullptr);
    module->sections_read(s.st);
    homebbs::HomeBbs* home = homebbs::home_bbs(s.st);
    ASSERT_NE(home, nullptr);
    // Nothing waits for HOME: the module's session ends at once, done.
    EXPECT_TRUE(home->access_session({"HOME", std::string(24, 'F'), "home"}, 'F', {}));
    EXPECT_TRUE(s.sink.logged("FWD", "転送すべきメールはない(0)"));
    EXPECT_FALSE(s.sink.logged("ERR", "forwarding is not available"));
}

}  // namespace
}  // namespace zabu::forward
