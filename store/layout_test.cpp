// The three files against bytes written by hand, and every truncation.
#include <gtest/gtest.h>

#include <cstring>

#include "common/text.h"
#include "platform/text_codec.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using testing::StoreFixture;

void put(std::vector<std::uint8_t>& b, std::size_t off, std::string_view text) {
    std::memcpy(b.data() + off, text.data(), text.size());
}
void put16(std::vector<std::uint8_t>& b, std::size_t off, unsigned v) {
    b[off] = v & 0xFF;
    b[off + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = (v >> (8 * i)) & 0xFF;
}

// A record as another installation wrote it; unused bytes hold noise that must survive.
std::vector<std::uint8_t> record_bytes() {
    std::vector<std::uint8_t> b(512, 0);
    put16(b, 0, 7);
    put16(b, 2, 0xBEEF);
    put16(b, 4, 1234);
    put16(b, 6, 4321);
    put(b, 8, "QQ0AAA");
    b[15] = 'P';
    put(b, 16, "JA6XXX");
    b[23] = 0xC5;
    put(b, 24, "JA1KBB");
    put(b, 32, "#TOKYO.JPN.AS");
    put32(b, 64, 0x33CF5E80);
    put32(b, 68, 0x33CF5E00);
    put(b, 72, "JR1BBS");
    put(b, 80, "\x95\x5C subject");  // a trail byte 0x5C inside
    put16(b, 162, 0x8001);
    put(b, 164, "QQ0AAA01.234");
    put(b, 178, "0106/1313");
    put32(b, 188, 0xFFFFFFF0);
    put(b, 192, "JA1KBB");
    b[199] = kSlotReceivedFrom;
    put(b, 192 + 8 * 34, "LAST");
    b[199 + 8 * 34] = kSlotToForward | kSlotPlus;
    b[472] = 0x11;
    b[511] = 0x22;
    return b;
}

TEST(Layout, IndexRecordFieldsAtTheirOffsets) {
    auto bytes = record_bytes();
    IndexRecord r;
    decode(std::span<const std::uint8_t, 512>(bytes.data(), 512), r);
    EXPECT_EQ(r.record_number, 7);
    EXPECT_EQ(r.reserved_word, 0xBEEF);
    EXPECT_EQ(r.message_number, 1234);
    EXPECT_EQ(r.size, 4321);
    EXPECT_EQ(field_get(r.to), "QQ0AAA");
    EXPECT_EQ(r.type, 'P');
    EXPECT_EQ(field_get(r.from), "JA6XXX");
    EXPECT_EQ(r.status, 0xC5);
    EXPECT_EQ(field_get(r.to_bbs), "JA1KBB");
    EXPECT_EQ(field_get(r.route), "#TOKYO.JPN.AS");
    EXPECT_EQ(r.receive_date, 0x33CF5E80u);
    EXPECT_EQ(r.post_date, 0x33CF5E00u);
    EXPECT_EQ(field_get(r.from_bbs), "JR1BBS");
    EXPECT_EQ(field_get(r.subject), "\x95\x5C subject");
    EXPECT_EQ(r.origin_number, 0x8001);
    EXPECT_EQ(field_get(r.bid), "QQ0AAA01.234");
    EXPECT_EQ(field_get(r.date_text), "0106/1313");
    EXPECT_EQ(r.forward_after, 0xFFFFFFF0u);
    EXPECT_EQ(field_get(r.slots[0].station), "JA1KBB");
    EXPECT_EQ(r.slots[0].state, kSlotReceivedFrom);
    EXPECT_EQ(field_get(r.slots[34].station), "LAST");
    EXPECT_EQ(r.slots[34].state, kSlotToForward | kSlotPlus);
    std::vector<std::uint8_t> again(512);
    encode(r, std::span<std::uint8_t, 512>(again.data(), 512));
    EXPECT_EQ(again, bytes);
}

// The body's set sits in the first two reserved bytes; a record with noise
// there (or zeros, as every store so far) reads as Shift-JIS and keeps it.
TEST(Layout, BodyCharsetInTheReservedArea) {
    auto bytes = record_bytes();
    IndexRecord r;
    decode(std::span<const std::uint8_t, 512>(bytes.data(), 512), r);
    EXPECT_EQ(record_charset(r), Charset::kSjis);
    // clang-format off
    struct { std::uint8_t b472, b473; Charset set; } cases[] = {
        {0, 0, Charset::kSjis}, {'C', '8', Charset::kUtf8}, {'C', 'L', Charset::kLatin1},
        {'C', 'X', Charset::kSjis}, {'X', '8', Charset::kSjis}, {0x11, 0, Charset::kSjis},
    };
    // clang-format on
    for (const auto& c : cases) {
        bytes[472] = c.b472;
        bytes[473] = c.b473;
        decode(std::span<const std::uint8_t, 512>(bytes.data(), 512), r);
        EXPECT_EQ(record_charset(r), c.set) << int{c.b472} << " " << int{c.b473};
    }
    for (Charset set : {Charset::kUtf8, Charset::kLatin1, Charset::kSjis}) {
        record_charset_set(r, set);
        std::vector<std::uint8_t> out(512);
        encode(r, std::span<std::uint8_t, 512>(out.data(), 512));
        EXPECT_EQ(out[472], set == Charset::kSjis ? 0 : 'C');
        EXPECT_EQ(out[473], set == Charset::kUtf8 ? '8' : set == Charset::kLatin1 ? 'L' : 0);
        EXPECT_EQ(out[474], bytes[474]);
        EXPECT_EQ(out[511], 0x22);
    }
}

TEST(Layout, IndexHeaderCountAtOffsetTwo) {
    std::vector<std::uint8_t> b(512, 0);
    put16(b, 2, 0xABCD);
    b[100] = 9;
    IndexHeader h;
    decode(std::span<const std::uint8_t, 512>(b.data(), 512), h);
    EXPECT_EQ(h.count, 0xABCD);
    std::vector<std::uint8_t> again(512);
    encode(h, std::span<std::uint8_t, 512>(again.data(), 512));
    EXPECT_EQ(again, b);
}

std::vector<std::uint8_t> env_bytes() {
    std::vector<std::uint8_t> b(995, 0);
    put(b, 0, "ZABUENV_9");
    b[12] = 0x77;  // reserved, kept
    put16(b, 16, 0x1234);
    put32(b, 18, 0x89ABCDEF);
    put32(b, 22, 1000001);
    put16(b, 26, 2);
    put16(b, 28, 3);
    put16(b, 30, 4);
    put32(b, 32, 1000002);
    put16(b, 36, 5);
    put16(b, 38, 6);
    put16(b, 40, 7);
    put16(b, 42, 8);
    put16(b, 44, 9);
    put16(b, 46, 10);
    put16(b, 48, 10235);
    put16(b, 50, 11);
    put32(b, 52, 1000003);
    put32(b, 56, 1000004);
    put32(b, 60, 1000005);
    put16(b, 64, 0x0002);            // record 1
    put16(b, 64 + 2 * 379, 0x8000);  // record 6079
    put32(b, 824, 1000006);
    put32(b, 828, 1000007);
    put16(b, 832, 12);
    put32(b, 834, 1000008);
    put16(b, 838, 1);
    put16(b, 840, 13);
    put(b, 842, "info text");
    put16(b, 923, 14);
    put32(b, 925, 1000009);
    put32(b, 929, 1000010);
    put16(b, 933, 15);
    put16(b, 935, 16);
    put16(b, 935 + 2 * 23, 17);
    put16(b, 983, 9);
    put(b, 985, "PUBLIC");
    return b;
}

TEST(Layout, EnvBlockFieldsAtTheirOffsets) {
    auto bytes = env_bytes();
    EnvBlock e;
    decode(std::span<const std::uint8_t, 995>(bytes.data(), 995), e);
    EXPECT_EQ(field_get(e.environment_id), "ZABUENV_9");
    EXPECT_EQ(e.next_message_number, 0x1234);
    EXPECT_EQ(e.homebbs_last_number, 0x89ABCDEFu);
    EXPECT_EQ(e.homebbs_last_access, 1000001u);
    EXPECT_EQ(e.homebbs_access, 2);
    EXPECT_EQ(e.download_message, 3);
    EXPECT_EQ(e.download_list, 4);
    EXPECT_EQ(e.first_startup, 1000002u);
    EXPECT_EQ(e.extern_access, 5);
    EXPECT_EQ(e.make_datadisk, 6);
    EXPECT_EQ(e.startup_times, 7);
    EXPECT_EQ(e.fwd_message, 8);
    EXPECT_EQ(e.store_count, 9);
    EXPECT_EQ(e.manual_select, 10);
    EXPECT_EQ(e.revision, 10235);
    EXPECT_EQ(e.versionup_times, 11);
    EXPECT_EQ(e.download_size, 1000003u);
    EXPECT_EQ(e.download_time, 1000004u);
    EXPECT_EQ(e.creation_time, 1000005u);
    EXPECT_EQ(e.active_marks[0], 0x0002);
    EXPECT_EQ(e.active_marks[379], 0x8000);
    EXPECT_EQ(e.last_write_bulletin, 1000006u);
    EXPECT_EQ(e.last_delete_zabu_idx, 1000007u);
    EXPECT_EQ(e.write_mail, 12);
    EXPECT_EQ(e.information_time, 1000008u);
    EXPECT_EQ(e.heapfree, 1);
    EXPECT_EQ(e.clock_switch, 13);
    EXPECT_EQ(field_get(e.information), "info text");
    EXPECT_EQ(e.forced_access_count, 14);
    EXPECT_EQ(e.start_time, 1000009u);
    EXPECT_EQ(e.total_running_time, 1000010u);
    EXPECT_EQ(e.station_message_serial, 15);
    EXPECT_EQ(e.hourly_downloads[0], 16);
    EXPECT_EQ(e.hourly_downloads[23], 17);
    EXPECT_EQ(e.format_version, 9);
    EXPECT_EQ(field_get(e.default_addressee), "PUBLIC");
    std::vector<std::uint8_t> again(995);
    encode(e, std::span<std::uint8_t, 995>(again.data(), 995));
    EXPECT_EQ(again, bytes);
}

TEST(Layout, EnvFileReadsAHandMadeFileAndMarksItsRecords) {
    StoreFixture f;
    auto bytes = env_bytes();
    f.dir.write("ZABU.ENV", std::string(bytes.begin(), bytes.end()));
    f.open();
    EXPECT_EQ(f.env->block().next_message_number, 0x1234);
    EXPECT_TRUE(f.env->active_get(1));
    EXPECT_FALSE(f.env->active_get(2));
    EXPECT_TRUE(f.env->active_get(6079));
    EXPECT_EQ(f.env->active_count(3), 1u);
}

TEST(Layout, BidLineIsTimeBlankBidCrLf) {
    StoreFixture f;
    f.open();
    f.bid->bid_record("BID123");
    f.clock.advance_s(5);
    f.bid->bid_record("QQ0AAA00.005");
    EXPECT_EQ(f.dir.read("ZABU.BID"), "852508800 BID123\r\n852508805 QQ0AAA00.005\r\n");
}

// Every length of a two-record index: below one block the header read fails
// (fatal 43); a cut record reads as bad with the notice, the whole ones read.
TEST(Layout, IndexEveryTruncationLength) {
    StoreFixture f;
    f.open();
    f.add('B', "ALL");
    f.add('P', "QQ0AAA");
    f.index->index_close();
    const std::string full = f.dir.read("ZABU.IDX");
    ASSERT_EQ(full.size(), 3u * 512);
    for (std::size_t len = 0; len <= full.size(); ++len) {
        SCOPED_TRACE(len);
        f.dir.write("ZABU.IDX", full.substr(0, len));
        f.sink.notices.clear();
        Index index(f.cfg, f.clock, f.files, *f.env, *f.bid, f.no_probe);
        if (len < 512) {
            EXPECT_EQ(43, [&] {
                try {
                    index.index_open();
                } catch (const frame::FatalExit& e) {
                    return e.code;
                }
                return 0;
            }());
            continue;
        }
        index.index_open();
        IndexRecord r;
        unsigned whole = static_cast<unsigned>(len / 512 - 1);
        for (unsigned n = 1; n <= 2; ++n) EXPECT_EQ(index.record_read(n, r), n <= whole ? 0 : -1);
        EXPECT_EQ(f.sink.notices.empty(), whole == 2);
        EXPECT_EQ(index.record_find(2), whole == 2 ? 0 : -1);
        index.index_close();
    }
}

// A header that claims more than the file holds, or an absurd count: the
// program works with the whole records present, and says so once at open.
TEST(Layout, IndexCountAboveTheRecordsPresent) {
    struct Case {
        unsigned count;
        std::size_t tail;  // bytes of a record cut short after the whole ones
    } cases[] = {{5, 0}, {65533, 0}, {65535, 0}, {3, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        StoreFixture f;
        f.open();
        f.add();
        f.add();
        f.index->index_close();
        std::string bytes = f.dir.read("ZABU.IDX");
        bytes[2] = static_cast<char>(c.count & 0xFF);
        bytes[3] = static_cast<char>(c.count >> 8);
        f.dir.write("ZABU.IDX", bytes + std::string(c.tail, 'x'));
        f.open();
        EXPECT_EQ(f.index->count(), 2u);
        std::string text = string_printf(
            "ZABU.IDXのレコード数(%u)がファイルにある2件を超えています。2件として扱います",
            c.count);
        ASSERT_EQ(f.sink.notices.size(), 1u);
        EXPECT_EQ(f.sink.notices[0].text, platform::utf8_to_sjis(text));
        EXPECT_TRUE(f.sink.logged("ERR", text.c_str()));
        EXPECT_EQ(f.index->record_find(2), 0);
        EXPECT_EQ(f.index->record_find(3), -1);
        EXPECT_EQ(f.index->record_read(3), -1);
        // The next message lands after the records present and is counted.
        EXPECT_EQ(f.add(), 3u);
        EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1, 2, 3}));
        EXPECT_EQ(std::filesystem::file_size(f.index->path()), 4u * 512);
        f.sink.notices.clear();
        f.open();
        EXPECT_EQ(f.index->count(), 3u);
        EXPECT_TRUE(f.sink.notices.empty());
    }
}

// Every length of ZABU.ENV but the right one, and one byte more: fatal 45,
// and the file is left for the operator as it was.
TEST(Layout, EnvEveryTruncationLengthIsFatal45AndKept) {
    StoreFixture f;
    auto good = env_bytes();
    std::string full(good.begin(), good.end());
    for (std::size_t len = 0; len <= full.size() + 1; ++len) {
        if (len == full.size()) continue;
        SCOPED_TRACE(len);
        std::string bytes = len <= full.size() ? full.substr(0, len) : full + "x";
        f.dir.write("ZABU.ENV", bytes);
        EnvFile env(f.cfg, f.clock, f.files, f.no_probe);
        try {
            env.env_open();
            ADD_FAILURE() << "opened";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, 45);
        }
        EXPECT_EQ(f.dir.read("ZABU.ENV"), bytes);
    }
}

TEST(Layout, GarbageBidFileIsReadAndAgedWithoutHarm) {
    StoreFixture f;
    f.open();
    const char kGarbage[] = "\x00\xFF 12 \x81\r\n\r\n852508800 OK1 extra\n\x95\x5C\x00 X";
    std::string garbage(kGarbage, sizeof kGarbage - 1);
    garbage += std::string(5000, 'z') + " Y\n852508800 OK2";  // long line, no final newline
    f.dir.write("ZABU.BID", garbage);
    EXPECT_EQ(f.bid->bid_known("OK1"), 0);
    EXPECT_EQ(f.bid->bid_known("OK2"), 1);
    f.bid->bid_record("NEW");
    EXPECT_EQ(f.bid->bid_known("OK2"), 1);
    EXPECT_EQ(f.bid->bid_known("NEW"), 1);
    f.bid->bid_age();
    EXPECT_EQ(f.dir.read("ZABU.BID"), "852508800 OK1 extra\r\n852508800 OK2\r\n852508800 NEW\r\n");
}

}  // namespace
}  // namespace zabu::store
