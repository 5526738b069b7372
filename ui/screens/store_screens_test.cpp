#include "ui/screens/store_screens.h"

#include <gtest/gtest.h>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "store/index.h"
#include "ui/screens/list_screen.h"
#include "ui/screens/screens_fixture.h"

namespace zabu::screens {
namespace {

namespace k = platform;
using store::field_get;
using testing::StationFixture;

struct Store : StationFixture {
    // Five bulletins; the third killed.
    void five_with_a_killed_one() {
        for (int i = 0; i < 5; ++i) add('B', "ALL", "QQ1XYZ", ("s" + std::to_string(i)).c_str());
        store::IndexRecord r = record(3);
        r.status |= store::kStatusKilled;
        st.index.record_write(3, r);
    }
    std::vector<unsigned> numbers() {
        std::vector<unsigned> out;
        for (unsigned n = 1; n <= st.index.count(); ++n) out.push_back(record(n).message_number);
        return out;
    }
};
struct StoreScreensTest : ::testing::Test, Store {};

TEST_F(StoreScreensTest, TheDialogsChoicesReachTheReorganisation) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<unsigned> after;
        const char* notice;  // UTF-8, or empty
    } cases[] = {
        // A plain CR: every switch OFF, only the killed message goes.
        {"plain", {k::kKeyCr}, {1, 2, 4, 5}, ""},
        {"cancelled", {k::kKeyEsc}, {1, 2, 3, 4, 5}, "中止します"},
        // Renumber (the fourth switch) from 100.
        {"renumber",
         {k::kKeyDown, k::kKeyDown, k::kKeyDown, k::kKeySpace, k::kKeyCr, '1', '0', '0', k::kKeyCr},
         {100, 101, 102, 103},
         ""},
    };
    for (const Case& c : cases) {
        Store t;
        t.five_with_a_killed_one();
        for (int key : c.keys) t.key(key);
        reorganise_run(t.st);
        EXPECT_EQ(t.numbers(), c.after) << c.name;
        if (*c.notice) {
            EXPECT_TRUE(t.sink.noticed(c.notice)) << c.name;
        } else {
            EXPECT_TRUE(t.sink.logged("SYS", "整理前:5  整理後:4 削除:1 期限切削除:0")) << c.name;
        }
        EXPECT_EQ(t.st.toolkit.top_window(), -1) << c.name;  // every window closed
    }
}

TEST_F(StoreScreensTest, QuickDeletesExpiredMessagesOnlyWhenSwitchedOn) {
    st.config.old_day_bull = 7 * 86400;
    add('B', "ALL", "QQ1XYZ", "old");
    clock.advance_s(8 * 86400);
    add('B', "ALL", "QQ1XYZ", "new");
    key(k::kKeyCr);
    reorganise_run(st);
    EXPECT_EQ(st.index.count(), 2u);
    key(k::kKeySpace);
    key(k::kKeyCr);
    reorganise_run(st);
    ASSERT_EQ(st.index.count(), 1u);
    EXPECT_EQ(field_get(record(1).subject), "new");
}

TEST_F(StoreScreensTest, ProgressWindowShowsEachRecordInItsColourAndTheLog) {
    add('B', "ALL", "QQ1XYZ", "first line");
    ReorgProgress w(st);
    ASSERT_TRUE(w.open(sj("メッセージファイル整理中")));
    w.line(kRed, record(1));
    std::string shown = screen.dump();
    EXPECT_NE(shown.find("メッセージファイル整理中"), std::string::npos) << shown;
    std::size_t at = shown.find("first line");
    ASSERT_NE(at, std::string::npos) << shown;
    int row = static_cast<int>(std::count(shown.begin(), shown.begin() + at, '\n'));
    EXPECT_EQ(screen.attr_at(5, row) & ~kReverse, kRed);
    // No terminal here: the lines go to the log as well.
    EXPECT_TRUE(sink.logged("COM", "first line"));
    w.close();
    EXPECT_EQ(st.toolkit.top_window(), -1);
}

TEST_F(StoreScreensTest, FreeSpaceStandsAtColumn70OfTheTopRow) {
    free_space_show(st);
    std::string top = screen.dump().substr(0, screen.dump().find('\n'));
    ASSERT_GE(top.size(), 76u);
    EXPECT_EQ(top.substr(75, 1), "B") << top;  // "%5.5sB" from column 70
}

TEST_F(StoreScreensTest, InformationMessageGetsTheExpandedHeaderAndSignature) {
    st.config.post_msg = 1;
    st.config.mail_header = {"X-Station: $O"};
    st.config.mail_signature = {"73 de $O"};
    MessageList list(no_mail);
    list.list_run(st);  // no keys: it writes the message, then back to automatic mode
    ASSERT_EQ(st.index.count(), 1u);
    store::IndexRecord r = record(1);
    EXPECT_EQ(field_get(r.subject), "ZABU Information");
    std::string body = read(st.index.body_path(r.message_number));
    EXPECT_EQ(body.rfind("X-Station: QQ0AAA\r\n", 0), 0u) << body;
    EXPECT_NE(body.find("73 de QQ0AAA\r\n"), std::string::npos) << body;
    EXPECT_EQ(body.find("$O"), std::string::npos) << body;
}

}  // namespace
}  // namespace zabu::screens
