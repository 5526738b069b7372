// Index operations: creation, search, append with hold and hooks, body paths,
// duplicate check, and the counter above the stored numbers.
#include <gtest/gtest.h>

#include "common/text.h"
#include "store/reorganise.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using testing::StoreFixture;

TEST(Index, MissingIndexIsCreatedAndCounted) {
    StoreFixture f;
    f.open();
    EXPECT_EQ(f.index->count(), 0u);
    EXPECT_EQ(f.dir.read("ZABU.IDX"), std::string(512, '\0'));
    EXPECT_NE(f.sink.startup_text.find(sj("インデックスファイル(")), std::string::npos);
    EXPECT_EQ(f.env->block().make_datadisk, 2);  // 1 at creation of the env file, +1
    f.open();                                    // an existing index is not counted again
    EXPECT_EQ(f.env->block().make_datadisk, 2);
}

TEST(Index, ReadPastCountFailsQuietly) {
    StoreFixture f;
    f.open();
    f.add();
    EXPECT_EQ(f.index->record_read(1), 0);
    EXPECT_EQ(f.index->record_read(2), -1);
    EXPECT_EQ(f.index->record_read(0), -1);
    EXPECT_TRUE(f.sink.notices.empty());
    for (unsigned n : {0u, 3u}) EXPECT_THROW(f.index->record_write(n), frame::FatalExit) << n;
    EXPECT_EQ(f.dir.read("ZABU.IDX").substr(0, 4), std::string("\0\0\1\0", 4));
}

// Stores records with the given message numbers (ascending).
void fill(StoreFixture& f, std::initializer_list<unsigned> numbers) {
    for (unsigned m : numbers) {
        f.env->block().next_message_number = static_cast<std::uint16_t>(m);
        f.add();
    }
}

TEST(Index, BinarySearch) {
    struct Case {
        std::vector<unsigned> stored;
        unsigned m;
        int found;
    };
    // clang-format off
    const Case cases[] = {
        {{}, 1, -1},                                        // empty index
        {{5, 9, 12}, 9, 0}, {{5, 9, 12}, 10, -1},
        {{5, 9, 12}, 5, 0}, {{5, 9, 12}, 12, 0},           // both ends
        {{5, 9, 12}, 4, -1}, {{5, 9, 12}, 13, -1}, {{5, 9, 12}, 0, -1},
        {{7}, 7, 0}, {{7}, 8, -1},
        {{100, 32767, 32768, 40000, 65535}, 40000, 0},      // unsigned compare
        {{100, 32767, 32768, 40000, 65535}, 65535, 0},
        {{100, 32767, 32768, 40000, 65535}, 32768, 0},
        {{100, 32767, 32768, 40000, 65535}, 50000, -1},
    };
    // clang-format on
    for (const auto& c : cases) {
        StoreFixture f;
        f.open();
        for (unsigned m : c.stored) fill(f, {m});
        EXPECT_EQ(f.index->record_find(c.m), c.found) << c.m;
        if (c.found == 0) {
            EXPECT_EQ(f.index->buffer().message_number, c.m);
        }
    }
}

TEST(Index, BinarySearchFindsEveryOneOfManyAndNoGap) {
    StoreFixture f;
    f.open();
    for (unsigned m = 2; m <= 600; m += 2) fill(f, {m});
    for (unsigned m = 1; m <= 601; ++m)
        EXPECT_EQ(f.index->record_find(m), m % 2 == 0 ? 0 : -1) << m;
}

// A block past the count (an append killed before its header write) is
// not a record: on an empty index the first probe would land on it.
TEST(Index, BinarySearchNeverReadsPastTheCount) {
    StoreFixture f;
    f.open();
    f.add();
    f.index->index_close();
    std::string bytes = f.dir.read("ZABU.IDX");
    bytes[2] = 0;  // count 0, block 1 left behind
    f.dir.write("ZABU.IDX", bytes);
    f.open();
    ASSERT_EQ(f.index->count(), 0u);
    EXPECT_EQ(f.index->record_find(1), -1);
    EXPECT_TRUE(f.sink.notices.empty());
}

// The count is 16 bits: an append must never wrap it to an empty index.
TEST(Index, AppendRefusedAtTheLastSearchableCount) {
    StoreFixture f;
    f.open();
    f.index->index_close();
    for (unsigned count : {65533u, 65535u}) {
        std::string header(512, '\0');
        header[2] = static_cast<char>(count & 0xFF);
        header[3] = static_cast<char>(count >> 8);
        f.dir.write("ZABU.IDX", header);
        // The records are there (all zero): a sparse file of count + 1 blocks.
        const std::uintmax_t size = (count + 1ull) * 512;
        std::filesystem::resize_file(f.dir.file("ZABU.IDX"), size);
        f.open();
        ASSERT_EQ(f.index->count(), count);
        IndexRecord r;
        f.index->record_new(r, "QQ0AAA");
        try {
            f.index->record_append(r, {f.no_distribution, false});
            ADD_FAILURE() << "stored at count " << count;
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, 44);
        }
        EXPECT_EQ(std::filesystem::file_size(f.dir.file("ZABU.IDX")), size);
        EXPECT_EQ(f.dir.read("ZABU.IDX").substr(0, 512), header) << count;
    }
}

// Message 65535 leaves no number above the stored ones: the counter must
// not wrap to a stored number, whether the environment was kept, lost, or
// the top number was just stored. Storing is refused until a renumbering
// run, which the counter at the top asks for.
TEST(Index, NumberAtTheTopIsNeverGivenAgain) {
    const char* kText =
        "使えるメッセージ番号がありません(格納済み最大:65535)。リナンバーで整理してください";
    enum class Then { kStore, kReopen, kFreshEnv };
    for (Then then : {Then::kStore, Then::kReopen, Then::kFreshEnv}) {
        SCOPED_TRACE(static_cast<int>(then));
        StoreFixture f;
        f.open();
        fill(f, {1, 65535});
        if (then == Then::kFreshEnv) std::filesystem::remove(f.env->path());
        if (then != Then::kStore) {
            f.open();
            EXPECT_EQ(f.env->block().next_message_number, 65535);
            EXPECT_TRUE(f.sink.noticed(kText));
            EXPECT_TRUE(f.sink.logged("ERR", kText));
        }
        const std::string idx = f.dir.read("ZABU.IDX");
        IndexRecord r;
        f.index->record_new(r, "QQ0AAA");
        EXPECT_NE(r.message_number, 1u);
        f.sink.logs.clear();
        try {
            f.index->record_append(r, {f.no_distribution, false});
            ADD_FAILURE() << "stored as " << r.message_number;
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, 44);
        }
        EXPECT_TRUE(f.sink.logged("ERR", kText));
        EXPECT_EQ(f.dir.read("ZABU.IDX"), idx);
        EXPECT_EQ(f.dir.read("1"), "body 1\r\n");
        EXPECT_EQ(f.dir.read("65535"), "body 65535\r\n");
        // The next reorganisation renumbers, and numbers are free again.
        f.env->block().next_message_number = 65535;
        Reorganiser(*f.index, f.no_window, f.rotation).reorganise(false, 0, 0);
        EXPECT_EQ(f.numbers(), (std::vector<unsigned>{2, 3}));
        EXPECT_EQ(f.dir.read("3"), "body 65535\r\n");
        EXPECT_EQ(f.add(), 4u);
    }
}

TEST(Index, NewRecordDefaults) {
    StoreFixture f;
    f.open();
    f.add();
    IndexRecord r;
    f.index->record_new(r, "JA6XXXX");
    EXPECT_EQ(r.record_number, 2);
    EXPECT_EQ(r.message_number, 2);
    EXPECT_EQ(r.origin_number, 2);
    EXPECT_EQ(r.type, 'B');
    EXPECT_EQ(field_get(r.to), "ALL");
    EXPECT_EQ(field_get(r.from), "JA6XXX");  // at most 6 characters
    EXPECT_EQ(field_get(r.from_bbs), "QQ0AAA");
    EXPECT_EQ(r.receive_date, 852508800u);
    EXPECT_EQ(r.post_date, r.receive_date);
    EXPECT_EQ(r.forward_after, r.receive_date);
    EXPECT_EQ(field_get(r.date_text), "0106/0900");  // TZ=Asia/Tokyo
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(field_get(r.slots[0].station), "");
}

TEST(Index, AppendHoldByMode) {
    struct Case {
        std::uint16_t mode;
        bool called;
        char type;
        bool held;
    };
    // clang-format off
    const Case cases[] = {
        {0, false, 'B', false},
        {1, false, 'B', true},  {1, false, 'P', false},  // personal needs bit 2
        {1, true, 'B', false},                           // called session needs bit 1
        {3, true, 'B', true},   {3, true, 'P', false},
        {7, true, 'P', true},   {5, false, 'P', true},  {5, true, 'P', false},
        {6, false, 'B', false},                          // bit 0 off: never
    };
    // clang-format on
    for (const auto& c : cases) {
        StoreFixture f;
        f.cfg.hold_mode = c.mode;
        f.open();
        IndexRecord r;
        f.index->record_new(r, "QQ0AAA");
        r.type = c.type;
        f.index->record_append(r, {.distribution = f.no_distribution, .program_called = c.called});
        ASSERT_EQ(f.index->record_read(1), 0);
        SCOPED_TRACE(::testing::Message() << c.mode << c.called << c.type);
        EXPECT_EQ((f.index->buffer().status & kStatusHeld) != 0, c.held);
        EXPECT_EQ(f.sink.noticed("メッセージをHOLDしました"), c.held);
    }
}

// Marks every record it sees as waiting to be forwarded.
struct CountingDistributor : Distributor {
    void distribute(IndexRecord& r) const override {
        ++seen;
        r.status |= kStatusWaiting;
    }
    mutable int seen = 0;
};

TEST(Index, AppendRecordsBidDistributesAndCounts) {
    StoreFixture f;
    f.open();
    IndexRecord r;
    CountingDistributor distribution;
    const AppendOptions o{.distribution = distribution, .program_called = false};
    f.index->record_new(r, "JA6XXX");
    field_set(r.to, "qq0aaa");
    field_set(r.bid, "BID1");
    f.index->record_append(r, o);
    f.index->record_new(r, "JA6XXX");
    field_set(r.to, "ZABUNET");
    f.index->record_append(r, o);
    f.index->record_new(r, "JA6XXX");  // stored killed: no BID, no distribution, no mark
    field_set(r.bid, "BID3");
    r.status = kStatusKilled;
    f.index->record_append(r, o);

    EXPECT_EQ(f.index->count(), 3u);
    EXPECT_EQ(distribution.seen, 2);
    EXPECT_EQ(f.index->mail_to_own, 1u);
    EXPECT_EQ(f.index->mail_to_zabu, 1u);
    EXPECT_EQ(f.bid->bid_known("BID1"), 1);
    EXPECT_EQ(f.bid->bid_known("BID3"), 0);
    EXPECT_TRUE(f.env->active_get(1));
    EXPECT_TRUE(f.env->active_get(2));
    EXPECT_FALSE(f.env->active_get(3));
    EXPECT_EQ(f.env->active_count(3), 2u);
    EXPECT_EQ(f.env->block().next_message_number, 4);
    EXPECT_EQ(f.env->block().store_count, 3);
    ASSERT_EQ(f.index->record_read(1), 0);
    EXPECT_TRUE(f.index->buffer().status & kStatusWaiting);  // the distribution is stored

    f.open();  // everything was on disk
    EXPECT_EQ(f.index->count(), 3u);
    EXPECT_EQ(f.env->block().next_message_number, 4);
    EXPECT_EQ(f.env->active_count(3), 2u);
}

TEST(Index, ActiveCountIsCachedUntilAMarkChanges) {
    StoreFixture f;
    f.open();
    f.env->active_set(1, true);
    f.env->active_set(17, true);
    EXPECT_EQ(f.env->active_count(20), 2u);
    f.env->active_set(17, false);
    EXPECT_EQ(f.env->active_count(20), 1u);
    EXPECT_EQ(f.env->active_count(0), 0u);
    EXPECT_EQ(f.env->block().active_marks[1], 0);
    f.env->active_set(17, true);
    EXPECT_EQ(f.env->block().active_marks[1], 0x0002);
}

TEST(Index, BodyPaths) {
    struct Case {
        std::uint16_t fdd;
        unsigned m;
        const char* rel;
        const char* dir;
    };
    // clang-format off
    const Case cases[] = {
        {0, 1234, "1234", nullptr},
        {1, 1234, "1200/1234", "1200"},
        {1, 99, "0/99", "0"},
        {1, 100, "100/100", "100"},
        {1, 65535, "65500/65535", "65500"},
    };
    // clang-format on
    for (const auto& c : cases) {
        StoreFixture f;
        f.cfg.fdd = c.fdd;
        f.open();
        EXPECT_EQ(f.index->body_path(c.m), f.cfg.folder_dir + c.rel);
        if (c.dir) {
            EXPECT_TRUE(std::filesystem::is_directory(f.dir.path() / c.dir)) << c.dir;
        }
        EXPECT_EQ(f.index->body_path(c.m), f.cfg.folder_dir + c.rel);  // existing dir is fine
    }
}

TEST(Index, DosFolderValueIsMapped) {
    StoreFixture f;
    testing::ScopedCwd cwd(f.dir.path());
    f.cfg.folder_dir = "B:\\";
    f.cfg.system_dir = "A:\\";
    ::unsetenv("ZABU_DRIVE_A");
    ::unsetenv("ZABU_DRIVE_B");
    f.open();
    EXPECT_EQ(f.index->body_path(12), "./12");
    EXPECT_TRUE(f.dir.exists("ZABU.IDX"));
    EXPECT_TRUE(f.dir.exists("ZABU.ENV"));
}

// Store objects made before the configuration is read find their files where
// the configuration says once they open, and tell whether they are open.
TEST(Index, FilesAreNamedByTheConfigurationAsItIsWhenTheyOpen) {
    StoreFixture f;
    std::filesystem::create_directory(f.dir.path() / "cwd");
    testing::ScopedCwd cwd(f.dir.path() / "cwd");
    config::Config cfg;  // not read yet
    EnvFile env(cfg, f.clock, f.files, f.no_probe);
    BidFile bid(cfg, f.clock, f.files, f.busy, f.no_probe);
    Index index(cfg, f.clock, f.files, env, bid, f.no_probe);
    EXPECT_FALSE(env.is_open());
    EXPECT_FALSE(index.is_open());
    cfg = f.cfg;
    env.env_open();
    index.index_open();
    bid.bid_record("QQ1ABC01.001");
    EXPECT_TRUE(env.is_open());
    EXPECT_TRUE(index.is_open());
    EXPECT_TRUE(f.dir.exists("ZABU.ENV"));
    EXPECT_TRUE(f.dir.exists("ZABU.IDX"));
    EXPECT_TRUE(f.dir.exists("ZABU.BID"));
    EXPECT_FALSE(f.dir.exists("cwd/ZABU.IDX"));
    index.index_close();
    env.env_close();
    EXPECT_FALSE(env.is_open());
    EXPECT_FALSE(index.is_open());
}

TEST(Index, DuplicateCheck) {
    StoreFixture f;
    f.open();
    IndexRecord probe;
    f.index->record_new(probe, "X");
    probe.origin_number = 77;
    field_set(probe.subject, "Hello");
    EXPECT_EQ(f.index->duplicate_check(probe), -1);  // empty index
    for (const char* subject : {"Hello world", "Other", "Hello again"}) {
        IndexRecord r;
        f.index->record_new(r, "X");
        r.origin_number = 77;
        field_set(r.subject, subject);
        f.index->record_append(r, {f.no_distribution, false});
    }
    EXPECT_EQ(f.index->duplicate_check(probe), 3);  // the highest first
    probe.origin_number = 78;
    EXPECT_EQ(f.index->duplicate_check(probe), -1);
    probe.origin_number = 77;
    field_set(probe.subject, "Hello worlds");  // longer than the stored subject
    EXPECT_EQ(f.index->duplicate_check(probe), -1);
    f.cfg.second_check = 0;
    field_set(probe.subject, "Other");
    EXPECT_EQ(f.index->duplicate_check(probe), -1);
}

// The table behind the check is read once: every later write (append, edit,
// reorganisation) must show in it, or a duplicate slips in or a message is
// wrongly skipped.
TEST(Index, DuplicateTableFollowsEveryWrite) {
    StoreFixture f;
    f.open();
    f.add('B', "ALL", 0, 0, "first");
    IndexRecord probe;
    f.index->record_new(probe, "X");
    auto ask = [&](unsigned origin, const char* subject) {
        probe.origin_number = static_cast<std::uint16_t>(origin);
        field_set(probe.subject, subject);
        return f.index->duplicate_check(probe);
    };
    EXPECT_EQ(ask(1, "first"), 1);  // loads the table
    unsigned second = f.add('B', "ALL", kStatusKilled, 0, "second");
    EXPECT_EQ(ask(second, "sec"), static_cast<int>(second));  // appended after the load

    // An edit moves the record to its new origin number and subject.
    ASSERT_EQ(f.index->record_read(2), 0);
    f.index->buffer().origin_number = 500;
    field_set(f.index->buffer().subject, "edited");
    f.index->record_write(2);
    EXPECT_EQ(ask(second, "sec"), -1);
    EXPECT_EQ(ask(500, "edit"), static_cast<int>(second));

    // The reorganisation drops the killed record 2.
    Reorganiser(*f.index, f.no_window, f.rotation).reorganise(false, 0, 0);
    ASSERT_EQ(f.index->count(), 1u);
    EXPECT_EQ(ask(500, "edit"), -1);
    EXPECT_EQ(ask(1, "first"), 1);

    // A fresh start reads the same answers from the file.
    f.add('B', "ALL", 0, 0, "third");
    f.open();
    EXPECT_EQ(ask(3, "third"), 3);
    EXPECT_EQ(ask(1, "first"), 1);
}

// The operator deleted ZABU.ENV: numbering must go on above the stored
// messages, or a new message would overwrite a stored body.
TEST(Index, FreshEnvironmentBesideStoredRecordsContinuesNumbering) {
    StoreFixture f;
    f.open();
    fill(f, {1, 2, 40});
    std::filesystem::remove(f.env->path());
    f.open();
    EXPECT_TRUE(f.env->created());
    EXPECT_EQ(f.env->block().next_message_number, 41);
    unsigned m = f.add();
    EXPECT_EQ(m, 41u);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1, 2, 40, 41}));
    EXPECT_EQ(f.dir.read("40"), "body 40\r\n");
}

}  // namespace
}  // namespace zabu::store
