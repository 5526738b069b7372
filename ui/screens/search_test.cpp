#include "ui/screens/search.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_file_system.h"
#include "ui/screens/pager_fixture.h"

namespace zabu::screens {
namespace {

using testing::ReadingFixture;
namespace k = platform;

store::IndexRecord fields(char type, const char* to, const char* to_bbs, const char* from,
                          const char* from_bbs, const char* subject) {
    store::IndexRecord r;
    r.type = type;
    store::field_set(r.to, to);
    store::field_set(r.to_bbs, to_bbs);
    store::field_set(r.from, from);
    store::field_set(r.from_bbs, from_bbs);
    store::field_set(r.subject, subject);
    return r;
}

TEST(MessageMatches, FieldsAndBody) {
    ReadingFixture rig;
    rig.dir.write("body", "first line\r\nDX from JA1\r\n");
    const std::string body = rig.dir.file("body"), missing = rig.dir.file("missing");
    const auto r = fields('B', "QQ1XYZ", "QQ2BBS", "QQ3ABC", "QQ4BBS", "DX news");
    auto with = [](auto set) {
        SearchCriteria c;
        set(c);
        return c;
    };
    // clang-format off
    struct { const char* what; SearchCriteria c; bool match; const std::string* path; } cases[] = {
        {"defaults", {}, true, &missing},
        {"type", with([](auto& c) { c.type = 'B'; }), true, &body},
        {"other type", with([](auto& c) { c.type = 'P'; }), false, &body},
        {"lower-case To pattern", with([](auto& c) { c.to = "qq1"; }), true, &body},
        {"To pattern anchored", with([](auto& c) { c.to = "XYZ"; }), false, &body},
        {"lower-case To BBS and From", with([](auto& c) { c.to_bbs = "qq2"; c.from = "qq3a"; }), true, &body},
        {"lower-case from-BBS stays lower", with([](auto& c) { c.from_bbs = "qq4"; }), false, &body},
        {"from-BBS", with([](auto& c) { c.from_bbs = "QQ4"; }), true, &body},
        {"subject DX", with([](auto& c) { c.subject = "DX"; }), true, &body},
        {"subject news", with([](auto& c) { c.subject = "news"; }), false, &body},
        {"subject .*news", with([](auto& c) { c.subject = ".*news"; }), true, &body},
        {"body line", with([](auto& c) { c.body = "DX"; }), true, &body},
        {"body line ends at its CR", with([](auto& c) { c.body = ".*JA1$"; }), true, &body},
        {"body not at a line start", with([](auto& c) { c.body = "JA1"; }), false, &body},
        {"body of a missing file", with([](auto& c) { c.body = "DX"; }), false, &missing},
        {"escaped word class keeps its case", with([](auto& c) { c.to = "\\w+xyz"; }), true, &body},
        {"bad pattern", with([](auto& c) { c.subject = "(DX"; }), false, &body},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(message_matches(rig.files, c.c, r, *c.path), c.match) << c.what;
    EXPECT_TRUE(rig.sink.notices.empty());  // field_search reports bad patterns, once
}

// A body read that fails part way is no body: its lost part could have held
// the line, so the test fails rather than judge on what came back.
TEST(MessageMatches, UnreadableBodyFails) {
    platform::FakeFileSystem disk;
    disk.put("/m/1", "DX first line\r\nsecond line of the body\r\n");
    SearchCriteria c;
    c.body = "DX";
    const auto r = fields('B', "QQ1XYZ", "QQ2BBS", "QQ3ABC", "QQ4BBS", "DX news");
    EXPECT_TRUE(message_matches(disk, c, r, "/m/1"));
    for (auto op :
         {platform::FakeFileSystem::Op::kShortRead, platform::FakeFileSystem::Op::kRead}) {
        disk.faults_clear();
        disk.fault_add({op, "/m/1"});
        EXPECT_FALSE(message_matches(disk, c, r, "/m/1"));
    }
}

// A body stored in another set is searched as the Shift-JIS it reads as.
TEST(MessageMatches, BodyInItsOwnSet) {
    ReadingFixture rig;
    rig.dir.write("utf8", "Grüße\r\n晴れ〜\r\n");
    rig.dir.write("latin1", "caf\xE9\r\n");
    auto r = fields('B', "ALL", "EU", "DL1ABC", "DB0ABC", "x");
    SearchCriteria c;
    c.body = sj("晴れ〜");
    EXPECT_FALSE(message_matches(rig.files, c, r, rig.dir.file("utf8")));  // read as Shift-JIS
    store::record_charset_set(r, Charset::kUtf8);
    EXPECT_TRUE(message_matches(rig.files, c, r, rig.dir.file("utf8")));
    c.body = "Grusse";
    EXPECT_TRUE(message_matches(rig.files, c, r, rig.dir.file("utf8")));
    c.body = "cafe";
    store::record_charset_set(r, Charset::kLatin1);
    EXPECT_TRUE(message_matches(rig.files, c, r, rig.dir.file("latin1")));
}

// Five messages; the ones in `active` keep their mark.
struct SearchStore {
    ReadingFixture rig;
    std::vector<unsigned> n;
    explicit SearchStore(std::initializer_list<int> active) {
        const char* subjects[] = {"DX news", "News DX", "DX cluster", "QSL", "DX expedition"};
        for (const char* s : subjects)
            n.push_back(rig.add("body\r\n",
                                [&](store::IndexRecord& r) { store::field_set(r.subject, s); }));
        for (unsigned r : n) rig.st.env.active_set(r, false);
        for (int a : active) rig.st.env.active_set(n[static_cast<std::size_t>(a)], true);
    }
    std::vector<int> active() {
        std::vector<int> out;
        for (std::size_t i = 0; i < n.size(); ++i)
            if (rig.st.env.active_get(n[i])) out.push_back(static_cast<int>(i));
        return out;
    }
    // The form: optionally switch search all, then the subject pattern, CR.
    void subject(const std::string& pattern, bool toggle_all = false) {
        if (toggle_all) rig.keys({k::kKeyRight, k::kKeySpace, k::kKeyLeft});
        rig.keys({k::kKeyDown, k::kKeyDown, k::kKeyDown, k::kKeyBs});
        rig.type(pattern);
        rig.key(k::kKeyCr);
    }
};

TEST(FieldSearch, DefaultsKeepEveryActiveMessage) {
    SearchStore s({0, 2, 3});
    s.rig.key(k::kKeyCr);
    EXPECT_EQ(field_search(s.rig.st), 3);
    EXPECT_EQ(s.active(), (std::vector<int>{0, 2, 3}));
}

TEST(FieldSearch, NarrowsTheActiveSetOrAddsToIt) {
    // clang-format off
    struct { const char* what; std::initializer_list<int> before; const char* pattern; bool toggle;
             std::vector<int> after; } cases[] = {
        {"narrow", {0, 1, 3}, "DX", false, {0}},
        {"narrow, nothing matches", {0, 1, 3}, "Nothing", false, {}},
        {"add", {1, 3}, "DX", true, {0, 1, 2, 3, 4}},
        {"add, nothing matches", {1, 3}, "Nothing", true, {1, 3}},
        {"none active: search all is on", {}, ".*DX", false, {0, 1, 2, 4}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SearchStore s(c.before);
        s.subject(c.pattern, c.toggle);
        EXPECT_EQ(field_search(s.rig.st), static_cast<int>(c.after.size())) << c.what;
        EXPECT_EQ(s.active(), c.after) << c.what;
        // The marks are saved with the environment.
        s.rig.open();
        EXPECT_EQ(s.active(), c.after) << c.what;
    }
}

TEST(FieldSearch, EscInTheFormCancels) {
    SearchStore s({0, 1});
    s.rig.keys({k::kKeyDown, k::kKeyBs, k::kKeyEsc});
    EXPECT_EQ(field_search(s.rig.st), -1);
    EXPECT_TRUE(s.rig.noticed("検索中止"));
    EXPECT_EQ(s.active(), (std::vector<int>{0, 1}));
}

TEST(FieldSearch, HeldEscStopsTheSearchAndKeepsTheMarksSoFar) {
    SearchStore s({0, 1, 2, 3, 4});
    s.subject("QSL");
    s.rig.kb.hold(k::kScanEsc);
    // The highest record is tested first, and loses its mark; then it stops.
    EXPECT_EQ(field_search(s.rig.st), 4);
    EXPECT_EQ(s.active(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(s.rig.noticed("検索中止"));
}

TEST(FieldSearch, ABadPatternIsReportedOnceAndMatchesNothing) {
    SearchStore s({0, 1, 2});
    s.subject("(DX");
    EXPECT_EQ(field_search(s.rig.st), 0);
    int reports = 0;
    for (const auto& n : s.rig.sink.notices)
        if (n.text.find(sj("正規表現パターンエラー")) != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}

// A list of lines with a cursor, as the list screen walks it.
struct Lines : ListCursor {
    std::vector<std::string> lines;
    std::size_t at = 0;
    std::string pattern;
    std::string& search_pattern() override { return pattern; }
    bool step(int direction) override {
        if (direction > 0 ? at + 1 >= lines.size() : at == 0) return false;
        at = direction > 0 ? at + 1 : at - 1;
        return true;
    }
    std::string line_text() override { return lines[at]; }
};

TEST(ListSearch, MovesToTheNextMatchingLineEitherWay) {
    ReadingFixture rig;
    Lines l;
    l.lines = {"  1 QQ1ABC DX", "  2 QQ2ABC", "  3 QQ1XYZ", "  4 XQQ1", "  5 QQ1DEF"};
    rig.type(".*QQ1");
    rig.key(k::kKeyCr);
    list_search(rig.st, l, +1, true);
    EXPECT_EQ(l.at, 2u);
    EXPECT_EQ(l.pattern, ".*QQ1");
    list_search(rig.st, l, +1, false);  // again, without asking
    EXPECT_EQ(l.at, 3u);
    rig.type(".*QQ1A");
    rig.key(k::kKeyCr);
    list_search(rig.st, l, -1, true);
    EXPECT_EQ(l.at, 0u);
    rig.type(".*QQ2");
    rig.key(k::kKeyCr);
    list_search(rig.st, l, -1, true);  // nothing above: stays on the first line
    EXPECT_EQ(l.at, 0u);
    rig.key(k::kKeyCr);  // an empty answer ends the search
    list_search(rig.st, l, +1, true);
    EXPECT_EQ(l.at, 0u);
    EXPECT_EQ(l.pattern, ".*QQ2");
    list_search(rig.st, l, +1, false);  // QQ2 is at line 1
    EXPECT_EQ(l.at, 1u);
}

TEST(ListSearch, NotFoundStopsOnTheLastLineAndABadPatternIsReportedOnce) {
    ReadingFixture rig;
    Lines l;
    l.lines = {"a", "b", "c"};
    l.pattern = "zzz";
    list_search(rig.st, l, +1, false);
    EXPECT_EQ(l.at, 2u);
    l.pattern = "[b";
    list_search(rig.st, l, -1, false);
    EXPECT_EQ(l.at, 2u);
    EXPECT_EQ(rig.sink.notices.size(), 1u);
}

}  // namespace
}  // namespace zabu::screens
