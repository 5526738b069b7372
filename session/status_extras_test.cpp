// The status report's port lines come from the ports as configured: a
// serial TNC with its speed, a software TNC with its line, an unused port.
#include "session/status_extras.h"

#include <gtest/gtest.h>

#include "session/testing/station_fixture.h"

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

}  // namespace
}  // namespace zabu::session
