// The store on a disk that fails: every write step that fails ends the
// program with the write error and its report, and the next start finds
// every message stored before intact; short reads are told apart from data.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "common/text.h"
#include "frame/fatal.h"
#include "platform/fake/fake_file_system.h"
#include "store/file_post.h"
#include "store/reorganise.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using Fault = platform::FakeFileSystem::Fault;
using Op = platform::FakeFileSystem::Op;

class DiskFaults : public ::testing::Test {
  protected:
    // Two messages stored, bodies on the same disk.
    void SetUp() override {
        fx.open();
        put("first");
        put("second");
    }
    // An empty disk with the two messages again.
    void fresh() {
        disk.faults_clear();
        for (const auto& name : disk.names()) disk.remove(name);
        SetUp();
    }
    unsigned put(const char* subject, const char* bid = "") {
        IndexRecord r;
        fx.index->record_new(r, fx.cfg.mycall);
        field_set(r.subject, subject);
        field_set(r.bid, bid);
        std::string body = std::string("body ") + subject + "\r\n";
        EXPECT_EQ(platform::file_replace(disk, fx.index->body_path(r.message_number), body), 0);
        r.size = static_cast<std::uint16_t>(body.size());
        fx.index->record_append(r, {.distribution = fx.no_distribution, .program_called = false});
        return r.message_number;
    }
    // The fatal code step ends with, or 0 when it returns.
    int fatal_of(const std::function<void()>& step) {
        try {
            step();
        } catch (const frame::FatalExit& e) {
            return e.code;
        }
        return 0;
    }
    std::string report() const {
        return frame::fatal_report(42, fx.fatal.last_errno, frame::fatal_file_path());
    }
    // What the next start finds once the disk works again: the subjects in
    // record order, after checking the index holds together.
    std::vector<std::string> restart() {
        disk.faults_clear();
        disk.capacity_set(std::uint64_t{1} << 30);
        fx.sink.notices.clear();
        if (int code = fatal_of([&] { fx.open(); })) {
            ADD_FAILURE() << "start-up ends with fatal " << code;
            return {};
        }
        std::vector<std::string> subjects;
        unsigned prev = 0;
        IndexRecord r;
        for (unsigned n = 1; n <= fx.index->count(); ++n) {
            if (fx.index->record_read(n, r) != 0) {
                ADD_FAILURE() << "record " << n << " unreadable";
                continue;
            }
            EXPECT_GT(r.message_number, prev);
            prev = r.message_number;
            subjects.push_back(field_get(r.subject));
        }
        EXPECT_GT(fx.env->block().next_message_number, prev);
        EXPECT_TRUE(fx.sink.notices.empty());
        return subjects;
    }

    platform::FakeFileSystem disk;
    zabu::testing::StoreFixture fx{disk};
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each write of an append that fails, and the disk filling up under it.
TEST_F(DiskFaults, AFailedWriteWhileStoringIsFatal42AndLosesNothingStoredBefore) {
    // clang-format off
    struct Case { const char* what; Fault fault; int error; bool counted; } cases[] = {
        {"index record",  {Op::kWrite,  "ZABU.IDX",     EIO},       EIO,    false},
        {"index header",  {Op::kWrite,  "ZABU.IDX",     EIO, 1},    EIO,    false},
        {"index flush",   {Op::kSync,   "ZABU.IDX",     EIO},       EIO,    false},
        {"env write",     {Op::kWrite,  "ZABU.ENV.tmp", ENOSPC},    ENOSPC, true},
        {"env flush",     {Op::kSync,   "ZABU.ENV.tmp", EIO},       EIO,    true},
        {"env rename",    {Op::kRename, "ZABU.ENV",     EACCES},    EACCES, true},
        {"bid append",    {Op::kWrite,  "ZABU.BID",     EIO},       EIO,    false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const std::string env_before = disk.contents(fx.env->path());
        disk.fault_add(c.fault);
        EXPECT_EQ(fatal_of([&] { put("third", "QQ1ABC01.003"); }), 42);
        EXPECT_EQ(fx.fatal.last_errno, c.error);
        EXPECT_TRUE(has(report(), frame::fatal_message(42)));
        EXPECT_TRUE(has(report(), frame::file_error_text(c.error)));
        // A whole-file rewrite that failed left the old file and no temporary.
        EXPECT_FALSE(disk.exists(fx.env->path() + ".tmp"));
        if (c.fault.name_end.find("ENV") != std::string::npos) {
            EXPECT_EQ(disk.contents(fx.env->path()), env_before);
        }
        std::vector<std::string> want{"first", "second"};
        if (c.counted) want.push_back("third");
        EXPECT_EQ(restart(), want);
    }
}

TEST_F(DiskFaults, AFullDiskWhileStoringIsFatal42WithTheDiskFullText) {
    // Room for the body, not for the index record.
    disk.capacity_set(disk.used() + 100);
    EXPECT_EQ(fatal_of([&] { put("third"); }), 42);
    EXPECT_EQ(fx.fatal.last_errno, ENOSPC);
    EXPECT_EQ(frame::fatal_file_path(), fx.index->path());
    EXPECT_TRUE(has(report(), sj("ディスクが一杯です")));
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second"}));
    // The disk has room again: the next message is stored after them.
    put("third");
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(DiskFaults, PostingAFileOnAFullDiskStoresNoRecordAndLeavesNoPartBody) {
    disk.put(fx.dir.file("NOTE.TXT"), std::string(4000, 'x'));
    const unsigned next = fx.env->block().next_message_number;
    disk.capacity_set(disk.used() + 1000);
    EXPECT_EQ(fatal_of([&] {
                  store_file_as_message(*fx.index, fx.dir.file("NOTE.TXT"), "note", "QQ0AAA",
                                        fx.plain_texts);
              }),
              42);
    EXPECT_EQ(fx.fatal.last_errno, ENOSPC);
    EXPECT_FALSE(disk.exists(fx.index->body_path(next)));
    EXPECT_FALSE(disk.exists(fx.index->body_path(next) + ".tmp"));
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(DiskFaults, AStatusReportTheDiskDoesNotTakeIsFatal42) {
    const std::string report = fx.dir.file("STATUS.TXT");
    disk.capacity_set(disk.used() + 100);
    EXPECT_EQ(fatal_of([&] { fx.env->status_report(report, "w", {}); }), 42);
    EXPECT_EQ(fx.fatal.last_errno, ENOSPC);
    EXPECT_EQ(frame::fatal_file_path(), report);
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(fx.env->status_report(report, "w", {}), 0);
    EXPECT_EQ(disk.contents(report).rfind("Version: ", 0), 0u);
}

// BID lookups follow the file on the disk: lines appended by anyone, a file
// put in its place, and reads that come back short.
TEST_F(DiskFaults, BidLookupsFollowTheFileThroughShortReadsAndAReplacement) {
    fx.bid->bid_record("AAA01.001");
    disk.fault_add({Op::kShortRead, "ZABU.BID"});
    EXPECT_EQ(fx.bid->bid_known("AAA01.001"), 1);
    platform::File other(disk);
    ASSERT_EQ(other.open_append(fx.bid->path()), 0);
    const std::string line = "852508800 BBB01.002\r\n";
    ASSERT_EQ(other.write_at(0, line.data(), line.size()), static_cast<long>(line.size()));
    EXPECT_EQ(fx.bid->bid_known("BBB01.002"), 1);
    EXPECT_EQ(fx.bid->bid_known("AAA01.001"), 1);
    // The same size, another file: read again from its start.
    disk.put(fx.bid->path(), std::string(disk.contents(fx.bid->path()).size() - 23, ' ') +
                                 "\r\n852508800 CCC01.003\r\n");
    EXPECT_EQ(fx.bid->bid_known("CCC01.003"), 1);
    EXPECT_EQ(fx.bid->bid_known("AAA01.001"), 0);
    disk.remove(fx.bid->path());
    EXPECT_EQ(fx.bid->bid_known("CCC01.003"), 0);
}

// A log that reads short is neither posted nor deleted at its rotation.
TEST_F(DiskFaults, ALogThatReadsShortStaysWhereItIs) {
    fx.cfg.expire_logfile = 1;
    frame::SystemLog log(fx.dir.file("ZABU.LOG"), fx.clock, disk);
    log.write("SYS", 1, "an event worth keeping");
    const std::string text = disk.contents(log.path());
    disk.fault_add({Op::kShortRead, "ZABU.LOG"});
    log_rotate(log, *fx.index, "QQ0AAA", fx.plain_texts);
    EXPECT_EQ(disk.contents(log.path()), text);
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second"}));
    // Read whole, it is posted and then deleted.
    log_rotate(log, *fx.index, "QQ0AAA", fx.plain_texts);
    EXPECT_FALSE(disk.exists(log.path()));
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second", "system log file"}));
}

// The reorganisation's new index is built beside the old one; a swap that
// fails leaves the old index, and the next start drops the half-done run.
TEST_F(DiskFaults, AReorganisationWhoseSwapFailsKeepsTheOldIndex) {
    IndexRecord r;
    ASSERT_EQ(fx.index->record_read(1, r), 0);
    r.status |= kStatusKilled;
    fx.index->record_write(1, r);
    disk.fault_add({Op::kRename, "ZABU.IDX", EIO});
    Reorganiser reorg(*fx.index, fx.no_window, fx.rotation);
    EXPECT_EQ(fatal_of([&] { reorg.reorganise(false, 0, 0); }), 42);
    EXPECT_EQ(fx.fatal.last_errno, EIO);
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(disk.exists(index_tmp_path(fx.index->folder())));
    EXPECT_FALSE(disk.exists(plan_path(fx.index->folder())));
    // Nothing was deleted for a run that never took place.
    EXPECT_TRUE(disk.exists(fx.index->body_path(r.message_number)));
}

TEST_F(DiskFaults, AShortRecordReadIsABadRecordAndAShortHeaderReadIsFatal43) {
    disk.fault_add({Op::kShortRead, "ZABU.IDX"});
    IndexRecord r;
    EXPECT_EQ(fx.index->record_read(1, r), -1);
    ASSERT_FALSE(fx.sink.notices.empty());
    EXPECT_EQ(fx.sink.notices.back().text, sj("ZABU.IDX(record = 1)が不良です"));
    EXPECT_EQ(fx.index->record_find(2), -1);
    EXPECT_EQ(fatal_of([&] { fx.open(); }), 43);
    EXPECT_EQ(restart(), (std::vector<std::string>{"first", "second"}));
}

// A short read is never taken for the file: the environment file is kept
// (not deleted as one of another format) and ZABU.BID is not aged from a part.
TEST_F(DiskFaults, AShortReadNeverRewritesOrDeletesTheFileItCameFrom) {
    fx.bid->bid_record("OLD01.001");
    fx.clock.set_unix_time(fx.clock.unix_time() + 400 * 86400);
    fx.bid->bid_record("NEW01.001");
    const std::string bids = disk.contents(fx.bid->path());
    const std::string env = disk.contents(fx.env->path());
    disk.fault_add({Op::kShortRead, "ZABU.BID"});
    disk.fault_add({Op::kShortRead, "ZABU.ENV"});
    fx.bid->bid_age();
    EXPECT_EQ(disk.contents(fx.bid->path()), bids);
    fx.index.reset();
    EXPECT_EQ(fatal_of([&] { fx.open(); }), 45);
    EXPECT_EQ(disk.contents(fx.env->path()), env);
    disk.faults_clear();
    fx.bid->bid_age();
    EXPECT_EQ(disk.contents(fx.bid->path()).find("OLD01"), std::string::npos);
    EXPECT_NE(disk.contents(fx.bid->path()).find("NEW01"), std::string::npos);
}

}  // namespace
}  // namespace zabu::store
