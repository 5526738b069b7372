// The forwarding module beside the home-BBS module: the access's forwarding
// entries reach the module's forwarding.
#include "forward/module.h"

#include <gtest/gtest.h>

#include "homebbs/home_bbs.h"
#include "homebbs/module.h"
#include "homebbs/testing/home_station.h"

namespace zabu::forward {
namespace {

TEST(ForwardModule, TheHomeAccessForwardsThroughTheModule) {
    homebbs::testing::HomeStation s("[distribution]\r\n* * * * HOME\r\n[end]\r\n");
    homebbs::testing::FixedRules rules;
    NoFriendHomes homes;
    ForwardModule module(s.st, {rules, homes, s.no_friends, s.no_files, s.no_qso});
    module.sections_read();
    homebbs::HomeModule home_module(s.st,
                                    {module, s.no_security, s.no_qso, s.no_files, s.no_friends});
    homebbs::HomeBbs* home = &home_module.home();
    // Nothing waits for HOME: the module's session ends at once, done.
    EXPECT_TRUE(home->access_session({"HOME", std::string(24, 'F'), "home"}, 'F', {}));
    EXPECT_TRUE(s.sink.logged("FWD", "転送すべきメールはない(0)"));
    EXPECT_FALSE(s.sink.logged("ERR", "forwarding is not available"));
}

// The own route line is one line: its template ends in $R (the built-in one
// does), and the line end that stands for is the one the transfer writes.
TEST(ForwardModule, RouteHeaderIsOneLineWithoutItsLineEnd) {
    homebbs::testing::HomeStation s("[end]\r\n");
    homebbs::testing::FixedRules rules;
    NoFriendHomes homes;
    ForwardModule forwarding(s.st, {rules, homes, s.no_friends, s.no_files, s.no_qso});
    ForwardModule* module = &forwarding;
    store::IndexRecord r;
    for (const char* tmpl : {"R:$j/$k @:$O Z:$P$R", "R:$j/$k @:$O Z:$P"}) {
        SCOPED_TRACE(tmpl);
        s.st.config.my_routeheader = tmpl;
        std::string line = module->route_header(r);
        EXPECT_TRUE(line.starts_with("R:")) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace zabu::forward
