// [distribution] matching, [distribution-swap] and the address completion.
#include "forward/distribution.h"

#include <gtest/gtest.h>

#include <map>

#include "forward/slots.h"
#include "frame/testing/test_support.h"
#include "store/text_field.h"

namespace zabu::forward {
namespace {

using store::field_get;
using store::field_set;
using store::IndexRecord;

IndexRecord message(const char* to, const char* bbs, const char* route, const char* from,
                    const char* subject = "hello") {
    IndexRecord r;
    field_set(r.to, to);
    field_set(r.to_bbs, bbs);
    field_set(r.route, route);
    field_set(r.from, from);
    field_set(r.subject, subject);
    return r;
}

class FakeFriends : public FriendHomes {
  public:
    std::optional<Home> friend_home(std::string_view call) override {
        auto it = homes.find(std::string(call));
        if (it == homes.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> friend_route_of_bbs(std::string_view bbs) override {
        for (const auto& [call, h] : homes)
            if (h.bbs == bbs) return h.route;
        return std::nullopt;
    }
    std::map<std::string, Home> homes;
};

constexpr const char* kCfg =
    "[distribution]\n"
    ";to    @bbs    from    subject F-ID\n"
    "QQ0AAA *       *       *\n"
    "*      QQ0AAA  *       *\n"
    "*      .*JPN.* *       *       +HOME QQ3CCC\n"
    "*      *       QQ9BAD  *       XX1X\n"
    "bad line\n"
    "*      *       *       *       HOME\n"
    "[distribution-swap]\n"
    "; name replacement\n"
    "qq2bbs qq9zzz\n"
    "QQ5OLD\n"
    "J1NET  JNET1\n";

class DistributionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("ZABU.CFG", kCfg);
        dist = std::make_unique<Distribution>(Distribution::load(dir.file("ZABU.CFG")));
    }
    testing::TempDir dir;
    testing::RecordingSink sink;
    testing::ThrowingFatalHook fatal;
    std::unique_ptr<Distribution> dist;
};

TEST_F(DistributionTest, FirstMatchingRuleDecides) {
    struct Case {
        const char* name;
        IndexRecord r;
        std::uint8_t home, qq3ccc;
        bool waiting;
    };
    const Case cases[] = {
        {"to the own callsign: no rule targets", message("QQ0AAA", "QQ2BBS", "", "QQ1ABC"), 0, 0,
         false},
        {"own station as BBS", message("QQ1ABC", "QQ0AAA", "", "QQ1ABC"), 0, 0, false},
        // the BBS alone does not match .*JPN.*, the joined BBS.route does
        {"joined route", message("QQ1ABC", "QQ2BBS", "#12.JNET1.JPN.AS", "QQ5XYZ"),
         store::kSlotToForward | store::kSlotPlus, store::kSlotToForward, true},
        {"catch-all", message("ALL", "QQ2BBS", "", "QQ5XYZ"), store::kSlotToForward, 0, true},
        {"no To BBS: never distributed", message("ALL", "", "", "QQ5XYZ"), 0, 0, false},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        IndexRecord r = c0.r;
        dist->distribute(r);
        EXPECT_EQ(slot_flags(r, "HOME"), c0.home);
        EXPECT_EQ(slot_flags(r, "QQ3CCC"), c0.qq3ccc);
        EXPECT_EQ((r.status & store::kStatusWaiting) != 0, c0.waiting);
    }
    EXPECT_TRUE(sink.noticed("[distribution]sectionに間違いがあります(bad line)"));
}

TEST_F(DistributionTest, AMessageFromAPartnerIsNotPendingForIt) {
    IndexRecord r = message("ALL", "QQ2BBS", "", "QQ5XYZ");
    slot_set(r, "HOME", store::kSlotReceivedFrom);
    dist->distribute(r);
    EXPECT_EQ(slot_flags(r, "HOME"), store::kSlotReceivedFrom | store::kSlotToForward);
    EXPECT_EQ(slot_pending_count(r), 0u);
    EXPECT_EQ(r.status & store::kStatusWaiting, 0);
}

TEST_F(DistributionTest, MissingSectionIsFatal) {
    dir.write("EMPTY.CFG", "[system]\n");
    try {
        Distribution::load(dir.file("EMPTY.CFG"));
        FAIL() << "no fatal error";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 65);
    }
    EXPECT_TRUE(SwapList::load(dir.file("EMPTY.CFG")).entries().empty());
}

TEST_F(DistributionTest, SwapAndCompletion) {
    SwapList swaps = SwapList::load(dir.file("ZABU.CFG"));
    ASSERT_EQ(swaps.entries().size(), 3u);
    FakeFriends friends;
    friends.homes["QQ1ABC"] = {"QQ7HOM-1", "#47.JNET7.JPN.AS"};
    friends.homes["QQ4DEF"] = {"QQ8BBS", "#13.JNET1.JPN.AS"};
    const std::string allowed;  // no extra characters: the field word stops at '-'

    struct Case {
        const char* name;
        IndexRecord r;
        const char* bbs;
        const char* route;
        bool from_slot;
    };
    const Case cases[] = {
        {"swapped, route dropped, no origin slot", message("QQ1ABC", "QQ2BBS", "#12.JPN", "X"),
         "QQ9ZZZ", "", false},
        {"swapped to empty, filled from the friend", message("QQ1ABC", "QQ5OLD", "#1", "X"),
         "QQ7HOM", "#47.JNET7.JPN.AS", false},
        {"no BBS: the friend's home", message("QQ1ABC", "", "", "X"), "QQ7HOM", "#47.JNET7.JPN.AS",
         true},
        {"no route: the route of a friend at that BBS", message("QQ6GHI", "QQ8BBS", "", "X"),
         "QQ8BBS", "#13.JNET1.JPN.AS", true},
        {"no route but not a callsign", message("ALL", "JPN", "", "X"), "JPN", "", true},
        {"unknown friend stays empty", message("QQ6GHI", "", "", "X"), "", "", true},
        {"percent means no BBS", message("ALL", "%", "#1", "X"), "", "", true},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.name);
        IndexRecord r = c0.r;
        slot_set(r, "STALE", store::kSlotToForward);
        address_complete(r, "HOME", swaps, friends, allowed);
        EXPECT_EQ(field_get(r.to_bbs), c0.bbs);
        EXPECT_EQ(field_get(r.route), c0.route);
        EXPECT_EQ(slot_flags(r, "STALE"), 0);
        EXPECT_EQ(slot_flags(r, "HOME"), c0.from_slot ? store::kSlotReceivedFrom : 0);
    }
}

}  // namespace
}  // namespace zabu::forward
