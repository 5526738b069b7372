#include "homebbs/headers.h"

#include <gtest/gtest.h>

#include "common/time_text.h"
#include "common/wildcard.h"
#include "config/reader.h"
#include "frame/testing/test_support.h"
#include "homebbs/bbs_table.h"
#include "homebbs/budget.h"
#include "homebbs/testing/japan_time.h"
#include "link/port.h"
#include "store/text_field.h"

namespace zabu::homebbs {
namespace {

using store::field_get;

// Seconds since 1970 of a Japan-time date.
std::uint32_t jst(int y, int mo, int d, int h, int mi) {
    return static_cast<std::uint32_t>(local_time_seconds(y, mo, d, h, mi));
}

constexpr std::uint32_t kNow = 1800000000;

TEST(Headers, ValueBetweenAnglesOrAfterTheColon) {
    EXPECT_EQ(header_value("Bulletin-ID: <QQ1ABC01.001>"), "QQ1ABC01.001");
    EXPECT_EQ(header_value("Bulletin-ID: \t101_QQ2BBS"), "101_QQ2BBS");
    EXPECT_EQ(header_value("From: QQ1ABC@QQ2BBS (Taro)"), "QQ1ABC@QQ2BBS ");
    EXPECT_EQ(header_value("X: a<b"), "a");
    EXPECT_EQ(header_value("no colon"), "");
}

TEST(Headers, AddressAndIdentityLines) {
    config::Config cfg;
    store::IndexRecord r;
    parse_message_id(r, "Message-ID: <4711@qq2bbs>");
    EXPECT_EQ(r.origin_number, 4711);
    EXPECT_EQ(field_get(r.from_bbs), "QQ2BBS");

    parse_from(r, "From: qq1abc@qq3bbs.jpn", cfg);
    EXPECT_EQ(field_get(r.from), "QQ1ABC");
    EXPECT_EQ(field_get(r.from_bbs), "QQ3BBS");

    parse_to(r, "To: qq0aaa@qq2bbs.#12.jnet1.jpn.as", cfg);
    EXPECT_EQ(field_get(r.to), "QQ0AAA");
    EXPECT_EQ(field_get(r.to_bbs), "QQ2BBS");
    EXPECT_EQ(field_get(r.route), "#12.JNET1.JPN.AS");
    store::IndexRecord plain;
    store::field_set(plain.to_bbs, "JPN");
    parse_to(plain, "To: ALL", cfg);
    EXPECT_EQ(field_get(plain.to), "ALL");
    EXPECT_EQ(field_get(plain.to_bbs), "JPN");  // kept from the list line

    parse_subject(r, "Subject: \x8C\x8F\x96\xBC and more");
    EXPECT_EQ(field_get(r.subject), "\x8C\x8F\x96\xBC and more");
    parse_subject(r, "Subject: " + std::string(79, 'a') + "\x8C\x8F");
    EXPECT_EQ(field_get(r.subject), std::string(79, 'a'));  // never half a character

    parse_bulletin_id(r, "Bulletin-ID: <QQ1ABC01.001>");
    EXPECT_EQ(field_get(r.bid), "QQ1ABC01.001");
}

// FBB 7 pads its header names with blanks up to the colon.
TEST(Headers, NamesPaddedUpToTheColon) {
    config::Config cfg;
    const BbsRow& row = bbs_row(kBbsFbb7);
    store::IndexRecord r;
    const char* block[] = {
        "From        : QQ1ABC",           "To          : ALL@JPN     ", "Type/Status : B$",
        "Date/Time   : 22-Dec-26 01:43",  "BID (MID)   : QQ1ABC01.001", "Message #   : 101",
        "Subject     : Test bulletin one"};
    unsigned seen = 0;
    for (const char* line : block) {
        if (wildcard_match(line, row.patterns[kHeaderId]) == 0) {
            parse_message_id(r, line);
            seen |= 1;
        } else if (wildcard_match(line, row.patterns[kHeaderDate]) == 0) {
            parse_date(r, line, kNow);
            seen |= 4;
        } else if (wildcard_match(line, row.patterns[kHeaderFrom]) == 0) {
            parse_from(r, line, cfg);
            seen |= 2;
        } else if (wildcard_match(line, row.patterns[kHeaderSubject]) == 0) {
            parse_subject(r, line);
            seen |= 8;
        } else if (wildcard_match(line, row.patterns[kHeaderTo]) == 0) {
            parse_to(r, line, cfg);
            seen |= 16;
        } else if (wildcard_match(line, row.bid_pattern) == 0) {
            parse_bulletin_id(r, line);
            seen |= 32;
        }
    }
    EXPECT_EQ(seen, 63u);
    EXPECT_EQ(r.origin_number, 101);
    EXPECT_EQ(field_get(r.from), "QQ1ABC");
    EXPECT_EQ(field_get(r.to), "ALL");
    EXPECT_EQ(field_get(r.to_bbs), "JPN");
    EXPECT_EQ(field_get(r.route), "");
    EXPECT_EQ(r.post_date, jst(2026, 12, 22, 1, 43));
    EXPECT_EQ(field_get(r.bid), "QQ1ABC01.001");
    EXPECT_EQ(field_get(r.subject), "Test bulletin one");

    // The unpadded forms read as before.
    store::IndexRecord u;
    parse_subject(u, "Subject:  two blanks");
    EXPECT_EQ(field_get(u.subject), " two blanks");
    parse_subject(u, "Subject :tight");
    EXPECT_EQ(field_get(u.subject), "tight");
    parse_message_id(u, "Message-ID <77@QQ3BBS>");
    EXPECT_EQ(u.origin_number, 77);
    EXPECT_EQ(field_get(u.from_bbs), "QQ3BBS");
}

TEST(Headers, DateFieldWithTheUtcRule) {
    testing::RecordingSink sink;
    struct {
        const char* line;
        std::uint32_t want;
    } cases[] = {
        {"Date: 06 Jan 97 12:34 UTC", jst(1997, 1, 6, 21, 34)},
        {"Date: 6-Jan-05 01:02:03 GMT", jst(2005, 1, 6, 10, 2)},
        {"Date: 22-Dec-26 10:43", jst(2026, 12, 22, 10, 43)},
        {"Date: 22 Dec 26 10:43 jst", jst(2026, 12, 22, 10, 43)},
        {"Date: 01 Feb 89 00:00", jst(2089, 2, 1, 0, 0)},
        {"Date: 01 Feb 2026 08:00 UTC", jst(2026, 2, 1, 17, 0)},
    };
    for (const auto& c : cases) {
        store::IndexRecord r;
        parse_date(r, c.line, kNow);
        EXPECT_EQ(r.post_date, c.want) << c.line;
    }
    EXPECT_TRUE(sink.notices.empty());

    store::IndexRecord r;
    parse_date(r, "Date: 06 jan 97 12:34", kNow);  // month names are case-exact
    EXPECT_EQ(r.post_date, jst(1998, 1, 6, 12, 34));
    EXPECT_TRUE(sink.noticed("の月に怪しい点があります"));
    EXPECT_TRUE(sink.logged("ERR", "BBSのDate:フィールドが不正"));
    parse_date(r, "Date:", kNow);
    EXPECT_EQ(r.post_date, kNow);
    EXPECT_TRUE(sink.logged("ERR", "timeformat error [Date:]"));
    EXPECT_TRUE(sink.noticed("Illegal route header time format"));
}

TEST(Headers, RouteLines) {
    config::Config cfg;
    testing::RecordingSink sink;
    store::IndexRecord r;
    parse_route(r, "R:970106/1234Z @:QQ2BBS.#12.JNET1.JPN.AS #:4711", cfg, kNow);
    EXPECT_EQ(r.post_date, jst(1997, 1, 6, 21, 34));
    EXPECT_EQ(field_get(r.from_bbs), "QQ2BBS");
    EXPECT_EQ(r.origin_number, 4711);
    parse_route(r, "R:970106/1234z", cfg, kNow);
    EXPECT_EQ(r.post_date, jst(1997, 1, 6, 21, 34));
    parse_route(r, "R:970106/1234", cfg, kNow);
    EXPECT_EQ(r.post_date, jst(1997, 1, 6, 12, 34));
    // W0RLI form number@BBS; the last route line wins.
    parse_route(r, "R:261222/0143Z 101@QQ5BBS.#12.JNET1.JPN.AS [Tokyo]", cfg, kNow);
    EXPECT_EQ(r.origin_number, 101);
    EXPECT_EQ(field_get(r.from_bbs), "QQ5BBS");
    // not a route line: nothing changes
    parse_route(r, "Hello R:970106/1234Z @:XX", cfg, kNow);
    EXPECT_EQ(field_get(r.from_bbs), "QQ5BBS");
    EXPECT_TRUE(sink.logs.empty());
    parse_route(r, "R:97xx06/1234Z", cfg, kNow);
    EXPECT_EQ(r.post_date, kNow);
    ASSERT_FALSE(sink.logs.empty());
    EXPECT_EQ(sink.logs.back().mask, 24u);
}

TEST(DownloadBudget, CeilingByHourAndTheSmallerSetting) {
    config::Config cfg;
    struct {
        int hour;
        std::uint32_t want;
    } unset[] = {{0, 300}, {1, 600}, {5, 600}, {6, 300}, {17, 300}, {18, 60}, {23, 60}};
    for (const auto& c : unset) EXPECT_EQ(download_budget(cfg, c.hour), c.want) << c.hour;

    // As read from the file: hour 18 set to 20 minutes, hour 1 to 5 minutes,
    // hours past the list count as 0.
    cfg.path = "";
    testing::TempDir dir;
    dir.write("ZABU.CFG",
              "[system]\r\n@DOWNLOAD-LIMIT-TIME=10 5 10 10 10 10 10 10 10 10 10 10 "
              "10 10 10 10 10 10 20\r\n");
    cfg.path = dir.file("ZABU.CFG");
    config::general_section_read(cfg, "[system]", true);
    EXPECT_EQ(download_budget(cfg, 18), 60u);
    EXPECT_EQ(download_budget(cfg, 1), 300u);
    EXPECT_EQ(download_budget(cfg, 0), 300u);
    EXPECT_EQ(download_budget(cfg, 19), 0u);

    EXPECT_FALSE(deadline_applies(link::kTncSerial));
    EXPECT_FALSE(deadline_applies(link::kTncSerialFbb));
    EXPECT_TRUE(deadline_applies(link::kTncTnc2));
}

}  // namespace
}  // namespace zabu::homebbs
