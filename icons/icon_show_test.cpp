// Icon records and the saver's icon_show over icon files in a scratch directory.
#include "icons/icon_show.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless_screen.h"
#include "platform/linux/system.h"
#include "platform/testing/temp_dir.h"
#include "store/icon_record.h"

namespace zabu::icons {
namespace {

// An icon whose colour 1 is (tag, 0, 0) in red and which is colour 1 at the top left.
store::IconRecord tagged(std::uint8_t tag, std::uint8_t delay = 0) {
    store::IconRecord r;
    r.name = "T" + std::to_string(tag);
    r.delay = delay;
    r.palette[4 + 2] = tag;
    r.pixel_set(0, 0, 1);
    return r;
}

std::string file_of(const std::vector<store::IconRecord>& icons) {
    std::string s;
    for (const store::IconRecord& r : icons) {
        store::IconBytes b = store::icon_encode(r);
        s.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return s;
}

class IconShowTest : public ::testing::Test {
  protected:
    // The red value of the top-left pixel of what is shown: the icon's tag.
    int shown_tag() const {
        const auto& p = screen.picture();
        return p ? static_cast<int>(p->picture.rgb[0] >> 16) : -1;
    }
    testing::TempDir dir;
    platform::HeadlessScreen screen;
    platform::LinuxFileSystem files;
    int waits = 0;
    IconShow show{screen, files, [this](int n) { waits += n; }, dir.path().string()};
};

TEST(IconRecordLayout, FieldsAndPlanesAtTheirOffsets) {
    store::IconRecord r;
    r.name = "JA1XYZ-LONG-NAME-CUT";
    r.created = 0x01020304;
    r.delay = 7;
    r.palette[5 * 4 + 0] = 0x11;  // entry 5: blue, green, red
    r.palette[5 * 4 + 1] = 0x22;
    r.palette[5 * 4 + 2] = 0x33;
    r.pixel_set(9, 3, 0b1010);
    store::IconBytes b = store::icon_encode(r);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 13), store::kIconIdent);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 16, 16),
              std::string("JA1XYZ-LONG-NAM\0", 16));
    EXPECT_EQ(b[32], 0x04);
    EXPECT_EQ(b[35], 0x01);
    EXPECT_EQ(b[36], 32);
    EXPECT_EQ(b[37], 32);
    EXPECT_EQ(b[38], 7);
    EXPECT_EQ(b[48 + 20], 0x11);
    // Pixel (9, 3): byte 3 * 4 + 1 of planes 1 and 3, bit 0x40; planes 0 and 2 clear.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(b[112 + k * 128 + 13], (k % 2) ? 0x40 : 0) << "plane " << k;
    store::IconRecord back = store::icon_decode(b);
    EXPECT_EQ(back.name, "JA1XYZ-LONG-NAM");
    EXPECT_EQ(back.created, 0x01020304u);
    EXPECT_EQ(back.pixel(9, 3), 0b1010);
    EXPECT_EQ(back.pixel(8, 3), 0);
    EXPECT_EQ(back.rgb(5), 0x332211u);
    platform::Picture p = back.picture();
    EXPECT_EQ(p.rgb[3 * 32 + 9], back.rgb(0b1010));
}

TEST_F(IconShowTest, ThreeIconsInFileOrderCyclingOneCounterForBothFiles) {
    dir.write(store::kIconFile, file_of({tagged(1), tagged(2), tagged(3)}));
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(show.show(10 + i, 4, false), 0);
        order.push_back(shown_tag());
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(screen.picture()->col, 14);
    EXPECT_EQ(screen.picture()->row, 4);
    EXPECT_EQ(waits, 0);

    // Mail without ZABUMAIL.ICO shows the normal icons; with it, its icons,
    // read at the same counter (wrapping when that file is shorter).
    ASSERT_EQ(show.show(0, 0, true), 0);
    EXPECT_EQ(shown_tag(), 3);
    dir.write(store::kMailIconFile, file_of({tagged(9), tagged(8)}));
    ASSERT_EQ(show.show(0, 0, true), 0);
    EXPECT_EQ(shown_tag(), 9);
    ASSERT_EQ(show.show(0, 0, true), 0);
    EXPECT_EQ(shown_tag(), 8);
    ASSERT_EQ(show.show(0, 0, false), 0);
    EXPECT_EQ(shown_tag(), 3);

    show.erase();
    EXPECT_FALSE(screen.picture());
}

TEST_F(IconShowTest, ASequenceWaitsItsFramesAndShowsItsLastFrame) {
    dir.write(store::kIconFile, file_of({tagged(1, 5), tagged(2, 5), tagged(3, 5), tagged(4, 0)}));
    for (int call = 0; call < 3; ++call) {
        waits = 0;
        ASSERT_EQ(show.show(0, 0, false), 0);
        EXPECT_EQ(shown_tag(), 4);
        EXPECT_EQ(waits, 12) << "call " << call;
    }
}

TEST_F(IconShowTest, NothingDrawnFromAMissingEmptyForeignOrFramesOnlyFile) {
    EXPECT_EQ(show.show(0, 0, false), -1);
    dir.write(store::kIconFile, "");
    EXPECT_EQ(show.show(0, 0, false), -1);
    // A partial record is not a record.
    dir.write(store::kIconFile, file_of({tagged(1)}).substr(0, 600));
    EXPECT_EQ(show.show(0, 0, false), -1);
    EXPECT_FALSE(screen.picture());

    // Another version's record is passed over undrawn; the shown icon stays.
    std::string foreign = file_of({tagged(5)});
    foreign[11] = '0';
    dir.write(store::kIconFile, file_of({tagged(1)}) + foreign);
    ASSERT_EQ(show.show(0, 0, false), 0);
    EXPECT_EQ(show.show(3, 3, false), -1);
    EXPECT_EQ(shown_tag(), 1);
    EXPECT_EQ(show.next_record(), 2u);

    // Frames without a last frame end the call instead of cycling for ever.
    dir.write(store::kIconFile, file_of({tagged(1, 2), tagged(2, 3)}));
    waits = 0;
    EXPECT_EQ(show.show(0, 0, false), -1);
    EXPECT_LE(waits, 2 * (1 + 2));
}

}  // namespace
}  // namespace zabu::icons
