#include <gtest/gtest.h>

#include "common/callsign.h"
#include "ui/screens/pager_fixture.h"

namespace zabu::screens {
namespace {

using testing::ReadingFixture;
namespace k = platform;

std::array<std::uint8_t, store::kIndexRecordSize> bytes_of(const store::IndexRecord& r) {
    std::array<std::uint8_t, store::kIndexRecordSize> b{};
    store::encode(r, b);
    return b;
}

struct EditRig : ReadingFixture {
    unsigned n = 0;
    EditRig() {
        add("other\r\n");
        n = add("body\r\n", [](store::IndexRecord& r) {
            store::field_set(r.to_bbs, "JPN");
            store::field_set(r.bid, "OLD01.001");
            store::field_set(r.subject, "old subject");
            r.status = store::kStatusHeld | store::kStatusWaiting;
            store::field_set(r.slots[0].station, "QQ5BBS");
            r.slots[0].state = store::kSlotToForward;
        });
    }
    void erase(int n_chars) {
        for (int i = 0; i < n_chars; ++i) key(k::kKeyBs);
    }
};

TEST(FieldEdit, ChangingToLeavesEveryOtherFieldAndIsWrittenThrough) {
    EditRig rig;
    const store::IndexRecord before = rig.record(rig.n);
    const bool active = rig.st.env.active_get(rig.n);
    rig.key(k::kKeyRight);  // from the type letter to To
    rig.erase(3);
    rig.type("qq0aaa");
    rig.key(k::kKeyCr);
    record_edit(rig.st, rig.n);
    EXPECT_TRUE(rig.noticed("を変更しました"));

    rig.open();  // as read back after a restart
    store::IndexRecord after = rig.record(rig.n);
    EXPECT_EQ(store::field_get(after.to), "QQ0AAA");
    EXPECT_EQ(callsign_test(store::field_get(after.to)), 1);
    EXPECT_EQ(after.type, 'B');  // personal by its To, but the type is the operator's
    // Nothing else changed: every byte outside To is as before.
    auto a = bytes_of(after), b = bytes_of(before);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i < 8 || i >= 8 + store::kCallWidth) {
            EXPECT_EQ(a[i], b[i]) << "offset " << i;
        }
    EXPECT_EQ(rig.st.env.active_get(rig.n), active);
}

TEST(FieldEdit, EveryFieldOfTheFormLandsInItsRecordField) {
    EditRig rig;
    rig.erase(1);
    rig.type("p");
    rig.key(k::kKeyRight);
    rig.erase(3);
    rig.type("QQ1XYZ");
    rig.key(k::kKeyRight);
    rig.erase(3);
    rig.type("QQ2BBS");
    rig.key(k::kKeyRight);
    rig.type("#tky.jpn");
    rig.key(k::kKeyDown);  // the bulletin ID, under the route
    rig.erase(9);
    rig.type("NEW02.002");
    rig.key(k::kKeyLeft);  // From
    rig.erase(6);
    rig.type("QQ3ABC");
    rig.key(k::kKeyDown);
    rig.erase(11);
    rig.type("new subject");
    rig.key(k::kKeyCr);
    record_edit(rig.st, rig.n);
    store::IndexRecord r = rig.record(rig.n);
    EXPECT_EQ(r.type, 'P');
    EXPECT_EQ(store::field_get(r.to), "QQ1XYZ");
    EXPECT_EQ(store::field_get(r.to_bbs), "QQ2BBS");
    EXPECT_EQ(store::field_get(r.route), "#TKY.JPN");
    EXPECT_EQ(store::field_get(r.from), "QQ3ABC");
    EXPECT_EQ(store::field_get(r.bid), "NEW02.002");
    EXPECT_EQ(store::field_get(r.subject), "new subject");
    EXPECT_EQ(store::field_get(rig.record(1).to), "ALL");  // the other record untouched
}

TEST(FieldEdit, CancelLeavesTheIndexByteForByte) {
    EditRig rig;
    const std::string before = rig.index_bytes();
    rig.key(k::kKeyRight);
    rig.type("X");
    rig.key(k::kKeyEsc);
    record_edit(rig.st, rig.n);
    EXPECT_TRUE(rig.noticed("中止します"));
    EXPECT_EQ(rig.index_bytes(), before);
}

TEST(FieldEdit, ARecordThatDoesNotExistIsANotice) {
    EditRig rig;
    const std::string before = rig.index_bytes();
    for (unsigned n : {0u, rig.st.index.count() + 1}) {
        record_edit(rig.st, n);
        EXPECT_TRUE(rig.noticed(("レコード(" + std::to_string(n) + ")は存在しません").c_str()));
    }
    EXPECT_EQ(rig.index_bytes(), before);
    EXPECT_EQ(rig.st.toolkit.top_window(), -1);
}

}  // namespace
}  // namespace zabu::screens
