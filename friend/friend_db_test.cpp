#include "friend/friend_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/testing/long_lines.h"
#include "common/text.h"
#include "frame/fatal.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_file_system.h"
#include "platform/linux/system.h"
#include "platform/testing/temp_dir.h"
#include "store/text_field.h"
#include "ui/toolkit/toolkit_fixture.h"

namespace zabu::friends {
namespace {

using store::field_get;
using store::field_set;

class RecordingBusy : public store::BusyWindow {
  public:
    void open(const std::string& text) override { opened.push_back(text); }
    void close() override { ++closed; }
    std::vector<std::string> opened;
    int closed = 0;
};

std::string entry_bytes(std::uint16_t number, std::uint16_t status, const char* call,
                        const char* bbs, const char* route, std::uint16_t sent,
                        std::uint16_t received, const char* comment) {
    auto text = [](const char* s, std::size_t width) {
        std::string t(s);
        t.resize(width, '\0');
        return t;
    };
    auto u16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    return u16(number) + u16(status) + text(call, 7) + text(bbs, 7) + text(route, 32) + u16(sent) +
           u16(received) + text(comment, 10);
}

std::string header_bytes(std::uint16_t count, char filler = '\0') {
    std::string h(64, filler);
    h[16] = static_cast<char>(count & 0xFF);
    h[17] = static_cast<char>(count >> 8);
    return h;
}

class FriendDbTest : public ::testing::Test {
  protected:
    FriendDbTest() {
        cfg.system_dir = dir.path().string() + "/";
        cfg.mycall = "QQ0AAA";
    }
    std::string file() const { return dir.read("ZABU.FRI"); }
    void write(const std::string& bytes) const { dir.write("ZABU.FRI", bytes); }
    store::IndexRecord personal(const char* to, const char* bbs, const char* route) {
        store::IndexRecord r;
        r.type = 'P';
        field_set(r.to, to);
        field_set(r.to_bbs, bbs);
        field_set(r.route, route);
        return r;
    }
    store::IndexRecord from_bbs(const char* bbs) {
        store::IndexRecord r;
        field_set(r.from_bbs, bbs);
        return r;
    }

    testing::TempDir dir;
    testing::RecordingSink sink;
    testing::ThrowingFatalHook fatal;
    config::Config cfg;
    RecordingBusy busy;
    platform::LinuxFileSystem files;
    FriendDb db{cfg, files, busy};
};

TEST_F(FriendDbTest, NewFileHoldsTheTwoBuiltInEntriesByteForByte) {
    db.open();
    std::string want = header_bytes(2) +
                       entry_bytes(1, 6, "QQ0BBB", "QQ0BBB", "40.JNET6.JPN.AS", 0, 0, "ZABU_ARC") +
                       entry_bytes(2, 6, "QQ0AAA", "QQ0AAA", "40.JNET6.JPN.AS", 0, 0, "Operator");
    EXPECT_EQ(file(), want);
    EXPECT_EQ(db.count(), 2u);
    EXPECT_NE(sink.startup_text.find(sj("お友達データベース")), std::string::npos);
}

TEST_F(FriendDbTest, UpdatesKeepTheEditorsHeaderBytesAndStatusBits) {
    write(header_bytes(1, '\xAA') +
          entry_bytes(1, 0x0105, "QQ1ABC", "QQ2BBS", "TOK.JPN.AS", 3, 4, "pal"));
    cfg.friend_server_sort = 0;
    db.open();
    db.note_sent(personal("qq1abc", "QQ2BBS", ""));
    std::string want = header_bytes(1, '\xAA') +
                       entry_bytes(1, 0x0105, "QQ1ABC", "QQ2BBS", "TOK.JPN.AS", 4, 4, "pal");
    EXPECT_EQ(file(), want);
    ASSERT_EQ(busy.opened.size(), 1u);
    EXPECT_EQ(busy.opened[0], sj("お友達データベース更新中(qq1abc)"));
    EXPECT_EQ(busy.closed, 1);
}

TEST_F(FriendDbTest, TwoMailsToANewStationMakeOneEntryCountedOnce) {
    db.open();
    db.note_sent(personal("QQ5XYZ", "QQ6BBS", "OSK.JPN.AS"));
    db.note_sent(personal("QQ5XYZ", "QQ6BBS", "OSK.JPN.AS"));
    ASSERT_EQ(db.count(), 3u);
    EXPECT_EQ(file().substr(16, 2), std::string("\x03\x00", 2));
    // Its one mail puts it before the built-in entries, which never had any.
    EXPECT_EQ(file().substr(64, 64), entry_bytes(1, 0, "QQ5XYZ", "QQ6BBS", "OSK.JPN.AS", 1, 0, ""));
    EXPECT_EQ(field_get(db.entry(3)->call), "QQ0AAA");
}

TEST_F(FriendDbTest, ReceivedMailTakesBbsAndRouteFromTheLastRouteLine) {
    db.open();
    dir.write("m1",
              "R:970106/1200Z @:QQ2BBS.TOK.JPN.AS #:99 Z:100\r\n"
              "R:970106/1155Z 4711@QQ3BBS.KUMA.JPN.AS [Kumamoto] Z:861\r\n"
              "\r\nR:970106/1100Z @:QQ9BBS.WRONG\r\n");
    db.note_received("QQ7ABC", from_bbs("QQ2BBS"), dir.file("m1"));
    auto e = db.entry(db.find("qq7abc"));
    ASSERT_TRUE(e);
    EXPECT_EQ(field_get(e->bbs), "QQ3BBS");
    EXPECT_EQ(field_get(e->route), "KUMA.JPN.AS");
    EXPECT_EQ(e->received, 1);
    EXPECT_EQ(e->status, 0);
    EXPECT_TRUE(sink.logged("FRI", "Friend Database Update (QQ7ABC:1)"));
}

// A long route line is one line: the route line after it is still read.
TEST_F(FriendDbTest, ReceivedMailWithALongRouteLine) {
    db.open();
    const std::string first = "R:970106/1200Z @:QQ2BBS.TOK.JPN.AS ";
    for (const auto& c : testing::long_line_cases(1024, 1022, first)) {
        SCOPED_TRACE(c.name);
        sink.notices.clear();
        sink.logs.clear();
        dir.write("m", c.line + "\r\nR:970106/1155Z 4711@QQ3BBS.KUMA.JPN.AS\r\n\r\nbody\r\n");
        const std::string call = string_printf("QQ%zuNEW", c.line.size() % 10);
        db.note_received(call, from_bbs("QQ2BBS"), dir.file("m"));
        auto e = db.entry(db.find(call));
        ASSERT_TRUE(e);
        EXPECT_EQ(field_get(e->bbs), "QQ3BBS");
        EXPECT_EQ(field_get(e->route), "KUMA.JPN.AS");
        EXPECT_EQ(sink.notices.size(), c.cut ? 1u : 0u);
        EXPECT_EQ(sink.logged("ERR", "a line longer than 1022 bytes"), c.cut);
    }
}

TEST_F(FriendDbTest, ReceivedMailWithoutRouteLinesOrWithoutAFile) {
    db.open();
    dir.write("plain", "Hello\r\nR:970106/1155Z 4711@QQ3BBS.KUMA.JPN.AS\r\n");
    db.note_received("QQ7ABC", from_bbs("QQ2BBS"), dir.file("plain"));
    auto e = db.entry(db.find("QQ7ABC"));
    ASSERT_TRUE(e);
    EXPECT_EQ(field_get(e->bbs), "QQ2BBS");
    EXPECT_EQ(field_get(e->route), "");

    std::string before = file();
    db.note_received("QQ8NEW", from_bbs("QQ2BBS"), dir.file("missing"));
    EXPECT_EQ(file(), before);
    EXPECT_TRUE(sink.noticed("が見つかりません"));
    EXPECT_EQ(static_cast<std::size_t>(busy.closed), busy.opened.size());
}

TEST_F(FriendDbTest, ARisingEntryMovesInFrontOfEqualTotalsAndTheOthersAreRenumbered) {
    write(header_bytes(4) + entry_bytes(1, 0, "QQ1AAA", "B1", "", 5, 0, "") +
          entry_bytes(2, 0x10, "QQ2AAA", "B2", "", 2, 0, "two") +
          entry_bytes(3, 0, "QQ3AAA", "B3", "", 1, 1, "") +
          entry_bytes(4, 0, "QQ4AAA", "B4", "", 2, 0, "four"));
    db.open();
    db.note_sent(personal("QQ4AAA", "B4", ""));  // total 3: passes 2 and 3
    EXPECT_EQ(file(), header_bytes(4) + entry_bytes(1, 0, "QQ1AAA", "B1", "", 5, 0, "") +
                          entry_bytes(2, 0, "QQ4AAA", "B4", "", 3, 0, "four") +
                          entry_bytes(3, 0x10, "QQ2AAA", "B2", "", 2, 0, "two") +
                          entry_bytes(4, 0, "QQ3AAA", "B3", "", 1, 1, ""));
    db.note_sent(personal("QQ2AAA", "B2", ""));  // total 3 equals entry 2: goes in front
    EXPECT_EQ(field_get(db.entry(2)->call), "QQ2AAA");
    EXPECT_EQ(db.entry(2)->number, 2);
    EXPECT_EQ(field_get(db.entry(3)->call), "QQ4AAA");
    EXPECT_EQ(db.entry(3)->number, 3);

    cfg.friend_server_sort = 0;
    db.note_sent(personal("QQ3AAA", "B3", ""));
    db.note_sent(personal("QQ3AAA", "B3", ""));
    EXPECT_EQ(field_get(db.entry(4)->call), "QQ3AAA");
}

TEST_F(FriendDbTest, LookupsIgnoreCaseAndBbsLookupsWantACallsign) {
    write(header_bytes(3) + entry_bytes(1, 0, "QQ1ABC", "QQ2BBS", "TOK.JPN.AS", 0, 0, "") +
          entry_bytes(2, 0, "QQ1XYZ", "QQ2BBS", "OTHER", 0, 0, "") +
          entry_bytes(3, 0, "QQ4DEF", "LOCAL", "X.Y", 0, 0, ""));
    db.open();
    std::string bbs, route;
    EXPECT_EQ(db.address("qq1abc", bbs, route), 1u);
    EXPECT_EQ(bbs, "QQ2BBS");
    EXPECT_EQ(route, "TOK.JPN.AS");
    EXPECT_EQ(db.address("QQ9ZZZ", bbs, route), 0u);
    route.clear();
    EXPECT_EQ(db.route_of_bbs("qq2bbs", route), 1u);
    EXPECT_EQ(route, "TOK.JPN.AS");
    EXPECT_EQ(db.route_of_bbs("LOCAL", route), 0u);  // not a callsign
}

TEST_F(FriendDbTest, NothingIsReadOrWrittenWhileClosed) {
    db.open();
    db.close();
    std::string before = file();
    std::string bbs, route;
    EXPECT_EQ(db.address("QQ0BBB", bbs, route), 0u);
    db.note_sent(personal("QQ5XYZ", "QQ6BBS", ""));
    dir.write("m", "R:970106/1155Z 4711@QQ3BBS.KUMA.JPN.AS\r\n");
    db.note_received("QQ7ABC", from_bbs("QQ2BBS"), dir.file("m"));
    EXPECT_EQ(file(), before);
    db.open();
    EXPECT_EQ(db.find("QQ0BBB"), 1u);
}

TEST_F(FriendDbTest, ACountAboveTheEntriesPresentIsCutToThem) {
    write(header_bytes(9) + entry_bytes(1, 0, "QQ1ABC", "QQ2BBS", "", 0, 0, ""));
    db.open();
    EXPECT_EQ(db.count(), 1u);
    db.note_sent(personal("QQ5XYZ", "QQ6BBS", ""));
    EXPECT_EQ(db.find("QQ5XYZ"), 2u);
}

TEST_F(FriendDbTest, AFileThatCannotBeMadeIsFatal4) {
    cfg.system_dir = dir.path().string() + "/no/such/dir/";
    try {
        db.open();
        FAIL() << "open returned";
    } catch (const frame::FatalExit& e) {
        EXPECT_EQ(e.code, 4);
    }
    EXPECT_TRUE(sink.noticed("がオープンできません"));
}

// Runs a step in place of the program and records what it was given.
class EditorDouble : public platform::ProcessRunner {
  public:
    int run(const std::vector<std::string>& argv) override {
        calls.push_back(argv);
        if (during) during();
        return code;
    }
    int shell(const std::string&) override { return -1; }
    void restart(const std::vector<std::string>&) override {}
    std::vector<std::vector<std::string>> calls;
    std::function<void()> during;
    int code = 0;
};

TEST_F(FriendDbTest, TheEditorGetsTheClosedFileAndTheCountIsReadAgain) {
    ui::testing::ToolkitFixture rig;
    cfg.friend_path = "FRIEND -x";
    db.open();
    EditorDouble editor;
    bool was_open = true;
    editor.during = [&] {
        was_open = db.is_open();
        write(header_bytes(1) + entry_bytes(1, 0, "QQ1NEW", "QQ2BBS", "", 0, 0, ""));
    };
    db.edit(editor, rig.tk);
    ASSERT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0],
              (std::vector<std::string>{"FRIEND", "-x", dir.path().string() + "/ZABU.FRI"}));
    EXPECT_FALSE(was_open);
    EXPECT_TRUE(db.is_open());
    EXPECT_EQ(db.count(), 1u);
    EXPECT_EQ(db.find("QQ1NEW"), 1u);
}

TEST_F(FriendDbTest, AFailingEditorIsNamedInTheMainWindow) {
    ui::testing::ToolkitFixture rig;
    rig.tk.main_window_open("ZABU");
    db.open();
    EditorDouble editor;
    editor.code = -1;
    db.edit(editor, rig.tk);
    EXPECT_NE(rig.screen.dump().find("FRIEND"), std::string::npos);
    EXPECT_TRUE(db.is_open());
    EXPECT_EQ(db.count(), 2u);
}

TEST(FriendPrint, EntryLineAndHeading) {
    FriendEntry e;
    e.number = 7;
    e.sent = 12;
    e.received = 3;
    field_set(e.call, "QQ1ABC");
    field_set(e.bbs, "QQ2BBS");
    field_set(e.route, "TOK.JPN.AS");
    field_set(e.comment, "pal");
    EXPECT_EQ(FriendDb::print_line(e),
              "007       12   3 QQ1ABC@QQ2BBS.TOK.JPN.AS                       pal\n");
    EXPECT_NE(FriendDb::heading(5).find("(5"), std::string::npos);
}

// A failed write of an entry or of the count ends as fatal 42 with its
// cause; the next open finds the entries counted before.
TEST(FriendDbDisk, AFailedWriteOrAFullDiskIsFatal42AndKeepsWhatWasCounted) {
    using Op = platform::FakeFileSystem::Op;
    // clang-format off
    struct Case { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; int error; } cases[] = {
        {"entry write fails", {Op::kWrite, "ZABU.FRI", EIO},    1u << 20, EIO},
        {"count write fails", {Op::kWrite, "ZABU.FRI", EIO, 1}, 1u << 20, EIO},
        {"disk full",         {Op::kOpen, "none"},              10,       ENOSPC},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::RecordingSink sink;
        testing::ThrowingFatalHook fatal;
        config::Config cfg;
        cfg.system_dir = "/d/";
        RecordingBusy busy;
        platform::FakeFileSystem disk;
        FriendDb db{cfg, disk, busy};
        db.open();
        ASSERT_EQ(db.count(), 2u);
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        store::IndexRecord r;
        r.type = 'P';
        store::field_set(r.to, "QQ1ABC");
        try {
            db.note_sent(r);
            ADD_FAILURE() << "no fatal error";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, 42);
        }
        EXPECT_EQ(fatal.last_errno, c.error);
        EXPECT_EQ(frame::fatal_file_path(), "/d/ZABU.FRI");
        disk.faults_clear();
        FriendDb again{cfg, disk, busy};
        again.open();
        EXPECT_EQ(again.count(), 2u);
        EXPECT_EQ(again.find("QQ0AAA"), 2u);
    }
}

}  // namespace
}  // namespace zabu::friends
