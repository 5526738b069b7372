#include "mailbox/access.h"

#include <gtest/gtest.h>

#include "store/testing/store_fixture.h"

namespace zabu::mailbox {
namespace {

TEST(AccessWindow, LastEntryForTheExactForwardIdDecides) {
    const std::string allow(24, 'B');
    std::string refuse21 = allow;
    refuse21[21] = 'x';  // letters are taken upper-cased
    std::vector<homebbs::AccessEntry> entries = {
        {"QQ1ABC", allow, "a"}, {"QQ1ABC", refuse21, "b"}, {"qq2bbs", std::string(24, 'X'), "c"}};
    struct Case {
        const char* id;
        int hour;
        bool refused;
    } cases[] = {
        {"QQ1ABC", 21, true},                          // the second entry wins over the first
        {"QQ1ABC", 20, false},                         // other hours of the same entry
        {"QQ2BBS", 3, false},                          // forward IDs compare case-sensitively
        {"qq2bbs", 3, true},   {"QQ9ZZZ", 21, false},  // no entry: allowed
    };
    for (const Case& c : cases)
        EXPECT_EQ(access_window_refuses(access_window_letter(entries, c.id, c.hour)), c.refused)
            << c.id << " at " << c.hour;
}

class UserCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        fx.open();
        users = std::make_unique<UserFile>(fx.files, fx.dir.file("ZABU.EUR"));
        users->open();
    }
    unsigned add(char type, const char* to, const char* from, std::int64_t age,
                 std::uint8_t status = 0) {
        unsigned m = fx.add(type, to, status, age);
        fx.index->record_find(m);
        store::IndexRecord r = fx.index->buffer();
        store::field_set(r.from, from);
        fx.index->record_write(r.record_number, r);
        return r.record_number;
    }
    CheckResult check(const char* call, Caller& c) {
        c.callsign = call;
        return user_check(fx.cfg, *fx.index, *users,
                          static_cast<std::uint32_t>(fx.clock.unix_time()), c);
    }
    testing::StoreFixture fx;
    std::unique_ptr<UserFile> users;
};

TEST_F(UserCheck, NewStationIsRegisteredWithAccessCwAndNumberOne) {
    unsigned b = add('B', "ALL", "QQ5XYZ", 100);
    Caller c;
    ASSERT_EQ(check("QQ1ABC", c), CheckResult::kAllowed);
    ASSERT_EQ(users->count(), 1u);
    UserRecord u = users->read(1);
    EXPECT_EQ(u.number, 1);
    EXPECT_EQ(u.flags, kUserAccessCw);
    EXPECT_EQ(u.access_count, 1);
    EXPECT_TRUE(c.access_cw());
    // A new caller has nothing new marked.
    EXPECT_FALSE(fx.env->active_get(b));
}

TEST_F(UserCheck, MarksWhatIsNewAndVisibleSinceTheLastAccess) {
    unsigned old_bull = add('B', "ALL", "QQ5XYZ", 5000);
    Caller first;
    const std::int64_t now = fx.clock.unix_time();
    fx.clock.set_unix_time(now - 1000);
    ASSERT_EQ(check("QQ3CCC", first), CheckResult::kAllowed);
    fx.clock.set_unix_time(now);
    unsigned bull = add('B', "ALL", "QQ1ABC", 10);
    unsigned personal = add('P', "QQ2BBB", "QQ1ABC", 10);
    unsigned to_him = add('P', "QQ3CCC", "QQ1ABC", 10);
    unsigned killed = add('B', "ALL", "QQ1ABC", 10, store::kStatusKilled);
    unsigned held = add('P', "QQ3CCC", "QQ1ABC", 10, store::kStatusHeld);
    fx.env->active_set(old_bull, true);  // left from the operator's list

    Caller c;
    ASSERT_EQ(check("QQ3CCC", c), CheckResult::kAllowed);
    EXPECT_FALSE(fx.env->active_get(old_bull));  // cleared: older than the last access
    EXPECT_TRUE(fx.env->active_get(bull));
    EXPECT_FALSE(fx.env->active_get(personal));  // another station's personal mail
    EXPECT_TRUE(fx.env->active_get(to_him));
    EXPECT_FALSE(fx.env->active_get(killed));
    EXPECT_FALSE(fx.env->active_get(held));
    EXPECT_EQ(c.access_count, 2);
    EXPECT_EQ(c.previous_access, static_cast<std::uint32_t>(fx.clock.unix_time() - 1000));
    EXPECT_EQ(users->read(1).last_access, static_cast<std::uint32_t>(fx.clock.unix_time()));
}

TEST_F(UserCheck, ExcludedAndRejectedNewUsersAreRefused) {
    users->add("QQ9BAD", 0, kUserExcluded);
    Caller bad;
    EXPECT_EQ(check("QQ9BAD", bad), CheckResult::kRefusedUser);
    EXPECT_EQ(users->read(1).access_count, 1);  // the try is counted
    fx.cfg.reject_newuser = 1;
    Caller fresh;
    EXPECT_EQ(check("QQ7NEW", fresh), CheckResult::kRefusedUser);
    EXPECT_EQ(users->count(), 1u);
}

TEST(Visibility, PersonalMailOnlyForItsTwoStations) {
    store::IndexRecord r;
    store::field_set(r.to, "QQ2BBB");
    store::field_set(r.from, "QQ1ABC");
    for (char type : {'P', 'T'}) {
        r.type = type;
        EXPECT_TRUE(message_visible(r, "QQ2BBB"));
        EXPECT_TRUE(message_visible(r, "QQ1ABC"));
        EXPECT_FALSE(message_visible(r, "QQ3CCC"));
    }
    r.type = 'B';
    EXPECT_TRUE(message_visible(r, "QQ3CCC"));
    r.status = store::kStatusHeld;
    EXPECT_FALSE(message_visible(r, "QQ1ABC"));
}

// The two rules side by side: lists and marks hide held and killed mail and
// show traffic only to its two stations; R reads every bulletin, held ones
// included, but traffic only for a super user, and killed mail likewise.
TEST(ReadRule, DiffersFromVisibilityWhereItShould) {
    struct Case {
        char type;
        const char* to;
        std::uint8_t status;
        const char* caller;
        bool super;
        bool visible, readable;
    };
    // clang-format off
    const Case cases[] = {
        {'B', "ALL",    0,                     "QQ3CCC", false, true,  true},
        {'B', "ALL",    store::kStatusHeld,    "QQ3CCC", false, false, true},   // held bulletin
        {'B', "ALL",    store::kStatusKilled,  "QQ3CCC", false, false, false},  // killed stays out
        {'B', "ALL",    store::kStatusKilled,  "QQ3CCC", true,  false, true},
        {'P', "QQ2BBB", store::kStatusHeld,    "QQ2BBB", false, false, true},   // own, held
        {'P', "QQ2BBB", 0,                     "QQ1ABC", false, true,  true},   // sender
        {'P', "QQ2BBB", 0,                     "QQ3CCC", false, false, false},
        {'P', "QQ2BBB", 0,                     "QQ3CCC", true,  false, true},   // super user
        {'T', "QQ2BBB", 0,                     "QQ3CCC", false, false, false},  // traffic
        {'X', "QQ2BBB", 0,                     "QQ3CCC", false, true,  false},  // shown, not a bulletin
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " " + c.to + " " + c.caller);
        store::IndexRecord r;
        r.type = c.type;
        r.status = c.status;
        store::field_set(r.to, c.to);
        store::field_set(r.from, "QQ1ABC");
        Caller caller;
        caller.callsign = c.caller;
        if (c.super) caller.flags = kUserSuper;
        EXPECT_EQ(message_visible(r, caller.callsign), c.visible);
        EXPECT_EQ(message_readable(r, caller), c.readable);
    }
}

}  // namespace
}  // namespace zabu::mailbox
