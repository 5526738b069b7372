// ZABU.BID: recording, lookup, ageing at the limit and the own BID form.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using testing::StoreFixture;

TEST(Bid, RecordAndLookup) {
    StoreFixture f;
    f.open();
    EXPECT_EQ(f.bid->bid_known("X"), 0);  // no file yet
    f.bid->bid_record("");
    EXPECT_FALSE(f.dir.exists("ZABU.BID"));
    f.bid->bid_record("bid123");
    f.dir.write("ZABU.BID", f.dir.read("ZABU.BID") + "852508800 THREE words\r\n\tTABBED\t \r\n");
    EXPECT_EQ(f.bid->bid_known("BID123"), 1);  // case folded
    EXPECT_EQ(f.bid->bid_known("BID12"), 0);
    EXPECT_EQ(f.bid->bid_known("THREE"), 0);
    EXPECT_EQ(f.bid->bid_known("words"), 0);   // a third word never counts
    EXPECT_EQ(f.bid->bid_known("TABBED"), 0);  // one word only
    EXPECT_EQ(f.bid->bid_known(""), 0);
}

TEST(Bid, AgeingKeepsExactlyTheLimit) {
    StoreFixture f;
    f.cfg.old_day_bid = 3 * 86400;
    f.open();
    f.bid->bid_record("OLDEST");
    f.clock.advance_s(1);
    f.bid->bid_record("LIMIT");
    f.dir.write("ZABU.BID", f.dir.read("ZABU.BID") + "952508800 FUTURE\r\nNONUMBER X\r\n");
    f.clock.advance_s(3 * 86400);  // LIMIT is now exactly 3 days old, OLDEST 1 s more
    f.bid->bid_age();
    EXPECT_EQ(f.dir.read("ZABU.BID"), "852508801 LIMIT\r\n");
    EXPECT_FALSE(f.dir.exists("ZABU.BID.tmp"));
    f.clock.advance_s(1);
    f.bid->bid_age();
    EXPECT_EQ(f.dir.read("ZABU.BID"), "");
}

TEST(Bid, AgeingWithoutFileDoesNothing) {
    StoreFixture f;
    f.open();
    f.bid->bid_age();
    EXPECT_FALSE(f.dir.exists("ZABU.BID"));
}

TEST(Bid, LookupAndAgeingShowTheirWindows) {
    StoreFixture f;
    f.open();
    auto& w = f.busy;
    EXPECT_EQ(&f.bid->window(), &w);
    EXPECT_EQ(f.bid->bid_known("A"), 0);
    EXPECT_EQ(w.seen, "");  // no file: nothing searched
    f.bid->bid_age();
    EXPECT_EQ(w.seen, "[" + sj("ZABU.BID更新中") + "]");
    f.bid->bid_record("A");
    w.seen.clear();
    EXPECT_EQ(f.bid->bid_known("A"), 1);
    EXPECT_EQ(f.bid->bid_known("B"), 0);  // answered from memory: no second search
    EXPECT_EQ(w.seen, "[" + sj("BID検索中") + "]");
}

// The table in memory must answer as the file does whoever changed it: the
// program's own records, lines appended from outside, a line still without
// its end, ageing (a replaced file), and a deleted file.
TEST(Bid, TableFollowsTheFile) {
    StoreFixture f;
    f.cfg.old_day_bid = 86400;
    f.open();
    f.bid->bid_record("OLD1");
    EXPECT_EQ(f.bid->bid_known("OLD1"), 1);
    f.clock.advance_s(2 * 86400);
    f.bid->bid_record("NEW1");
    EXPECT_EQ(f.bid->bid_known("new1"), 1);
    f.dir.write("ZABU.BID", f.dir.read("ZABU.BID") + "852508800 OUTSIDE\r\n852508800 HALF");
    EXPECT_EQ(f.bid->bid_known("OUTSIDE"), 1);
    EXPECT_EQ(f.bid->bid_known("HALF"), 1);  // no line end yet
    f.bid->bid_record("AFTER");              // completes HALF's line first
    EXPECT_EQ(f.bid->bid_known("HALF"), 1);
    EXPECT_EQ(f.bid->bid_known("AFTER"), 1);
    EXPECT_EQ(f.bid->known_count(), 5u);
    f.bid->bid_age();  // OLD1, OUTSIDE and HALF are old
    EXPECT_EQ(f.bid->bid_known("OLD1"), 0);
    EXPECT_EQ(f.bid->bid_known("OUTSIDE"), 0);
    EXPECT_EQ(f.bid->bid_known("NEW1"), 1);
    EXPECT_EQ(f.bid->known_count(), 2u);
    std::filesystem::remove(f.bid->path());
    EXPECT_EQ(f.bid->bid_known("NEW1"), 0);
}

TEST(Bid, OwnForm) {
    EXPECT_EQ(bid_make("QQ0AAA", 1234), "QQ0AAA01.234");
    EXPECT_EQ(bid_make("QQ0AAA", 5), "QQ0AAA00.005");
    EXPECT_EQ(bid_make("W0RLI", 65535), "W0RLI65.535");
    struct Case {
        const char* text;
        int own;
    };
    // clang-format off
    const Case cases[] = {
        {"QQ0AAA01.234", 1}, {"QQ0AAA00.005", 1}, {"XXXXXX00.001", 1},  // callsign not compared
        {"QQ0AAA00.000", 0},                                            // number 0
        {"W0RLI65.535", 0}, {"QQ0AAA01.2345", 0}, {"QQ0AAA01-234", 0}, {"", 0},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(bid_is_own(c.text), c.own) << c.text;
    StoreFixture f;
    EXPECT_EQ(BidFile(f.cfg, f.clock, f.files, f.busy, f.no_probe).bid_make(7), "QQ0AAA00.007");
}

}  // namespace
}  // namespace zabu::store
