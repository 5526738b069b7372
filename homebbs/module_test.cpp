// The home-BBS module in a program built without the forwarding and mailbox
// modules: its access reaches the stand-ins, which say so and fail.
#include "homebbs/module.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "homebbs/home_bbs.h"
#include "homebbs/message_list.h"
#include "homebbs/testing/home_station.h"

namespace zabu::homebbs {
namespace {

TEST(HomeModule, WithoutForwardingOrMailboxTheAccessReachesTheStandIns) {
    testing::HomeStation s("[end]\r\n");
    HomeModule module(s.st, s.stand_ins());
    HomeBbs* home = &module.home();
    EXPECT_FALSE(home->access_session({"HOME", std::string(24, 'F'), "home"}, 'F', {}));
    EXPECT_TRUE(s.sink.logged("ERR", "forwarding is not available (HOME/F)"));

    s.st.config.security = 1;
    home->peer_security = true;
    EXPECT_EQ(home->finish_login("QQ2BBS"), session::SessionResult::kFailed);
    EXPECT_TRUE(s.sink.logged("SEC", "security-ID exchange with QQ2BBS is not built"));
}

// A journal left by a killed download is settled at start-up, once the
// message index is open: its skipped entry leaves the download list.
TEST(HomeModule, StartUpSettlesALeftOverDownloadJournal) {
    testing::HomeStation s("[end]\r\n");
    HomeModule module(s.st, s.stand_ins());
    module.steps_add(s.st.steps);
    const ListPaths paths(s.st.config, s.st.platform.files);
    ASSERT_TRUE(list_replace(s.st.platform.files, paths.oml, {"1002 B x", "1001 B y"}));
    ASSERT_TRUE(inflight_begin(paths, {0, 0, "1001 B y"}));
    auto names = s.st.steps.names(session::StartPoint::kExternalUsers);
    EXPECT_NE(std::find(names.begin(), names.end(), "ZABU.DLP"), names.end());
    s.st.steps.run(session::StartPoint::kExternalUsers, s.st);
    EXPECT_EQ(list_load(s.st.platform.files, paths.oml), std::vector<std::string>{"1002 B x"});
    EXPECT_TRUE(inflight_read(paths).empty());
    EXPECT_FALSE(s.dir.exists("ZABU.DLP"));
}

}  // namespace
}  // namespace zabu::homebbs
