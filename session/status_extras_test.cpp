// The status report's port lines come from the ports as configured: a
// serial TNC with its speed, a software TNC with its line, an unused port.
#include "session/status_extras.h"

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/keys.h"
#include "session/testing/station_fixture.h"
#include "store/env_file.h"

namespace zabu::session {
namespace {

TEST(StatusExtras, EachPortAsConfigured) {
    testing::BareStationFixture r;
    EXPECT_FALSE(status_extras(r.st).ports[0].in_use);  // no ports at all
    link::PortSettings ports;
    ports.ports[0].in_use = true;
    ports.ports[0].tnc = link::kTncTnc2;
    ports.ports[0].line.speed = 4800;
    ports.ports[0].soft_flow = 1;
    ports.ports[1].in_use = true;
    ports.ports[1].tnc = link::kTncAgw;
    ports.ports[1].device = "agw:127.0.0.1:8000";
    r.st.ports.ports_configure(ports, link::default_line_opener());
    r.st.ports.set_current_port(1);
    store::StatusExtras x = status_extras(r.st);
    EXPECT_EQ(x.current_port, 1);
    const store::PortStatus& a = x.ports[0];
    EXPECT_TRUE(a.in_use && a.soft_flow && a.hard_flow);
    EXPECT_EQ(a.speed, 4800u);
    EXPECT_EQ(a.tnc, "TNC2");
    EXPECT_EQ(a.line, "");  // /dev/ttyS0: the speed is shown
    const store::PortStatus& b = x.ports[1];
    EXPECT_TRUE(b.in_use);
    EXPECT_EQ(b.tnc, "AGW");
    EXPECT_EQ(b.line, "agw:127.0.0.1:8000");
    const store::PortStatus& c = x.ports[2];
    EXPECT_FALSE(c.in_use || c.hard_flow);
    EXPECT_EQ(c.tnc, "");
}

// The report's friend count is the database's, and its last operation time
// the operator's last key: the start of the run until one is typed.
TEST(StatusExtras, FriendCountAndLastOperationTimeReachTheReport) {
    struct Friends : FriendInquiry {
        std::optional<FriendAddress> friend_find(Station&, std::string_view) override {
            return std::nullopt;
        }
        unsigned friend_count() override { return 7; }
    } friends;
    testing::StoreStationFixture r;
    r.st.config.timezone = "JST";
    auto report = [&r] {
        const std::string path = r.dir.file("STATUS.TXT");
        EXPECT_EQ(r.st.env.status_report(path, "w", status_extras(r.st)), 0);
        std::string text;
        EXPECT_EQ(platform::file_read_all(r.st.platform.files, path, text), 0);
        return text;
    };
    // Started at 1997-01-06 09:00 local; no friend database built in.
    std::string text = report();
    EXPECT_NE(text.find("\r\nFriend: 0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nLast-Operation-time: Mon 06 Jan 1997 09:00 JST\r\n"),
              std::string::npos)
        << text;
    r.st.handoffs.friends = &friends;
    r.clock.advance_us(3 * 3600 * 1'000'000LL);
    r.keys.push(platform::key_ascii('x'));
    EXPECT_EQ(r.st.toolkit.key_poll(), platform::key_ascii('x'));
    r.clock.advance_us(600 * 1'000'000LL);  // a report later still names the key's time
    text = report();
    EXPECT_NE(text.find("\r\nFriend: 7\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nLast-Operation-time: Mon 06 Jan 1997 12:00 JST\r\n"),
              std::string::npos)
        << text;
    r.st.handoffs.friends = nullptr;
}

}  // namespace
}  // namespace zabu::session
