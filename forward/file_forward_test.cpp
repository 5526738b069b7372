// Forwarding through .OUT and .INP files.
#include "forward/file_forward.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "forward/testing/forward_fixture.h"
#include "frame/fatal.h"
#include "platform/fake/fake_file_system.h"

namespace zabu::forward {
namespace {

using store::field_get;

class FileForwardTest : public ::testing::Test, public testing::ForwardFixture {
  protected:
    void SetUp() override { fx.cfg.file_fwd_dir = fx.dir.path().string() + "/"; }
    session::SessionResult run() { return file_forward(*services, state, "HOME"); }
};

TEST_F(FileForwardTest, OutgoingIsAppendedOnceAndMissingIncomingChangesNothingElse) {
    unsigned a = pending('P', "QQ1ABC", "QQ2BBS", "QQ0AAA01.001");
    unsigned m = record(a).message_number;
    unsigned count = fx.index->count();
    EXPECT_EQ(run(), session::SessionResult::kDone);
    std::string one =
        "SP QQ1ABC @ QQ2BBS < QQ0AAA $QQ0AAA01.001\r\n"
        "subject of QQ1ABC\r\n"
        "R:970106/1234Z @:QQ0AAA #:" +
        std::to_string(m) +
        "\r\n"
        "line one\r\nline two\r\n"
        "/EX\r\n";
    EXPECT_EQ(fx.dir.read("HOME.OUT"), one);
    EXPECT_EQ(record(a).status, store::kStatusForwarded);
    EXPECT_EQ(fx.index->count(), count);
    EXPECT_TRUE(view.saw("File Forwarding to HOME"));

    // a second run appends only what is new; a lost body is named
    unsigned b = pending('B', "ALL", "JPN");
    unsigned mb = record(b).message_number;
    std::filesystem::remove(fx.index->body_path(mb));
    run();
    std::string all = fx.dir.read("HOME.OUT");
    ASSERT_EQ(all.rfind(one, 0), 0u);
    EXPECT_EQ(all.substr(one.size()),
              "SB ALL @ JPN < QQ0AAA \r\nsubject of ALL\r\nR:970106/1234Z @:QQ0AAA #:" +
                  std::to_string(mb) + "\r\n\r\n*** file not found(" + fx.index->body_path(mb) +
                  ")\r\n/EX\r\n");
    EXPECT_EQ(fx.env->block().fwd_message, 2);
}

// A file partner whose [forward-identification] line names UTF-8 gets the
// message in UTF-8, its one unheld character told.
TEST_F(FileForwardTest, OutgoingIsInThePartnersSet) {
    fx.dir.write("ZABU.CFG",
                 "[distribution]\n* * * * HOME\n"
                 "[forward-identification]\nQQ2BBS HOME UTF-8\n");
    unsigned a = pending_in(Charset::kLatin1, sj("件名"),
                            "Gr\xFC\xDF"
                            "e \x85\r\n");
    unsigned m = record(a).message_number;
    EXPECT_EQ(run(), session::SessionResult::kDone);
    EXPECT_EQ(fx.dir.read("HOME.OUT"),
              "SP QQ1ABC @ QQ2BBS < QQ0AAA \r\n件名\r\nR:970106/1234Z @:QQ0AAA #:" +
                  std::to_string(m) + "\r\nGrüße \xEF\xBF\xBD\r\n/EX\r\n");
    EXPECT_EQ(fx.sink.notices.size(), 1u);
    EXPECT_TRUE(fx.sink.logged("ERR", "went with 1 characters UTF-8 cannot hold"));
}

TEST_F(FileForwardTest, IncomingIsStoredSkippingKnownAndThenDeleted) {
    fx.bid->bid_record("KNOWN1");
    unsigned next = fx.env->block().next_message_number;
    fx.dir.write("HOME.INP",
                 "SB ALL @ JPN < QQ5XYZ $KNOWN1\r\n"
                 "old subject\r\n"
                 "old body\r\n"
                 "/EX\r\n"
                 "SP QQ0AAA @ QQ0AAA < QQ5XYZ $NEW1\r\n"
                 "new subject\r\n"
                 "R:970106/1200Z @:QQ5XYZ #:99\r\n"
                 "new body\r\n"
                 "/EX\r\n"
                 "SX bad\r\n"
                 "skipped\r\n"
                 "/EX\r\n"
                 "SB ALL @ JPN < QQ5XYZ $CUT1\r\n"
                 "cut subject\r\n"
                 "no end\r\n");
    run();
    EXPECT_FALSE(fx.dir.exists("HOME.INP"));
    ASSERT_EQ(fx.index->count(), 2u);
    store::IndexRecord r = record(1);
    EXPECT_EQ(r.message_number, next);
    EXPECT_EQ(field_get(r.subject), "new subject");
    EXPECT_EQ(r.origin_number, 99);
    EXPECT_EQ(r.status & store::kStatusUnread, store::kStatusUnread);
    EXPECT_EQ(body(next), "R:970106/1200Z @:QQ5XYZ #:99\r\nnew body\r\n");
    EXPECT_TRUE(bids->bid_known("NEW1"));
    // a message the file cuts off is kept, killed
    EXPECT_EQ(record(2).status & store::kStatusKilled, store::kStatusKilled);
    EXPECT_FALSE(bids->bid_known("CUT1"));
    EXPECT_TRUE(fx.sink.logged("RXF", "SB ALL @ JPN < QQ5XYZ $KNOWN1"));
    EXPECT_TRUE(fx.sink.logged("TXF", "No"));
    EXPECT_TRUE(fx.sink.logged("TXF", ("OK " + std::to_string(next)).c_str()));
}

// Lines between two messages that are no entry command are passed over up
// to the next one, each logged; the message after them is stored.
TEST_F(FileForwardTest, LinesBetweenMessagesAreSkippedUpToTheNextEntryCommand) {
    fx.dir.write("HOME.INP",
                 "SB ALL @ JPN < QQ5XYZ $GAP1\r\nfirst\r\nbody one\r\n/EX\r\n"
                 "\r\n"
                 "-- next batch --\r\n"
                 "SB ALL @ JPN < QQ5XYZ $GAP2\r\nsecond\r\nbody two\r\n/EX\r\n");
    run();
    ASSERT_EQ(fx.index->count(), 2u);
    EXPECT_EQ(field_get(record(1).subject), "first");
    EXPECT_EQ(field_get(record(2).subject), "second");
    EXPECT_EQ(body(record(2).message_number), "body two\r\n");
    EXPECT_FALSE(fx.sink.logged("TXF", "No"));
    EXPECT_TRUE(fx.sink.logged("ERR", "no entry command, skipped: \"\""));
    EXPECT_TRUE(fx.sink.logged("ERR", "no entry command, skipped: \"-- next batch --\""));
}

// A line longer than a partner's line keeps its first 1022 bytes; its rest,
// a "/EX" in it too, is dropped, and the message goes on to its own end.
TEST_F(FileForwardTest, LongLineKeepsItsStartAndNeverEndsTheMessageEarly) {
    struct Case {
        std::string line;
        std::string kept;
        bool cut;
    };
    const std::string pad(1500, 'p');
    const Case cases[] = {
        {pad + "/EX", pad.substr(0, 1022), true},
        {pad.substr(0, 1023), pad.substr(0, 1022), true},
        {pad.substr(0, 1022), pad.substr(0, 1022), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.size());
        fx.sink.logs.clear();
        const unsigned before = fx.index->count();
        fx.dir.write("HOME.INP", "SB ALL @ JPN < QQ5XYZ $LONG" + std::to_string(c.line.size()) +
                                     "\r\nlong\r\n" + c.line + "\r\nlast\r\n/EX\r\n");
        run();
        ASSERT_EQ(fx.index->count(), before + 1);
        const auto& r = record(before + 1);
        EXPECT_EQ(r.status & store::kStatusKilled, 0);
        EXPECT_EQ(body(r.message_number), c.kept + "\r\nlast\r\n");
        EXPECT_EQ(fx.sink.logged("ERR", "a line longer than 1022 bytes was cut"), c.cut);
    }
}

// A DOS-style @FILE-FWD-DIR names a directory as every other directory key
// does: the files are read and written there, under their own names.
TEST_F(FileForwardTest, DosStyleDirectoryIsMapped) {
    std::filesystem::create_directory(fx.dir.path() / "FWD");
    ::setenv("ZABU_DRIVE_Q", fx.dir.path().c_str(), 1);
    fx.cfg.file_fwd_dir = "Q:\\FWD\\";
    unsigned a = pending('P', "QQ1ABC", "QQ2BBS", "QQ0AAA01.001");
    fx.dir.write("FWD/HOME.INP", "SB ALL @ JPN < QQ5XYZ $DOS1\r\nin\r\nbody\r\n/EX\r\n");
    EXPECT_EQ(run(), session::SessionResult::kDone);
    ::unsetenv("ZABU_DRIVE_Q");
    EXPECT_NE(fx.dir.read("FWD/HOME.OUT").find("SP QQ1ABC @ QQ2BBS"), std::string::npos);
    EXPECT_EQ(record(a).status, store::kStatusForwarded);
    EXPECT_FALSE(fx.dir.exists("FWD/HOME.INP"));
    EXPECT_TRUE(bids->bid_known("DOS1"));
}

// The station's link session is the one the run works on: it names the
// files as the partner, and what a forwarding session left in it (the
// partner, its mode) has no say over what is received.
TEST_F(FileForwardTest, TakesTheStationsLinkSession) {
    state.partner_mode = true;
    state.plain_user = true;
    fx.cfg.rcv_choice = 1;
    choice.accept = false;
    fx.dir.write("QQ3FWD.INP",
                 "SB ALL @ JPN $FILE1\r\nfrom the file\r\nbody\r\n/EX\r\n"
                 "SB ALL @ JPN\r\nno bid\r\nbody\r\n/EX\r\n");
    EXPECT_EQ(file_forward(*services, state, "QQ3FWD"), session::SessionResult::kDone);
    EXPECT_EQ(state.forward_id, "QQ3FWD");
    EXPECT_EQ(state.linked_station, "QQ0AAA");
    EXPECT_EQ(state.bbs_type, 5);
    EXPECT_EQ(state.bbs_name, "unknown");
    EXPECT_FALSE(state.partner_mode);
    EXPECT_FALSE(state.plain_user);
    ASSERT_EQ(fx.index->count(), 2u);
    EXPECT_TRUE(choice.asked.empty());
    EXPECT_EQ(field_get(record(1).from), "QQ0AAA");
    EXPECT_EQ(field_get(record(2).bid), "");  // a caller's bulletin would get one
    EXPECT_TRUE(fx.dir.exists("QQ3FWD.OUT"));
}

// Without its outgoing file the run fails; what waits stays pending and the
// incoming file is still taken.
TEST_F(FileForwardTest, AnOutgoingFileThatCannotBeOpenedFailsTheRun) {
    unsigned a = pending('P', "QQ1ABC", "QQ2BBS", "QQ0AAA01.001");
    fx.dir.write("HOME.INP", "SP QQ0AAA @ QQ0AAA < QQ5XYZ $NEW1\r\nnew\r\nbody\r\n/EX\r\n");
    std::filesystem::create_directory(fx.dir.path() / "HOME.OUT");  // where the file should be
    EXPECT_EQ(run(), session::SessionResult::kFailed);
    EXPECT_EQ(record(a).status, store::kStatusWaiting);
    EXPECT_TRUE(fx.sink.logged("ERR", "file forwarding: cannot open"));
    EXPECT_TRUE(bids->bid_known("NEW1"));
    EXPECT_FALSE(fx.dir.exists("HOME.INP"));
}

class FileForwardOnFakeDisk : public ::testing::Test,
                              protected platform::FakeDiskHolder,
                              public testing::ForwardFixture {
  protected:
    FileForwardOnFakeDisk() : ForwardFixture(disk) {
        fx.cfg.file_fwd_dir = fx.dir.path().string() + "/";
    }
};

// A write of the outgoing file that fails ends as fatal 42 with its cause;
// the message it was writing is still pending for the partner.
TEST_F(FileForwardOnFakeDisk, AFailedOrFullWriteOfTheOutgoingFileIsFatal42) {
    using Op = platform::FakeFileSystem::Op;
    // clang-format off
    struct Case { const char* what; platform::FakeFileSystem::Fault fault; std::uint64_t room; int error; } cases[] = {
        {"write fails", {Op::kWrite, "HOME.OUT", EIO}, 1u << 20, EIO},
        {"disk full",   {Op::kOpen, "none"},           20,       ENOSPC},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = fx.cfg.file_fwd_dir + "HOME.OUT";
        const std::string before = disk.contents(out);
        unsigned a = pending('P', "QQ1ABC", "QQ2BBS", "QQ0AAA01.001");
        disk.fault_add(c.fault);
        disk.capacity_set(disk.used() + c.room);
        try {
            file_forward(*services, state, "HOME");
            ADD_FAILURE() << "no fatal error";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, 42);
        }
        EXPECT_EQ(fx.fatal.last_errno, c.error);
        EXPECT_EQ(frame::fatal_file_path(), out);
        EXPECT_EQ(record(a).status, store::kStatusWaiting);
        // Nothing of the message is left in the file for the partner to read.
        EXPECT_EQ(disk.contents(out), before);
        disk.faults_clear();
        disk.capacity_set(std::uint64_t{1} << 30);
        EXPECT_EQ(file_forward(*services, state, "HOME"), session::SessionResult::kDone);
        EXPECT_EQ(record(a).status, store::kStatusForwarded);
        const std::string added = disk.contents(out).substr(before.size());
        EXPECT_EQ(added.rfind("SP QQ1ABC @ QQ2BBS < QQ0AAA $QQ0AAA01.001\r\n", 0), 0u) << added;
        EXPECT_EQ(added.find("SP ", 1), std::string::npos) << added;
    }
}

// A body that cannot be read goes neither whole nor in part into the
// outgoing file: it stays pending, and the messages after it go.
TEST_F(FileForwardOnFakeDisk, AnUnreadableBodyStaysOutAndPending) {
    const std::string out = fx.cfg.file_fwd_dir + "HOME.OUT";
    unsigned a = pending('B', "ALL", "JPN", "", "body a\r\n");
    unsigned b = pending('B', "ALL", "JPN", "", "body b\r\n");
    disk.fault_add(
        {platform::FakeFileSystem::Op::kShortRead, fx.index->body_path(record(a).message_number)});
    EXPECT_EQ(file_forward(*services, state, "HOME"), session::SessionResult::kDone);
    const std::string written = disk.contents(out);
    EXPECT_EQ(written.find("body a"), std::string::npos) << written;
    EXPECT_NE(written.find("body b\r\n/EX\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("SB "), written.rfind("SB "));
    EXPECT_EQ(record(a).status, store::kStatusWaiting);
    EXPECT_EQ(record(b).status, store::kStatusForwarded);
    EXPECT_TRUE(fx.sink.logged("ERR", "cannot be read"));
}

}  // namespace
}  // namespace zabu::forward
