// The store check on a store built the way the program builds it, and on
// the same store with one fault planted at a time.
#include "store/store_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/bytes.h"
#include "platform/linux/system.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

namespace fs = std::filesystem;
using testing::StoreFixture;

// Messages 1-4: 2 killed (its body removed), 3 with a BID.
void build(StoreFixture& f) {
    // Needs f.cfg set beforehand, since the store is opened here.
    f.open();
    f.add();
    f.add('B', "ALL", kStatusKilled);
    f.add('P', "QQ1ABC");
    f.add();
    IndexRecord r;
    // A failed ASSERT returns from build alone; the calling test goes on with a half-built store.
    ASSERT_EQ(f.index->record_read(3, r), 0);
    // The same BID goes into record 3 and into ZABU.BID, so the sound store has both a filled BID
    // field and a BID line to check.
    field_set(r.bid, "QQ1ABC01.001");
    f.index->record_write(3, r);
    f.bid->bid_record("QQ1ABC01.001");
    // Record 2 is killed, so its missing body must not be reported.
    fs::remove(f.index->body_path(2));
    // Closed before the check reads the files or a case rewrites them.
    f.index->index_close();
}

std::vector<std::string> check(StoreFixture& f) {
    platform::LinuxFileSystem files;
    // Takes the paths and the fdd layout from the fixture's own configuration, so the check looks
    // where build stored things.
    return store_check(files, store_location(f.cfg));
}

// One string lets a failed comparison print the whole fault list.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
}

TEST(StoreCheck, SoundStoresHaveNoFaults) {
    // Runs once with the bodies directly in the folder and once in hundreds directories.
    for (std::uint16_t fdd : {0, 1}) {
        SCOPED_TRACE(fdd);
        StoreFixture f;
        f.cfg.fdd = fdd;
        build(f);
        EXPECT_EQ(joined(check(f)), "");
    }
}

// Each case changes a freshly built store and names a piece of the expected report. States that a
// kill may leave are in the table too, with an empty report, so the check is also held to staying
// silent on them.
TEST(StoreCheck, EachPlantedFaultIsReported) {
    // A change to the bytes of ZABU.IDX, or to the files beside it.
    using Idx = std::function<void(std::string&)>;
    using Dir = std::function<void(StoreFixture&)>;
    // An empty idx or dir means that step is skipped.
    struct Case {
        const char* name;
        Idx idx;
        Dir dir;
        const char* report;  // "" when the state is one a kill may leave
    };
    // Record 0 is the header, and off counts bytes from the start of the block: u16(b, 3, 0, 9)
    // overwrites the record number of record 3 with 9, low byte first.
    auto u16 = [](std::string& b, unsigned rec, unsigned off, unsigned v) {
        put_u16le(reinterpret_cast<std::uint8_t*>(&b.at(rec * kIndexRecordSize + off)),
                  static_cast<std::uint16_t>(v));
    };
    // Overwrites a field across its full width, so that no zero is left in it. For forward slot 34
    // the offset is 192 + 8 * 34 = 464, with 7 bytes to fill.
    auto fill = [](std::string& b, unsigned rec, unsigned off, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) b.at(rec * kIndexRecordSize + off + i) = 'X';
    };
    // clang-format off
    const Case cases[] = {
        // the count against the file
        {"count past the blocks", [&](std::string& b) { b.resize(4 * kIndexRecordSize); }, {},
         "header counts 4 records, the file holds 3"},
        {"block past the count", [&](std::string& b) { b += std::string(kIndexRecordSize, 'z'); },
         {}, ""},
        {"half block past the count", [&](std::string& b) { b += std::string(100, 'z'); }, {}, ""},
        {"count above the search", [&](std::string& b) { u16(b, 0, 2, 65534); }, {},
         "above 65533"},
        // numbers
        {"record number", [&](std::string& b) { u16(b, 3, 0, 9); }, {},
         "record 3: holds record number 9"},
        {"message number 0", [&](std::string& b) { u16(b, 2, 4, 0); }, {},
         "record 2: message number 0"},
        {"same number twice", [&](std::string& b) { u16(b, 4, 4, 3); }, {},
         "record 4: message number 3 not above 3 of record 3"},
        {"out of order", [&](std::string& b) { u16(b, 1, 4, 7); }, {},
         "record 2: message number 2 not above 7 of record 1"},
        // bodies
        {"live body missing", {}, [](StoreFixture& f) { fs::remove(f.dir.path() / "4"); },
         "record 4: body"},
        {"body longer than its size", {},
         [](StoreFixture& f) { StoreFixture::write_file(f.dir.file("1"), "body 1 and more\r\n"); },
         "record 1: size 8 but body"},
        {"size not measured", [&](std::string& b) { u16(b, 3, 6, 0); }, {}, "record 3: size 0"},
        {"body without a record", {},
         [](StoreFixture& f) { StoreFixture::write_file(f.dir.file("5"), "orphan\r\n"); }, ""},
        // text fields
        {"subject without an end", [&](std::string& b) { fill(b, 1, 80, 82); }, {},
         "record 1: subject has no end"},
        {"To without an end", [&](std::string& b) { fill(b, 4, 8, 7); }, {},
         "record 4: To has no end"},
        {"BID without an end", [&](std::string& b) { fill(b, 3, 164, 14); }, {},
         "record 3: bulletin ID has no end"},
        {"slot without an end", [&](std::string& b) { fill(b, 1, 192 + 8 * 34, 7); }, {},
         "record 1: forward slot 34 has no end"},
        // the files beside the index
        {"plan left", {}, [](StoreFixture& f) { StoreFixture::write_file(f.dir.file("ZABU.REN"), "x"); },
         "a reorganisation was left unfinished"},
        {"index missing", {}, [](StoreFixture& f) { fs::remove(f.dir.path() / "ZABU.IDX"); },
         "cannot be read"},
        {"index shorter than its header", [&](std::string& b) { b.resize(300); }, {},
         "shorter than its header (300 bytes)"},
        {"BID line of three words", {},
         [](StoreFixture& f) { StoreFixture::write_file(f.dir.file("ZABU.BID"), "1 A B\r\n"); },
         "ZABU.BID line 1 is not"},
        {"BID line without a time", {},
         [](StoreFixture& f) { StoreFixture::write_file(f.dir.file("ZABU.BID"), "5\r\nx A\r\n"); },
         "ZABU.BID line 2 is not"},
        {"BID too long", {},
         [](StoreFixture& f) {
             // The BID has 14 characters, one more than fits beside the ending zero.
             StoreFixture::write_file(f.dir.file("ZABU.BID"), "1 ABCDEFGHIJKLMN\r\n");
         },
         "ZABU.BID line 1: BID of 14"},
        {"BID line cut by a kill", {},
         [](StoreFixture& f) {
             StoreFixture::write_file(f.dir.file("ZABU.BID"), "17\r\n1 QQ1\r\n2 QQ1ABC01.001\r\n");
         },
         ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        // Built anew for each case, so no planted fault carries over to the next.
        build(f);
        // The index is read back, edited in memory and written out whole, which lets a case change
        // its length as well as its bytes.
        if (c.idx) {
            std::string b = f.dir.read("ZABU.IDX");
            c.idx(b);
            StoreFixture::write_file(f.dir.file("ZABU.IDX"), b);
        }
        if (c.dir) c.dir(f);
        const std::string got = joined(check(f));
        // An empty report demands no faults at all. Otherwise a match anywhere is enough, because
        // one change can cause several faults: giving record 1 the number 7 breaks the order and
        // also points it at a body that does not exist.
        if (*c.report == 0)
            EXPECT_EQ(got, "");
        else
            EXPECT_NE(got.find(c.report), std::string::npos) << got;
    }
}

}  // namespace
}  // namespace zabu::store
