// The list screen and the hold-list review on a station with a port: the
// station messages heard while they wait for a key, the line monitor.
#include <gtest/gtest.h>

#include "link/link_test_support.h"
#include "standby/station_message.h"
#include "ui/screens/list_screen.h"
#include "ui/screens/screens_fixture.h"

namespace zabu::screens {
namespace {

namespace k = platform;
using link::testing::ScriptedTnc;

// A chat line to this station, then a monitored frame that is no station
// message.
constexpr const char* kHeard =
    "#ZABU-MSGPSEQQ1ABCQQ0AAA!#hi there\rQQ1ABC>CQ: #ZABU-MSG is not first\r";

struct PollTest : ::testing::Test, testing::StationFixture {
    PollTest() {
        link::PortSettings settings;
        settings.ports[0].in_use = true;
        settings.ports[0].tnc = link::kTncTnc2;
        st.ports.ports_configure(settings,
                                 [this](int, const std::string&, bool, platform::LineError*) {
                                     auto l = std::make_unique<ScriptedTnc>();
                                     tnc = l.get();
                                     return std::unique_ptr<platform::SerialLine>(std::move(l));
                                 });
        st.ports.ports_open_all();
        tnc->take();
        st.config.async_msg_always = 1;
        st.handoffs.messages = &messages;
        messages.table_create(20);
        // The lines come 3 s into the wait, the key 10 s in: the screen has
        // to listen while it waits.
        clock.set_input_check([this](std::span<const int> fds) {
            std::int64_t s = clock.monotonic_us() / 1'000'000;
            if (!fed && s >= 3) {
                tnc->feed(kHeard);
                fed = true;
            }
            if (s < 10) return false;
            if (!key_at) key_at = s;
            return kb.pace(fds);
        });
    }
    // The station messages the port was given.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        const std::string& all = tnc->written;
        for (std::size_t at = 0; (at = all.find("#ZABU-MSG", at)) != std::string::npos;) {
            std::size_t end = all.find('\r', at);
            out.push_back(all.substr(at, end - at));
            at = end;
        }
        return out;
    }
    void expect_handled_before_the_key() {
        std::vector<standby::HeardMessage> heard = messages.newest_first();
        ASSERT_EQ(heard.size(), 1u) << "fed " << fed << " key at " << key_at;
        EXPECT_EQ(heard[0].sender, "QQ1ABC");
        EXPECT_EQ(heard[0].text, "hi there");
        EXPECT_LT(heard[0].time - 869000000, key_at);
        EXPECT_EQ(messages.line_text(), "hi there");
        // The read confirmation went back on the air.
        EXPECT_EQ(sent(), std::vector<std::string>{"#ZABU-MSGPREQQ0AAAQQ1ABC!!"});
        EXPECT_EQ(st.ports.driver(0)->count(), 0u);
    }

    standby::StationMessages messages{st};
    ScriptedTnc* tnc = nullptr;
    bool fed = false;
    std::int64_t key_at = 0;
};

TEST_F(PollTest, TheListScreenHandlesAStationMessageWhileItWaits) {
    add('B', "ALL", "QQ1XYZ", "s");
    MessageList list(no_mail);
    key(k::kKeyEsc);
    EXPECT_EQ(list.list_run(st), session::LoopResult::kNext);
    expect_handled_before_the_key();
}

TEST_F(PollTest, TheHoldListReviewHandlesAStationMessageWhileItWaits) {
    write(st.config.system_dir + "ZABU.BML", "1 B ALL DX news\r\n");
    key(k::kKeyEsc);
    EXPECT_EQ(hold_list_review(st), 0);
    expect_handled_before_the_key();
    EXPECT_EQ(read(st.config.system_dir + "ZABU.BML"), "");  // ESC: the unmarked line goes
}

TEST_F(PollTest, NothingIsReadWithTheMonitorNotKeptOn) {
    st.config.async_msg_always = 0;
    add('B', "ALL", "QQ1XYZ", "s");
    MessageList list(no_mail);
    key(k::kKeyEsc);
    list.list_run(st);
    EXPECT_TRUE(messages.newest_first().empty());
    EXPECT_TRUE(sent().empty());
}

TEST_F(PollTest, TheLineMonitorWarningComesOnlyAfterSomethingTurnedItOn) {
    add('B', "ALL", "QQ1XYZ", "s");
    MessageList list(no_mail);
    key(k::kKeyEsc);
    list.list_run(st);  // the ports as opened
    EXPECT_FALSE(sink.noticed("Warning: line_monitor is ON"));
    st.ports.set_echo(true);  // as the standby loop leaves it
    key(k::kKeyEsc);
    list.list_run(st);
    EXPECT_TRUE(sink.noticed("Warning: line_monitor is ON"));
    EXPECT_FALSE(st.ports.echo());
}

}  // namespace
}  // namespace zabu::screens
