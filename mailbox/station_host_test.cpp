// The mailbox's side of the station: what a caller's commands reach.
#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "mailbox/module.h"
#include "session/testing/station_rig.h"
#include "store/text_field.h"

namespace zabu::mailbox {
namespace {

// A caller's D runs the automatic reorganisation, which ends like every
// other in the station's log rotation.
TEST(StationHost, ReorganiseExpiresAndRotatesTheLog) {
    session::testing::StoreStationRig r;
    testing::RecordingSink sink;
    r.st.config.expire_logfile = 1;
    r.st.config.old_day_bull = 10 * 86400;
    store::IndexRecord m;
    r.st.index->record_new(m, "QQ1ABC");
    r.st.index->record_append(m, {store::NoDistribution{}, false});
    r.clock.advance_s(11 * 86400);
    r.st.log.write("SYS", 1, "before");
    StationHost host(r.st);
    host.reorganise();
    ASSERT_EQ(r.st.index->count(), 1u);  // the expired bulletin went, the log came
    ASSERT_EQ(r.st.index->record_read(1), 0);
    EXPECT_EQ(store::field_get(r.st.index->buffer().subject), "system log file");
    EXPECT_FALSE(r.dir.exists("ZABU.LOG"));
    EXPECT_TRUE(sink.logged("SYS", "ZABU.IDXの整理終了"));
}

}  // namespace
}  // namespace zabu::mailbox
