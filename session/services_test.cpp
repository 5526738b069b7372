// The station's services: what the script host and the TNC files get.
#include "session/services.h"

#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "session/testing/station_rig.h"

namespace zabu::session {
namespace {

using Rig = testing::StationRig;

TEST(StationServices, ExpandsWithTheStationsStateAndShowsTheWaitWindow) {
    Rig r;
    r.st.link.user_station = "QQ0AAA";
    r.st.config.jcc = "4001";
    EXPECT_EQ(r.st.services.text_expand("de $U ($P)"), "de QQ0AAA (4001)");

    r.st.toolkit.main_window_open("Main");
    r.st.services.wait_show("ATL", "WAIT", "10");
    int slot = r.st.services.wait_slot();
    ASSERT_GE(slot, 0);
    r.st.services.wait_show("ATL", "WAIT", "9");  // the same window, new text
    EXPECT_EQ(r.st.services.wait_slot(), slot);
    std::string shown = r.screen.dump();
    EXPECT_NE(shown.find("ATL"), std::string::npos);
    EXPECT_NE(shown.find("WAIT"), std::string::npos);
    EXPECT_NE(shown.find("9 "), std::string::npos);
    EXPECT_EQ(shown.find("10"), std::string::npos);
    r.st.services.wait_close();
    EXPECT_EQ(r.st.services.wait_slot(), -1);
    EXPECT_EQ(r.st.toolkit.window(slot), nullptr);
}

// What the store is busy with stands in a window until it is done; a second
// notice replaces the first.
TEST(StationServices, BusyWindowShowsUntilClosed) {
    Rig r;
    r.st.toolkit.main_window_open("Main");
    store::BusyWindow& busy = r.st.services;
    busy.open("BID search");
    ASSERT_GE(r.st.services.busy_slot(), 0);
    busy.open("BID ageing");
    std::string shown = r.screen.dump();
    EXPECT_NE(shown.find("BID ageing"), std::string::npos);
    EXPECT_EQ(shown.find("BID search"), std::string::npos);
    busy.close();
    EXPECT_EQ(r.st.services.busy_slot(), -1);
    EXPECT_EQ(r.screen.dump().find("BID ageing"), std::string::npos);
    busy.close();  // nothing open: nothing happens
}

// The station's pieces are wired to each other: outside programs go
// through the child runner, and the comm window matches the screen.
TEST(Station, OutsideProgramsGoThroughTheChildRunner) {
    Rig r;
    EXPECT_EQ(&r.st.platform.processes, static_cast<platform::ProcessRunner*>(&r.st.children));
    r.st.platform.processes.shell("true");
    EXPECT_EQ(r.processes.commands, std::vector<std::string>{"sh: true"});
    EXPECT_EQ(&r.st.comm, static_cast<CommWindow*>(&r.st.headless_comm));
}

}  // namespace
}  // namespace zabu::session
