// The station's services: what the script host and the TNC files get.
#include "session/services.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "frame/testing/test_support.h"
#include "platform/fs.h"
#include "session/testing/station_fixture.h"
#include "store/reorganise.h"
#include "store/text_field.h"

namespace zabu::session {
namespace {

using Fixture = testing::BareStationFixture;

TEST(StationServices, ExpandsWithTheStationsStateAndShowsTheWaitWindow) {
    Fixture r;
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

// Until a mailbox caller's record is loaded the user station's previous
// access is the start of the run, in every text the station expands.
TEST(StationServices, PreviousAccessIsTheStartOfTheRun) {
    testing::StoreStationFixture r;  // started 6 January 1997 09:00 in Tokyo
    r.st.link.user_station = "QQ0AAA";
    r.st.config.mail_header = {"prev $C"};
    r.clock.advance_s(2 * 3600);  // two hours into the run
    EXPECT_EQ(r.st.services.text_expand("$U since $C"), "QQ0AAA since 06 January 1997 09:00 jst");
    store::IndexRecord m{};
    EXPECT_EQ(r.st.services.mail_header(m), "prev 06 January 1997 09:00 jst\r\n");
}

// What the store is busy with stands in a window until it is done; a second
// notice replaces the first.
TEST(StationServices, BusyWindowShowsUntilClosed) {
    Fixture r;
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

// Every reorganisation ends in the station's log rotation: ZABU.LOG becomes
// a held message from the current forward ID, with @MAIL-HEADER and the
// signature expanded for it and the user station.
TEST(StationServices, ReorganisationRotatesTheLogWithTheStationsTexts) {
    testing::StoreStationFixture r;
    zabu::testing::RecordingSink sink;  // the run's own log lines stay out of ZABU.LOG
    r.st.config.expire_logfile = 1;
    r.st.config.post_msg = 1;
    r.st.config.mail_header = {"hdr $U #\\P"};
    r.st.config.mail_signature = {"sig $U"};
    r.st.link.forward_id = "JA1KBB";
    r.st.link.user_station = "QQ7USR";
    r.st.log.write("SYS", 1, "line one");
    store::NoReorgWindow window;
    store::Reorganiser(r.st.index, window, r.st.services).reorganise_auto();

    EXPECT_FALSE(r.dir.exists("ZABU.LOG"));
    ASSERT_EQ(r.st.index.count(), 1u);
    ASSERT_EQ(r.st.index.record_read(1), 0);
    const store::IndexRecord& m = r.st.index.buffer();
    EXPECT_EQ(store::field_get(m.subject), "system log file");
    EXPECT_EQ(store::field_get(m.slots[0].station), "JA1KBB");
    std::string body = r.dir.read("mail/" + std::to_string(m.message_number));
    EXPECT_EQ(body, "hdr QQ7USR #" + std::to_string(m.message_number) +
                        "\r\n\r\n970106/0900 SYS: line one\r\nsig QQ7USR\r\n");
    EXPECT_FALSE(r.dir.exists("ZABU.HDR"));  // the scratch files are gone
    EXPECT_FALSE(r.dir.exists("ZABU.SIG"));

    // Without a user station the own callsign is the one named.
    r.st.link.user_station.clear();
    r.st.log.write("SYS", 1, "line two");
    r.st.services.log_rotate();
    ASSERT_EQ(r.st.index.record_read(2), 0);
    std::string second = r.dir.read("mail/" + std::to_string(r.st.index.buffer().message_number));
    EXPECT_EQ(second.substr(0, 11), "hdr QQ0AAA ");
    EXPECT_NE(second.find("sig QQ0AAA\r\n"), std::string::npos);
}

// The template's store macros ask the station's index once it is open, the
// folder before that.
TEST(StationServices, TemplateStoreAnswersFromTheIndexOnceOpen) {
    testing::StoreStationFixture r;
    ui::TemplateStore& answers = r.st.services;
    EXPECT_EQ(r.st.services.text_expand("<\\Q>"), "<>");  // empty index
    r.st.env.block().next_message_number = 40;
    for (int i = 0; i < 2; ++i) {
        store::IndexRecord m;
        r.st.index.record_new(m, "QQ1ABC");
        r.st.index.record_append(m, {store::NoDistribution{}, false});
    }
    EXPECT_EQ(r.st.services.text_expand("<\\Q>"), "<40>");
    EXPECT_EQ(answers.first_message_number(), std::optional<std::uint16_t>{40});
    EXPECT_EQ(r.st.index.buffer().message_number, 41);  // the shared record stays
    r.st.config.fdd = 1;
    EXPECT_EQ(answers.body_path(41), r.st.index.body_path(41));
    std::int64_t asked = platform::disk_free(r.st.config.folder_dir);
    ASSERT_GT(asked, 0);
    EXPECT_LT(std::abs(answers.free_bytes() - asked), std::int64_t{64} << 20);

    r.st.index.index_close();  // closed: the folder answers
    EXPECT_EQ(answers.first_message_number(), std::nullopt);
    EXPECT_EQ(answers.body_path(1234), r.st.config.folder_dir + "1200/1234");
    EXPECT_GT(answers.free_bytes(), 0);
}

// A fatal end gives back the screen before its report: without a terminal,
// what the communication window holds goes out first, its open line too.
TEST(StationServices, TheFatalEndTakesTheCommunicationWindowOutBeforeTheReport) {
    zabu::testing::HoldingSink sink;
    Fixture r;
    r.st.comm.show(225, "first\n");
    r.st.comm.show(225, "second\n");
    r.st.comm.show(225, "open");
    ASSERT_EQ(sink.held.size(), 2u);
    frame::FatalCleanup& cleanup = r.st.services;
    cleanup.screen_restore();
    EXPECT_TRUE(sink.held.empty());
    EXPECT_EQ(sink.texts(), (std::vector<std::string>{"first", "second", "open"}));
}

// The station's pieces are wired to each other: outside programs go
// through the child runner, and the comm window matches the screen.
TEST(Station, OutsideProgramsGoThroughTheChildRunner) {
    Fixture r;
    EXPECT_EQ(&r.st.platform.processes, static_cast<platform::ProcessRunner*>(&r.st.children));
    r.st.platform.processes.shell("true");
    EXPECT_EQ(r.processes.commands, std::vector<std::string>{"sh: true"});
    EXPECT_EQ(&r.st.comm, static_cast<ui::CommWindow*>(&r.st.headless_comm));
}

}  // namespace
}  // namespace zabu::session
