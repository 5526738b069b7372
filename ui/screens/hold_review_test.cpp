#include <gtest/gtest.h>

#include "common/colors.h"
#include "ui/screens/pager_fixture.h"

namespace zabu::screens {
namespace {

using testing::ReadingFixture;
namespace k = platform;

std::string list_text(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

std::vector<std::string> numbered(int n, int from = 0) {
    std::vector<std::string> out;
    for (int i = from; i < from + n; ++i) out.push_back(std::to_string(10000 + i) + " B QQ1XYZ");
    return out;
}

struct HoldRig : ReadingFixture {
    explicit HoldRig(const std::vector<std::string>& bml) {
        dir.write("ZABU.BML", list_text(bml));
        dir.write("ZABU.OML", "OLD\r\n");
    }
    std::string file(const char* name) const { return dir.exists(name) ? dir.read(name) : "-"; }
};

const std::vector<std::string> kSix = {"1 B ALL DX news", "2 B ALL QSL",  "3 P QQ0AAA hello",
                                       "4 B ALL DX club", "5 B ALL swap", "6 B ALL rig"};

TEST(HoldReview, MarkedLinesGoToTheirLists) {
    for (bool rec_nml : {false, true}) {
        HoldRig rig(kSix);
        rig.st.config.rec_nml = rec_nml;
        rig.keys({k::kKeyCr,                       // 1 selected, cursor down
                  k::key_ascii('p'), k::kKeyDown,  // 2 priority
                  k::key_ascii('R'), k::kKeyDown,  // 3 held
                  k::key_f(7), k::key_f(6),        // 4 priority, then selected
                  k::kKeySpace, k::kKeyEsc});      // 5 released, 6 untouched
        EXPECT_EQ(hold_list_review(rig.st), 0);
        EXPECT_EQ(rig.file("ZABU.OML"), "OLD\r\n" + list_text({kSix[0], kSix[3]}));
        EXPECT_EQ(rig.file("ZABU.PML"), list_text({kSix[1]}));
        EXPECT_EQ(rig.file("ZABU.BML"), list_text({kSix[2]}));
        EXPECT_EQ(rig.file("ZABU.NML"), rec_nml ? list_text({kSix[4], kSix[5]}) : "-");
    }
}

TEST(HoldReview, LinesShowInTheColourOfTheirMark) {
    HoldRig rig(kSix);
    std::string attrs;
    rig.on_wait = [&] {
        attrs.clear();
        for (int row = 1; row <= 4; ++row)
            attrs += std::to_string(rig.screen.attr_at(0, row)) + " ";
    };
    rig.keys(
        {k::kKeyCr, k::key_ascii('P'), k::kKeyDown, k::key_ascii('R'), k::kKeyDown, k::kKeyEsc});
    hold_list_review(rig.st);
    // selected, priority, held, and the cursor line (normal, reversed)
    EXPECT_EQ(attrs, "193 129 33 229 ");
}

TEST(HoldReview, AbortKeepsEveryLineHeld) {
    HoldRig rig(kSix);
    rig.keys({k::kKeyCr, k::key_ascii('P'), k::key_ascii('a')});
    hold_list_review(rig.st);
    EXPECT_EQ(rig.file("ZABU.BML"), list_text(kSix));
    EXPECT_EQ(rig.file("ZABU.OML"), "OLD\r\n");
    EXPECT_EQ(rig.file("ZABU.PML"), "-");
}

TEST(HoldReview, SearchSelectsLinesMatchingFromTheirStart) {
    HoldRig rig(kSix);
    rig.key(k::key_ascii('S'));
    rig.type("DX");  // no line begins with it
    rig.key(k::kKeyCr);
    rig.key(k::key_f(9));
    rig.type(".*DX");
    rig.keys({k::kKeyCr, k::kKeyEsc});
    hold_list_review(rig.st);
    EXPECT_EQ(rig.file("ZABU.OML"), "OLD\r\n" + list_text({kSix[0], kSix[3]}));
    EXPECT_EQ(rig.file("ZABU.BML"), "");
}

TEST(HoldReview, LinesBeyondTheThousandthStayInTheHoldList) {
    const auto lines = numbered(1005);
    const std::vector<std::string> beyond(lines.begin() + 1000, lines.end());
    {
        HoldRig rig(lines);
        rig.keys({k::kKeyCr, k::kKeyEsc});
        hold_list_review(rig.st);
        EXPECT_TRUE(rig.noticed("メッセージ数が多すぎます"));
        EXPECT_EQ(rig.file("ZABU.OML"), "OLD\r\n" + list_text({lines[0]}));
        EXPECT_EQ(rig.file("ZABU.BML"), list_text(beyond));
    }
    {
        HoldRig rig(lines);
        rig.keys({k::key_ascii('R'), k::kKeyEsc});  // the first held, the rest dismissed
        hold_list_review(rig.st);
        std::vector<std::string> held = {lines[0]};
        held.insert(held.end(), beyond.begin(), beyond.end());
        EXPECT_EQ(rig.file("ZABU.BML"), list_text(held));
    }
    {
        HoldRig rig(lines);
        rig.key(k::key_f(2));
        hold_list_review(rig.st);
        EXPECT_EQ(rig.file("ZABU.BML"), list_text(lines));
    }
}

TEST(HoldReview, EndsOfTheListBeep) {
    HoldRig rig({"1 B ALL a", "2 B ALL b"});
    int at_first = 0, after_last = 0;
    rig.key(k::kKeyUp);
    rig.keys({k::kKeyDown, k::kKeyCr, k::kKeyEsc});
    int waits = 0;
    rig.on_wait = [&] {
        ++waits;
        if (waits == 2) at_first = rig.buzzer.beeps;
    };
    hold_list_review(rig.st);
    after_last = rig.buzzer.beeps;
    EXPECT_EQ(at_first, 1);    // UP on the first line
    EXPECT_EQ(after_last, 2);  // CR on the last line selects it and beeps
    EXPECT_EQ(rig.file("ZABU.OML"), "OLD\r\n2 B ALL b\r\n");
}

TEST(HoldReview, NoHoldListIsANoticeAndChangesNothing) {
    ReadingFixture rig;
    EXPECT_EQ(hold_list_review(rig.st), 0);
    EXPECT_TRUE(rig.noticed("が見つかりません"));
    EXPECT_TRUE(rig.noticed("処理するメッセージ・リストはありません"));
    EXPECT_FALSE(rig.dir.exists("ZABU.BML"));
    EXPECT_FALSE(rig.dir.exists("ZABU.OML"));
}

}  // namespace
}  // namespace zabu::screens
