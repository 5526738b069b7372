#include "ui/template/template_lines.h"

#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "platform/fake/fake_file_system.h"
#include "ui/template/template_fixture.h"

namespace zabu::ui {
namespace {

using testing::TemplateFixture;
using Lines = std::vector<std::string>;

TEST(WriteLines, ExpandsUntilASelectorInDosText) {
    TemplateFixture f;
    platform::FakeFileSystem disk;
    const std::string path = "/1234";
    write_lines(disk, f.context(), {"Hello $O", "to \\K$R", "", "[stop here", "never"}, path,
                WriteMode::kCreate);
    EXPECT_EQ(disk.contents(path), "Hello QQ0AAA\r\nto ALL\r\n\r\n\r\n");

    write_lines(disk, f.context(), {"body"}, path, WriteMode::kAppend);
    EXPECT_EQ(disk.contents(path), "Hello QQ0AAA\r\nto ALL\r\n\r\n\r\nbody\r\n");

    write_lines(disk, f.context(), {"new"}, path, WriteMode::kCreate);
    EXPECT_EQ(disk.contents(path), "new\r\n");
}

TEST(WriteLines, HeaderBlockKeepsALongSubjectWhole) {
    TemplateFixture f;
    std::string subject(80, 's');
    store::field_set(f.record.subject, subject);
    store::field_set(f.record.route, std::string(31, 'R'));
    platform::FakeFileSystem disk;
    write_lines(disk, f.context(), {"$Z"}, "/m", WriteMode::kCreate);
    std::string text = disk.contents("/m");
    EXPECT_NE(text.find("\r\nSubject: " + subject + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 6), "Date: ");
}

TEST(WriteLines, FailuresAreFatalAndLeaveNoTornFile) {
    TemplateFixture f;
    zabu::testing::ThrowingFatalHook hook;
    using Op = platform::FakeFileSystem::Op;
    // clang-format off
    struct { const char* what; platform::FakeFileSystem::Fault fault; WriteMode mode; int code; } cases[] = {
        {"append, no such file", {Op::kOpen, "/m"}, WriteMode::kAppend, 12},
        {"create, no such file", {Op::kOpen, "/m"}, WriteMode::kCreate, 12},
        {"append, write fails", {Op::kWrite, "/m"}, WriteMode::kAppend, 42},
        {"create, write fails", {Op::kWrite, "/m"}, WriteMode::kCreate, 42},
    };
    // clang-format on
    for (const auto& c : cases) {
        platform::FakeFileSystem disk;
        disk.put("/m", "body\r\n");
        disk.fault_add(c.fault);
        try {
            write_lines(disk, f.context(), {"header line"}, "/m", c.mode);
            ADD_FAILURE() << c.what << ": no fatal error";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, c.code) << c.what;
        }
        // An append leaves the old text, a new file is not left in part.
        if (c.mode == WriteMode::kAppend) {
            EXPECT_EQ(disk.contents("/m"), "body\r\n") << c.what;
        } else if (c.code == 42) {
            EXPECT_FALSE(disk.exists("/m")) << c.what;
        }
    }
    // A full disk mid-append: the part that fitted is taken back.
    platform::FakeFileSystem disk;
    disk.put("/m", "body\r\n");
    disk.capacity_set(disk.used() + 4);
    EXPECT_THROW(write_lines(disk, f.context(), {"header line"}, "/m", WriteMode::kAppend),
                 frame::FatalExit);
    EXPECT_EQ(disk.contents("/m"), "body\r\n");
}

struct SignatureCase {
    const char* to;
    const char* to_bbs;
    Lines lines;
    Lines expected;
};

TEST(SignatureSelect, SelectorCases) {
    const Lines kTwo = {"[QQ1.* *", "A", "[* *", "B"};
    const Lines kByBbs = {"[* JPN", "J", "[QQ.*", "Q", "[*", "other"};
    // clang-format off
    const SignatureCase kCases[] = {
        {"QQ1XYZ", "QQ4EEE", kTwo, {"A"}},
        {"QQ2ABC", "QQ4EEE", kTwo, {"B"}},
        // no selectors: every line
        {"ALL", "", {"one", "", "two"}, {"one", "", "two"}},
        // only selector first and not matching: nothing
        {"ALL", "JPN", {"[QQ9.*", "Z"}, {}},
        // no selector matches: the lines before the first one
        {"ALL", "JPN", {"pre", "more", "[QQ9.*", "Z"}, {"pre", "more"}},
        // the second word tests To BBS; a missing one is "*"
        {"ALL", "JPN", kByBbs, {"J"}},
        {"QQ1XYZ", "QQ4EEE", kByBbs, {"Q"}},
        {"ALL", "", kByBbs, {"other"}},
        // a selector with nothing after it chooses nothing
        {"QQ1XYZ", "", {"pre", "[QQ1.*"}, {}},
        // blanks around the words
        {"QQ1XYZ", "JPN", {"[  QQ1.*   JPN  ", "A"}, {"A"}},
        // only a blank ends a word: a tab belongs to the pattern
        {"QQ1XYZ", "JPN", {"[QQ1.*\tJPN", "A"}, {}},
    };
    // clang-format on
    for (const SignatureCase& c : kCases) {
        TemplateFixture f;
        store::field_set(f.record.to, c.to);
        store::field_set(f.record.to_bbs, c.to_bbs);
        EXPECT_EQ(signature_select(f.context(), c.lines), c.expected) << c.to << "@" << c.to_bbs;
    }
}

TEST(SignatureSelect, BadPatternShowsItsNoticeAndDoesNotMatch) {
    zabu::testing::RecordingSink sink;
    TemplateFixture f;
    EXPECT_EQ(signature_select(f.context(), {"pre", "[(( *", "bad", "[* *", "good"}),
              Lines{"good"});
    ASSERT_EQ(sink.notices.size(), 1u);
    EXPECT_TRUE(sink.noticed("正規表現パターンエラー")) << sink.notices[0].text;
}

TEST(AppendSignature, SetupExampleForAJapaneseBulletin) {
    TemplateFixture f;
    f.cfg.mail_signature = {"[ZABU JPN", "", "   de $O@\\I\\O $G [No.$X] ",   "",
                            "[* *",      "", "    de  $O@\\I\\O $G [No.$X] ", ""};
    store::field_set(f.record.to, "ZABU");
    store::field_set(f.record.to_bbs, "JPN");
    platform::FakeFileSystem disk;
    disk.put("/m", "body\r\n");
    append_signature(disk, f.context(), "/m");
    EXPECT_EQ(disk.contents("/m"), "body\r\n\r\n   de QQ0AAA@QQ1BBS.TKY.JPN PM53 [No.42] \r\n\r\n");

    store::field_set(f.record.to, "QQ2ABC");
    disk.put("/m", "");
    append_signature(disk, f.context(), "/m");
    EXPECT_EQ(disk.contents("/m"), "\r\n    de  QQ0AAA@QQ1BBS.TKY.JPN PM53 [No.42] \r\n\r\n");
}

TEST(SendLines, EachLineExpandedWithANewline) {
    TemplateFixture f;
    std::vector<std::string> sent;
    send_lines(f.context(), {"Welcome to $O's Personal Mail Box Port \\S", "", "[not a selector"},
               [&](std::string_view s) { sent.emplace_back(s); });
    EXPECT_EQ(sent,
              (Lines{"Welcome to QQ0AAA's Personal Mail Box Port B\n", "\n", "[not a selector\n"}));

    // Titles may be long: the larger limit applies.
    sent.clear();
    send_lines(f.context(), {std::string(600, 't')},
               [&](std::string_view s) { sent.emplace_back(s); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string(600, 't') + "\n");
}

TEST(ListLine, FixedLayoutOrTemplateCutTo79) {
    TemplateFixture f;
    EXPECT_EQ(list_line_expand(f.context(), ""),
              " 1234 BSWY   567 ALL    QQ3DDD QQ4EEE 1231/2359 Meeting notes");
    EXPECT_EQ(list_line_expand(f.context(), "$c $e$f$d $g $h $i $z $n"),
              " 1234 BSWY  567 ALL    QQ3DDD QQ4EEE 1231/2359 Meeting notes");

    // 60 bytes before the subject: the 79th byte would open a double-byte character.
    std::string subject = std::string(18, 's') + "\x95\x5c\x95\x5c";
    store::field_set(f.record.subject, subject);
    std::string line = list_line_expand(f.context(), std::string(60, '.') + "$n");
    EXPECT_EQ(line, std::string(60, '.') + std::string(18, 's'));
    // 日 (93 FA) at bytes 78-79: its second byte looks like a lead byte but the character fits.
    store::field_set(f.record.subject, std::string(17, 's') + "\x93\xFA\x93\xFA");
    EXPECT_EQ(list_line_expand(f.context(), std::string(60, '.') + "$n"),
              std::string(60, '.') + std::string(17, 's') + "\x93\xFA");
    store::field_set(f.record.subject, std::string(40, 's'));
    EXPECT_EQ(list_line_expand(f.context(), "").size(), 79u);
}

}  // namespace
}  // namespace zabu::ui
