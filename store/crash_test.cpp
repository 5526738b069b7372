// Kills a child process just before each write step of a workload (appends,
// an in-place record write, environment and BID writes, two reorganisations,
// a log rotation) and checks what the next start finds: a readable index
// whose count matches its records, ascending unique numbers, every body
// present and distinct, a counter above every stored number, and nothing
// that was safely stored before the workload lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "store/file_post.h"
#include "store/reorganise.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using testing::StoreFixture;

struct CrashProbe : IoProbe {
    int target = 0;  // 0: never
    int seen = 0;
    void step(const char*) override {
        if (target != 0 && ++seen == target) std::_Exit(77);
    }
};

constexpr std::int64_t kDay = 86400;

// Each message gets a serial as its subject and "body <serial>" as its body:
// renumbering gives numbers again, serials stay unique.
int serial = 0;
void put(StoreFixture& f, char type = 'B', std::uint8_t status = 0, std::int64_t age_s = 0) {
    std::string id = std::to_string(++serial);
    unsigned m = f.add(type, type == 'P' ? "QQ0AAA" : "ALL", status, age_s, id.c_str());
    StoreFixture::write_file(f.index->body_path(m), "body " + id + "\r\n");
}

// Before the workload: 6 messages; 3 is killed, 4 is old enough to expire.
void setup(StoreFixture& f) {
    serial = 0;
    f.open();
    put(f);
    put(f);
    put(f, 'B', kStatusKilled);
    put(f, 'B', 0, 30 * kDay);
    put(f, 'P');
    put(f, 'B', kStatusSaved);
}
// Messages the workload never deletes.
const std::set<std::string> kKept = {"body 1\r\n", "body 5\r\n", "body 6\r\n"};

void workload(StoreFixture& f) {
    for (int i = 0; i < 3; ++i) put(f);
    IndexRecord r;
    if (f.index->record_read(2, r) == 0) {
        r.status |= kStatusKilled;
        f.index->record_write(2, r);
    }
    f.env->block().startup_times++;
    f.env->env_write();
    f.bid->bid_record("BID1");
    f.bid->bid_age();
    Reorganiser reorg(*f.index, f.no_window, f.rotation);
    reorg.reorganise(false, 0, kReorgExpire);
    put(f);
    frame::SystemLog log(f.dir.file("ZABU.LOG"), f.clock, f.files);
    log.write("SYS", 1, "event");
    log.close();
    log_rotate(log, *f.index, "JA1KBB", f.plain_texts);
    reorg.reorganise(true, 1, 0);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void check_store(StoreFixture& f) {
    f.sink.notices.clear();
    try {
        f.open();
    } catch (const frame::FatalExit& e) {
        FAIL() << "start-up ends with fatal " << e.code;
    }
    const unsigned n = f.index->count();
    // At most one block past the count: an append killed before its header.
    const auto size = std::filesystem::file_size(f.index->path());
    EXPECT_GE(size, (n + 1) * 512ull);
    EXPECT_LE(size, (n + 2) * 512ull);
    unsigned prev = 0;
    std::set<std::string> bodies;
    IndexRecord r;
    for (unsigned i = 1; i <= n; ++i) {
        ASSERT_EQ(f.index->record_read(i, r), 0) << i;
        EXPECT_EQ(r.record_number, i);
        EXPECT_GT(r.message_number, prev) << "record " << i;
        prev = r.message_number;
        std::string path = f.index->body_path(r.message_number);
        ASSERT_TRUE(std::filesystem::exists(path)) << "body of " << r.message_number;
        std::string body = slurp(path);
        if (field_get(r.subject) != "system log file") {
            EXPECT_TRUE(bodies.insert(body).second) << "two records share " << body;
            // A renumbered record still names its own body.
            EXPECT_EQ(body, "body " + field_get(r.subject) + "\r\n");
        }
        EXPECT_EQ(f.index->record_find(r.message_number), 0);
    }
    EXPECT_GT(f.env->block().next_message_number, prev);
    for (const auto& b : kKept) EXPECT_TRUE(bodies.count(b)) << "lost " << b;
    EXPECT_TRUE(f.sink.notices.empty());
    EXPECT_FALSE(f.dir.exists("ZABU.REN"));
    // A plan the reorganisation wrote is always taken for its own index.
    EXPECT_FALSE(f.dir.exists("ZABU.REN.bad"));
}

TEST(Crash, KillBeforeEveryWriteStepLeavesAConsistentStore) {
    int completed_at = 0;
    for (int k = 1; k < 400 && completed_at == 0; ++k) {
        SCOPED_TRACE(k);
        CrashProbe probe;
        StoreFixture f(probe);
        f.clock.advance_s(20 * kDay);
        setup(f);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            probe.target = k;
            try {
                workload(f);
            } catch (...) {
                std::_Exit(3);
            }
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 77 || code == 0) << "child ended with " << code;
        if (code == 0) completed_at = k;
        check_store(f);
        // The store goes on working after the restart.
        serial = 1000;
        put(f);
        Reorganiser(*f.index, f.no_window, f.rotation).reorganise(false, 0, 0);
        check_store(f);
    }
    EXPECT_GT(completed_at, 30);  // the workload has that many write steps at least
}

}  // namespace
}  // namespace zabu::store
