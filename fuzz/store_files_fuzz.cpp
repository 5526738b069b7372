// The readers of the station's own binary and text files, each over any
// bytes in its place on an in-memory disk: ZABU.IDX, ZABU.ENV, ZABU.BID,
// ZABU.EUR, ZABU.FRI and the icon files. The target's name picks the file.
#include <functional>
#include <string>

#include "friend/friend_db.h"
#include "fuzz/fuzz_support.h"
#include "icons/icon_show.h"
#include "mailbox/users.h"
#include "platform/fake/fake_file_system.h"
#include "platform/headless_screen.h"
#include "store/testing/store_fixture.h"

#ifndef ZABU_FUZZ_FILE
#error "ZABU_FUZZ_FILE names the file"
#endif

namespace zabu::fuzz {
namespace {

struct NoBusy : store::BusyWindow {
    void open(const std::string&) override {}
    void close() override {}
};

void store_file(const std::string& name, const std::string& bytes) {
    platform::FakeFileSystem disk;
    testing::StoreFixture fx(disk);
    disk.put(fx.cfg.folder_dir + name, bytes);
    fx.open();
    for (unsigned n = 1; n <= fx.index->count(); ++n) fx.index->record_read(n);
    fx.bid->bid_known("QQ1ABC_1");
    fx.bid->bid_age();
    fx.env->env_write();
}

void users_file(const std::string& bytes) {
    platform::FakeFileSystem disk;
    disk.put("ZABU.EUR", bytes);
    mailbox::UserFile users(disk, "ZABU.EUR");
    users.open();
    users.all();
    users.find("QQ0AAA");
    users.add("QQ0AAA", 0);
}

void friend_file(const std::string& bytes) {
    platform::FakeFileSystem disk;
    config::Config cfg;
    NoBusy busy;
    friends::FriendDb db(cfg, disk, busy);
    disk.put(db.path(), bytes);
    db.open();
    for (unsigned k = 1; k <= db.count(); ++k) db.entry(k);
    std::string bbs, route;
    db.address("QQ1ABC", bbs, route);
    db.route_of_bbs("QQ2BBS", route);
}

void icon_file(const std::string& bytes) {
    platform::FakeFileSystem disk;
    disk.put("./ZABU.ICO", bytes);
    disk.put("./ZABUMAIL.ICO", bytes);
    platform::HeadlessScreen screen;
    icons::IconShow show(
        screen, disk, [](int) {}, ".");
    for (int i = 0; i < 4; ++i) show.show(3, 2, i % 2 == 1);
    show.erase();
}

}  // namespace
}  // namespace zabu::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zabu::fuzz;
    quiet();
    const std::string bytes(text_of(data, size));
    const std::string name = ZABU_FUZZ_FILE;
    try {
        if (name == "ZABU.EUR")
            users_file(bytes);
        else if (name == "ZABU.FRI")
            friend_file(bytes);
        else if (name == "ZABU.ICO")
            icon_file(bytes);
        else
            store_file(name, bytes);
    } catch (const zabu::frame::FatalExit&) {
        // A file the station refuses (its fatal report) is an answer.
    }
    return 0;
}
