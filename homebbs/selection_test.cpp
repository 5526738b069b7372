#include "homebbs/selection.h"

#include <gtest/gtest.h>

#include "common/colors.h"
#include "frame/testing/test_support.h"
#include "homebbs/bbs_table.h"
#include "homebbs/testing/dir_config.h"
#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"

namespace zabu::homebbs {
namespace {

class Selection : public ::testing::Test {
  protected:
    std::vector<SelectionRule> rules(const std::string& body) {
        dir.write("ZABU.CFG", "[select-message]\r\n" + body + "[end]\r\n");
        return selection_rules_load(cfg);
    }
    static ListFields fields(const char* to, const char* from, const char* bbs, const char* subject,
                             std::uint32_t size = 100) {
        ListFields f;
        f.to = to;
        f.from = from;
        f.bbs = bbs;
        f.subject = subject;
        f.size = size;
        return f;
    }
    testing::TempDir dir;
    testing::RecordingSink sink;
    testing::ThrowingFatalHook fatal;
    config::Config cfg = test_env::dir_config(dir);
    platform::LinuxFileSystem files;
    ListPaths paths{cfg, files};
};

TEST_F(Selection, LoadingReportsBadLinesByNumberAndGoesOn) {
    auto r = rules(
        ";t to      from    @bbs    subject\r\n"
        "p QQ0AAA * * *\r\n"
        "\r\n"
        "Q * * * *\r\n"
        "O ^ZABU.*\r\n"
        "X * * * * extra fields\r\n");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].decision, Decision::kPriority);
    EXPECT_TRUE(r[0].lower);
    EXPECT_EQ(r[1].decision, Decision::kHold);  // Q
    EXPECT_EQ(r[1].to, "*");
    EXPECT_EQ(r[2].to, "");  // too few fields: empty patterns
    EXPECT_EQ(r[3].subject, "*");
    EXPECT_NE(sink.startup_text.find("\x82\xCC 4 "), std::string::npos);  // "の 4 "
    EXPECT_NE(sink.startup_text.find("\x82\xCC 5 "), std::string::npos);
    EXPECT_EQ(sink.startup_text.find("\x82\xCC 6 "), std::string::npos);

    dir.write("ZABU.CFG", "[access]\r\n");
    try {
        selection_rules_load(cfg);
        ADD_FAILURE() << "no fatal error";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 61);
    }
}

TEST_F(Selection, ClassificationTable) {
    struct {
        const char* rules;
        ListFields line;
        Decision want;
    } cases[] = {
        // lower-case letter is a priority rule
        {"p QQ0AAA * * *\r\n", fields("QQ0AAA", "QQ1ABC", "JPN", "hi"), Decision::kPriority},
        // a message above @DL-MAX-SIZE is held whatever the rules say
        {"P QQ0AAA * * *\r\n", fields("QQ0AAA", "QQ1ABC", "JPN", "hi", 12000), Decision::kHold},
        {"P QQ0AAA * * *\r\n", fields("QQ0AAA", "QQ1ABC", "JPN", "hi", 10000), Decision::kPriority},
        // an A rule never decides
        {"A * * * *\r\nX * * * *\r\n", fields("ALL", "QQ1ABC", "JPN", "x"), Decision::kIgnore},
        {"A * * * *\r\n", fields("ALL", "QQ1ABC", "JPN", "x"), Decision::kHold},
        // no rule decides: hold
        {"O ^ZABU.* * * *\r\n", fields("ALL", "QQ1ABC", "JPN", "x"), Decision::kHold},
        {"O ^ZABU.* * * *\r\n", fields("ZABU", "QQ1ABC", "JPN", "x"), Decision::kDownload},
        // regular expressions match a prefix of at least one character
        {"O * (FSW|GAZ).* * *\r\n", fields("ALL", "GAZ-1", "JPN", "x"), Decision::kDownload},
        {"O * FSW * *\r\n", fields("ALL", "FSW-5", "JPN", "x"), Decision::kDownload},
        {"O * SW * *\r\n", fields("ALL", "FSW", "JPN", "x"), Decision::kHold},
        {"O * * JPN *\r\n", fields("ALL", "QQ1ABC", "", "x"), Decision::kHold},
        {"O * * .* *\r\n", fields("ALL", "QQ1ABC", "", "x"), Decision::kDownload},
        // the first deciding rule wins
        {"B * QQ0AAA * *\r\nO * * * *\r\n", fields("ALL", "QQ0AAA", "JPN", "x"), Decision::kHold},
        // a rule with a bad letter holds what it matches
        {"Q ALL * * *\r\nO * * * *\r\n", fields("ALL", "QQ1ABC", "JPN", "x"), Decision::kHold},
        // an overlong pattern is not supported: the rule never matches
        {"O QQ0AAAQQ0AAAQQ0AAAQQ0AAAQQ0AAA * * *\r\nX * * * *\r\n",
         fields("QQ0AAAQQ0AAAQQ0AAAQQ0AAAQQ0AAA", "QQ1ABC", "JPN", "x"), Decision::kIgnore},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(rules(c.rules), cfg, c.line), c.want) << c.rules;
}

TEST_F(Selection, BadPatternIsReportedEachTimeItIsTested) {
    auto r = rules("O (QQ * * *\r\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(classify(r, cfg, fields("QQ0AAA", "x", "y", "z")), Decision::kHold);
    int shown = 0;
    for (const auto& n : sink.notices)
        if (n.text.find("(QQ") != std::string::npos) ++shown;
    EXPECT_EQ(shown, 3);
}

TEST_F(Selection, LinesGoToTheirFilesLastFirst) {
    auto r = rules("P QQ0AAA * * *\r\nX * SPAM * *\r\nO * * * *\r\n");
    dir.write("ZABU.LST",
              "101   B     100 ALL    QQ1ABC JPN    1222/0143 one\r\n"
              "102   P     100 QQ0AAA QQ1ABC JPN    1222/0143 two\r\n"
              "103   B     100 ALL    QQ1ABC JPN    1222/0143 three\r\n"
              "104   B     100 ALL    SPAM   JPN    1222/0143 four\r\n"
              "105   B   99999 ALL    QQ1ABC JPN    1222/0143 five\r\n");
    struct View : LineView {
        void show(int attr, std::string_view line) override {
            shown.emplace_back(attr, std::string(line.substr(0, 3)));
        }
        std::vector<std::pair<int, std::string>> shown;
    } view;
    auto res = select_messages(cfg, r, paths, kBbsW0rli, {}, &view);
    EXPECT_EQ(res.lines, 5u);
    EXPECT_EQ(res.highest, 105u);
    EXPECT_EQ(res.download, 2u);
    EXPECT_EQ(res.priority, 1u);
    EXPECT_EQ(res.hold, 1u);
    EXPECT_EQ(res.ignored, 1u);
    EXPECT_EQ(list_load(files, paths.oml),
              (std::vector<std::string>{"103   B     100 ALL    QQ1ABC JPN    1222/0143 three",
                                        "101   B     100 ALL    QQ1ABC JPN    1222/0143 one"}));
    EXPECT_EQ(list_load(files, paths.pml).size(), 1u);
    EXPECT_EQ(list_load(files, paths.bml).size(), 1u);
    ASSERT_EQ(view.shown.size(), 5u);
    EXPECT_EQ(view.shown[0].second, "105");
    EXPECT_EQ(view.shown[1].first, kRed);
    EXPECT_EQ(view.shown[3].first, kYellow | kReverse);
    EXPECT_TRUE(sink.logged("   ", "自動選択（ダウンロード:2, 優先:1, 保留:1）"));

    // personal mail only: the highest number is not noted
    EXPECT_EQ(select_messages(cfg, r, paths, kBbsW0rli, {true, true}, nullptr).highest, 0u);
}

TEST_F(Selection, ReceiveChoice) {
    auto r = rules("O * * ^JPN *\r\nB * QQ9BAD * *\r\nA ALL * * *\r\n");
    EXPECT_TRUE(receive_choice(cfg, r, "ALL", "", "QQ1ABC", "QQ1ABC01.001"));  // empty @BBS
    EXPECT_TRUE(receive_choice(cfg, r, "ALL", "JPN", "QQ1ABC", ""));
    EXPECT_TRUE(sink.logged("+++", "[message] Status: O To:*@^JPN From:*"));
    EXPECT_FALSE(receive_choice(cfg, r, "ALL", "WW", "QQ9BAD", ""));
    EXPECT_FALSE(receive_choice(cfg, r, "ALL", "WW", "QQ1ABC", ""));  // the A rule rejects
    EXPECT_TRUE(sink.logged("+++", "Status: ? To:ALL@* From:*"));
    EXPECT_FALSE(receive_choice(cfg, r, "QQ5XYZ", "WW", "QQ1ABC", ""));  // nothing matches
    cfg.author_mode = 1;
    EXPECT_TRUE(receive_choice(cfg, r, "QQ5XYZ", "WW", "QQ1ABC", "QQ1ABC01.001"));
    EXPECT_FALSE(receive_choice(cfg, r, "QQ5XYZ", "WW", "QQ1ABC", "QQ1ABC00.000"));
}

// A list file that does not take its lines is fatal with its own code and
// the cause, and no line of the selection is in it torn.
TEST_F(Selection, AListFileTheDiskDoesNotTakeIsFatalWithItsCode) {
    auto r = rules("P QQ0AAA * * *\r\nO * * * *\r\n");
    using Op = platform::FakeFileSystem::Op;
    // clang-format off
    struct Case { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; const char* file; int code; int error; } cases[] = {
        {"download list full", {Op::kOpen,  "none"},             20,       "ZABU.OML", 50, ENOSPC},
        {"priority list",      {Op::kWrite, "ZABU.PML", EIO},    1u << 20, "ZABU.PML", 49, EIO},
        {"opening",            {Op::kOpen,  "ZABU.BML", EACCES}, 1u << 20, "ZABU.BML", 51, EACCES},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FakeFileSystem disk;
        ListPaths on_disk{cfg, disk};
        disk.put(on_disk.lst,
                 "101   B     100 ALL    QQ1ABC JPN    1222/0143 one\r\n"
                 "102   P     100 QQ0AAA QQ1ABC JPN    1222/0143 two\r\n");
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        try {
            select_messages(cfg, r, on_disk, kBbsW0rli, {}, nullptr);
            ADD_FAILURE() << "no fatal error";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, c.code);
        }
        EXPECT_EQ(fatal.last_errno, c.error);
        EXPECT_EQ(disk.contents(on_disk.system + c.file), "");
    }
}

}  // namespace
}  // namespace zabu::homebbs
