/*
 * Drives user_edit() with queued keystrokes against a real user file in a temporary directory.
 * Each test queues the typed callsign and the dialog keys first, because the call runs the dialogs
 * to their end, and then checks the stored records and the notices.
 */
#include "mailbox/operator.h"

#include <gtest/gtest.h>

#include "frame/testing/test_support.h"
#include "platform/keys.h"
#include "platform/linux/system.h"
#include "ui/toolkit/toolkit_fixture.h"

namespace zabu::mailbox {
namespace {

using namespace platform;

// The members are built in this order: users needs files and dir, so they stay above it.
struct Desk {
    testing::RecordingSink sink;
    testing::TempDir dir;
    ui::testing::ToolkitFixture rig;
    LinuxFileSystem files;
    UserFile users{files, dir.file("ZABU.EUR")};
    Desk() { users.open(); }
};

TEST(UserEdit, AnUnknownCallIsRegisteredThenItsFlagsAreSetInDialogOrder) {
    Desk d;
    // A record already in place puts the new call at position 2 and lets the end of the test show
    // that a neighbour's flags are untouched.
    d.users.add("JA1AAA", 5);
    // Dialog order: expert, super user, excluded, access CW (set for a new user).
    d.rig.type(" ja1abc");
    // CR ends the callsign; the keys then turn expert on, step down two to turn excluded on, and
    // one more to turn access CW off. CR accepts the whole list wherever the cursor stands.
    d.rig.keys(
        {kKeyCr, kKeySpace, kKeyDown, kKeyDown, kKeySpace, kKeyDown, kKeySpace, kKeyUp, kKeyCr});
    ASSERT_TRUE(d.users.is_open());
    EXPECT_TRUE(user_edit(d.rig.tk, d.users, 1000));
    EXPECT_TRUE(d.sink.noticed("新ユーザ(JA1ABC)の登録"));
    ASSERT_EQ(d.users.count(), 2u);
    UserRecord u = d.users.read(2);
    EXPECT_EQ(u.callsign, "JA1ABC");
    EXPECT_EQ(u.number, 2u);
    EXPECT_EQ(u.last_access, 1000u);
    EXPECT_EQ(u.flags, kUserExpert | kUserExcluded);

    // A known call is not registered again; ESC leaves its flags alone.
    d.rig.type("JA1ABC");
    d.rig.keys({kKeyCr, kKeyDown, kKeySpace, kKeyEsc});
    EXPECT_FALSE(user_edit(d.rig.tk, d.users, 2000));
    EXPECT_EQ(d.users.count(), 2u);
    EXPECT_EQ(d.users.read(2).flags, kUserExpert | kUserExcluded);
    d.rig.type("JA1ABC");
    d.rig.keys({kKeyCr, kKeyDown, kKeySpace, kKeyCr});
    EXPECT_TRUE(user_edit(d.rig.tk, d.users, 2000));
    EXPECT_EQ(d.users.read(2).flags, kUserExpert | kUserSuper | kUserExcluded);
    EXPECT_EQ(d.users.read(1).flags, kUserNewFlags);
}

TEST(UserEdit, EmptyOrMalformedCallsAreNotRegistered) {
    for (const char* typed : {"", "   ", "JA1 AB", "../X"}) {
        Desk d;
        d.rig.type(typed);
        // The second CR would accept the flags dialog if a bad call got that far, making the
        // result true and the count 1.
        d.rig.keys({kKeyCr, kKeyCr});
        EXPECT_FALSE(user_edit(d.rig.tk, d.users, 1000)) << typed;
        EXPECT_EQ(d.users.count(), 0u) << typed;
    }
}

}  // namespace
}  // namespace zabu::mailbox
