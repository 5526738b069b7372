// Reorganisation: what each option deletes, renumbering, the marks, the
// dialog and the automatic run, and the log posted as a message.
#include "store/reorganise.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/colors.h"
#include "common/text.h"
#include "store/file_post.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

using testing::StoreFixture;

struct Window : ReorgWindow {
    bool open(const std::string& t) override {
        title = t;
        return opened = true;
    }
    void line(int attr, const IndexRecord& r) override {
        lines.push_back(attr);
        subjects.push_back(field_get(r.subject));
    }
    void close() override { closed = true; }
    void free_space_changed() override { ++free_space_shown; }
    bool opened = false, closed = false;
    std::string title;
    int free_space_shown = 0;
    std::vector<int> lines;
    std::vector<std::string> subjects;
};

constexpr std::int64_t kDay = 86400;

struct ReorgFixture : StoreFixture {
    ReorgFixture() { open(); }
    ReorgCounts run(bool renumber = false, unsigned start = 0, unsigned options = 0) {
        Reorganiser reorg(*index, window, rotation);
        return reorg.reorganise(renumber, start, options);
    }
    Window window;
};

TEST(Reorganise, KilledRecordGoesAndTheRestCloseUp) {
    ReorgFixture f;
    for (int i = 1; i <= 5; ++i) f.add('B', "ALL", i == 3 ? kStatusKilled : 0);
    ReorgCounts c = f.run();
    EXPECT_EQ(c.before, 5u);
    EXPECT_EQ(c.after, 4u);
    EXPECT_EQ(c.deleted, 1u);
    EXPECT_EQ(c.expired, 0u);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1, 2, 4, 5}));
    IndexRecord r;
    for (unsigned n = 1; n <= 4; ++n) {
        ASSERT_EQ(f.index->record_read(n, r), 0);
        EXPECT_EQ(r.record_number, n);
    }
    EXPECT_EQ(std::filesystem::file_size(f.index->path()), 5u * 512);
    EXPECT_FALSE(f.body_exists(3));
    EXPECT_TRUE(f.body_exists(4));
    EXPECT_EQ(f.window.lines, (std::vector<int>{kWhite, kWhite, kRed, kWhite, kWhite}));
    EXPECT_EQ(f.window.title, sj("メッセージファイル整理中"));
    EXPECT_TRUE(f.window.closed);
    EXPECT_TRUE(f.sink.logged("SYS", "整理前:5  整理後:4 削除:1 期限切削除:0"));
    EXPECT_EQ(f.env->block().next_message_number, 6);  // numbers kept
    EXPECT_EQ(f.env->block().last_delete_zabu_idx, 852508800u);
    EXPECT_FALSE(f.dir.exists("ZABU.REN"));
    EXPECT_FALSE(f.dir.exists("ZABUIDX.$$$"));
}

// A header counting far more records than the file holds: the run reads
// the records present, with no notice for each missing one.
TEST(Reorganise, GarbageCountEndsAtTheFileEnd) {
    ReorgFixture f;
    f.add();
    f.add('B', "ALL", kStatusKilled);
    f.add();
    f.index->index_close();
    std::string bytes = f.dir.read("ZABU.IDX");
    bytes[2] = '\xFF';
    bytes[3] = '\xFF';
    f.dir.write("ZABU.IDX", bytes);
    f.open();
    f.sink.notices.clear();
    ReorgCounts c = f.run();
    EXPECT_EQ(c.before, 3u);
    EXPECT_EQ(c.after, 2u);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(std::filesystem::file_size(f.index->path()), 3u * 512);
    EXPECT_TRUE(f.sink.notices.empty());
}

// Ends the run at one step, as a kill would.
struct StopAt : IoProbe {
    std::string what;
    void step(const char* w) override {
        if (what == w) throw std::runtime_error(w);
    }
};

// Killed right after the new index replaced the old one: the next start
// sets the marks, the counter and the Last-delete time that go with it.
TEST(Reorganise, StartAfterAKillAtTheSwapFinishesTheEnvironment) {
    StopAt stop;
    StoreFixture f(stop);
    f.open();
    f.env->block().next_message_number = 60000;
    f.add('B', "ALL", kStatusKilled);  // 60000, not marked
    f.add();                           // 60001
    f.add();                           // 60002
    f.env->active_set(3, false);
    f.env->env_write();
    f.clock.advance_s(100);
    stop.what = "reorg swapped";
    EXPECT_THROW(Reorganiser(*f.index, f.no_window, f.rotation).reorganise(false, 0, 0),
                 std::runtime_error);
    stop.what.clear();
    f.open();
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(f.dir.read("1"), "body 60001\r\n");
    EXPECT_TRUE(f.env->active_get(1));
    EXPECT_FALSE(f.env->active_get(2));
    EXPECT_FALSE(f.env->active_get(3));
    EXPECT_EQ(f.env->block().next_message_number, 3);
    EXPECT_EQ(f.env->block().last_delete_zabu_idx, 852508900u);
    EXPECT_FALSE(f.dir.exists("ZABU.REN"));
}

// A plan written by the run names the index it goes with.
TEST(Reorganise, PlanNamesItsIndex) {
    StopAt stop;
    StoreFixture f(stop);
    f.open();
    f.add('B', "ALL", kStatusKilled);
    f.add();
    stop.what = "reorg swapped";
    EXPECT_THROW(Reorganiser(*f.index, f.no_window, f.rotation).reorganise(false, 0, 0),
                 std::runtime_error);
    std::string idx = f.dir.read("ZABU.IDX");
    std::string plan = f.dir.read("ZABU.REN");
    EXPECT_EQ(plan.rfind(string_printf("I %zu %016llx\n", idx.size(),
                                       static_cast<unsigned long long>(index_digest(idx))),
                         0),
              0u)
        << plan;
    stop.what.clear();
    f.open();
    EXPECT_FALSE(f.body_exists(1));
    EXPECT_FALSE(f.dir.exists("ZABU.REN"));
    EXPECT_FALSE(f.dir.exists("ZABU.REN.bad"));
    EXPECT_TRUE(f.sink.notices.empty());
}

// A plan that does not name this index (hand-made, from an older store, or
// copied with a restored station directory) is set aside, never carried
// out: no body is deleted or renamed and the environment is left alone.
TEST(Reorganise, PlanForAnotherIndexIsSetAside) {
    const char* kText = "ZABU.RENは今のZABU.IDXのものではないため実行せず、%sに移しました";
    for (const char* plan : {"D 1\nEND\n", "I 1536 0123456789abcdef\nD 1\nR 2 7\nP\nEND\n",
                             "I 512 0\nE 9 0\nEND\n", "R 1 9\n", "not a plan"}) {
        SCOPED_TRACE(plan);
        StoreFixture f;
        f.open();
        f.add();
        f.add();
        std::string idx = f.dir.read("ZABU.IDX");
        f.dir.write("ZABU.REN", plan);
        f.open();
        EXPECT_EQ(f.dir.read("1"), "body 1\r\n");
        EXPECT_EQ(f.dir.read("2"), "body 2\r\n");
        EXPECT_FALSE(f.dir.exists("7"));
        EXPECT_EQ(f.dir.read("ZABU.IDX"), idx);
        EXPECT_EQ(f.env->block().next_message_number, 3);
        EXPECT_FALSE(f.dir.exists("ZABU.REN"));
        EXPECT_EQ(f.dir.read("ZABU.REN.bad"), plan);
        std::string text = string_printf(kText, f.dir.file("ZABU.REN.bad").c_str());
        EXPECT_TRUE(f.sink.noticed(text.c_str()));
        EXPECT_TRUE(f.sink.logged("SYS", text.c_str()));
        // Nothing is left to be found again at the next start.
        f.sink.notices.clear();
        f.open();
        EXPECT_TRUE(f.sink.notices.empty());
    }
}

TEST(Reorganise, SavedKilledRecordSurvivesEveryOption) {
    for (unsigned options : {0u, 1u, 2u, 4u, 7u}) {
        ReorgFixture f;
        f.add('B', "ALL", kStatusKilled | kStatusSaved | kStatusExpired, 100 * kDay);
        f.run(false, 0, options);
        EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1})) << options;
        EXPECT_TRUE(f.body_exists(1));
    }
}

TEST(Reorganise, ExpiryByTypeAndAge) {
    {
        ReorgFixture plain;  // without option 4 nothing expires
        plain.add('B', "ALL", kStatusExpired, 30 * kDay);
        plain.run();
        EXPECT_EQ(plain.index->count(), 1u);
    }
    ReorgFixture f;
    f.cfg.old_day_bull = 7 * kDay;
    f.cfg.old_day_pmail = 14 * kDay;
    f.add('B', "ALL", 0, 8 * kDay);              // 1: expired bulletin
    f.add('P', "QQ0AAA", 0, 8 * kDay);           // 2: personal within its limit
    f.add('B', "ALL", 0, 7 * kDay);              // 3: exactly the limit: kept
    f.add('T', "ALL", 0, 15 * kDay);             // 4: other types use the personal limit
    f.add('B', "ALL", kStatusExpired, 0);        // 5: marked expired before
    f.add('B', "ALL", kStatusSaved, 30 * kDay);  // 6: S

    ReorgCounts c = f.run(false, 0, kReorgExpire);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{2, 3, 6}));
    EXPECT_EQ(c.expired, 3u);
    EXPECT_EQ(c.deleted, 0u);
    EXPECT_FALSE(f.body_exists(1));
    EXPECT_FALSE(f.body_exists(4));
    EXPECT_EQ(f.window.lines[0], kGreen);
    EXPECT_EQ(f.window.free_space_shown, 3);  // after each deletion
    EXPECT_TRUE(f.sink.logged("SYS", "整理前:6  整理後:3 削除:0 期限切削除:3"));
}

TEST(Reorganise, ExpiryCheckMarksOnce) {
    ReorgFixture f;
    f.add('B', "ALL", 0, 11 * kDay);
    Reorganiser reorg(*f.index, f.no_window, f.rotation);
    ASSERT_EQ(f.index->record_read(1), 0);
    EXPECT_EQ(reorg.expiry_check(f.index->buffer()), 1);
    ASSERT_EQ(f.index->record_read(1), 0);
    EXPECT_TRUE(f.index->buffer().status & kStatusExpired);  // written back
    EXPECT_EQ(reorg.expiry_check(f.index->buffer()), 0);
}

TEST(Reorganise, FileCheckDropsRecordsWithoutBody) {
    {
        ReorgFixture g;  // without the option the record stays
        g.add();
        std::filesystem::remove(g.index->body_path(1));
        g.run();
        EXPECT_EQ(g.index->count(), 1u);
    }
    ReorgFixture f;
    f.add();
    f.add();
    std::filesystem::remove(f.index->body_path(1));

    ReorgCounts c = f.run(false, 0, kReorgFileCheck | kReorgSilent);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{2}));
    EXPECT_EQ(c.deleted + c.expired, 0u);
    EXPECT_TRUE(f.window.lines.empty());  // silent
}

TEST(Reorganise, RenumberSkipsOccupiedNumbers) {
    ReorgFixture f;
    for (unsigned m : {5u, 9u, 12u}) {
        f.env->block().next_message_number = static_cast<std::uint16_t>(m);
        f.add('B', "ALL", m == 9 ? kStatusKilled : 0);
    }
    StoreFixture::write_file(f.index->body_path(100), "stray");
    f.env->active_set(3, true);
    f.env->active_set(1, false);
    f.run(true, 100, 0);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{101, 102}));
    EXPECT_EQ(f.env->block().next_message_number, 103);
    EXPECT_EQ(f.dir.read("101"), "body 5\r\n");
    EXPECT_EQ(f.dir.read("102"), "body 12\r\n");
    EXPECT_EQ(f.dir.read("100"), "stray");
    EXPECT_FALSE(f.body_exists(5));
    EXPECT_FALSE(f.body_exists(9));
    EXPECT_FALSE(f.body_exists(12));
    // Marks moved with their records: old 3 is new 2; slot 3 cleared.
    EXPECT_FALSE(f.env->active_get(1));
    EXPECT_TRUE(f.env->active_get(2));
    EXPECT_FALSE(f.env->active_get(3));
    EXPECT_EQ(f.index->record_find(102), 0);
}

// Numbers freed earlier in the run are given again, in record order: the
// deleted body's, then each renamed body's old one.
TEST(Reorganise, RenumberReusesNumbersFreedInTheRun) {
    ReorgFixture f;
    f.add('B', "ALL", kStatusKilled);
    for (int k = 0; k < 3; ++k) f.add();
    f.run(true, 1, 0);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(f.env->block().next_message_number, 4);
    EXPECT_EQ(f.dir.read("1"), "body 2\r\n");
    EXPECT_EQ(f.dir.read("2"), "body 3\r\n");
    EXPECT_EQ(f.dir.read("3"), "body 4\r\n");
    EXPECT_FALSE(f.body_exists(4));
    EXPECT_FALSE(f.dir.exists("1.$$$"));
    EXPECT_FALSE(f.dir.exists("ZABU.REN"));
}

TEST(Reorganise, RenumberAcrossFddDirectories) {
    ReorgFixture f;
    f.cfg.fdd = 1;
    for (unsigned m : {150u, 151u, 250u}) {
        f.env->block().next_message_number = static_cast<std::uint16_t>(m);
        f.add('B', "ALL", m == 150 ? kStatusKilled : 0);
    }
    f.run(true, 150, 0);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{150, 151}));
    EXPECT_EQ(f.dir.read("100/150"), "body 151\r\n");
    EXPECT_EQ(f.dir.read("100/151"), "body 250\r\n");
    EXPECT_FALSE(f.dir.exists("200/250"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(f.dir.path()))
        EXPECT_EQ(e.path().string().find("$$$"), std::string::npos) << e.path();
}

TEST(Reorganise, BodyRenumberTakesTheFirstFreeNumber) {
    ReorgFixture f;
    f.cfg.fdd = 1;
    f.add();
    StoreFixture::write_file(f.index->body_path(200), "taken");
    Reorganiser reorg(*f.index, f.no_window, f.rotation);
    EXPECT_EQ(reorg.body_renumber(1, 200), 201u);
    EXPECT_EQ(f.dir.read("200/201"), "body 1\r\n");
    EXPECT_FALSE(f.body_exists(1));
    EXPECT_EQ(reorg.body_renumber(1, 5), 0u);  // no body any more
}

TEST(Reorganise, RenumberOntoAKilledRecordsMissingBodyKeepsTheBody) {
    ReorgFixture f;
    f.add();
    f.add('B', "ALL", kStatusKilled);
    std::filesystem::remove(f.index->body_path(2));
    f.run(true, 1, 0);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{2}));
    EXPECT_EQ(f.dir.read("2"), "body 1\r\n");
}

// A damaged index: a killed record naming a kept record's body never takes
// the body with it; a record renumbered with no body goes; the mark of slot
// 0 stays where it is.
TEST(Reorganise, KeptBodiesSurviveTwinsAndBodilessRecordsAreNotRenumbered) {
    {
        ReorgFixture f;
        f.add();
        f.add('B', "ALL", kStatusKilled);
        IndexRecord twin;
        ASSERT_EQ(f.index->record_read(2, twin), 0);
        twin.message_number = 1;
        f.index->record_write(2, twin);
        f.env->active_set(0, true);
        f.run();
        EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1}));
        EXPECT_TRUE(f.body_exists(1));
        EXPECT_TRUE(f.env->active_get(0));
    }
    ReorgFixture f;
    f.add();
    f.add();
    std::filesystem::remove(f.index->body_path(1));
    f.run(true, 1, 0);
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1}));
    EXPECT_EQ(f.dir.read("1"), "body 2\r\n");
}

TEST(Reorganise, StartNumberIsNormalised) {
    for (unsigned start : {0u, 50000u}) {
        ReorgFixture f;
        f.env->block().next_message_number = 700;
        f.add();
        f.run(true, start, 0);
        EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1})) << start;
    }
}

TEST(Reorganise, AutomaticRunRenumbersAt60000) {
    ReorgFixture f;
    f.env->block().next_message_number = 59998;
    f.add();
    f.add();
    f.add('B', "ALL", kStatusKilled);
    ASSERT_EQ(f.env->block().next_message_number, 60001);
    Reorganiser reorg(*f.index, f.window, f.rotation);
    reorg.reorganise_auto();
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(f.env->block().next_message_number, 3);
    EXPECT_EQ(f.dir.read("2"), "body 59999\r\n");
    EXPECT_EQ(f.rotation.rotations, 1);
    ASSERT_GE(f.sink.logs.size(), 3u);
    EXPECT_EQ(f.sink.logs.front().text, sj("ZABU.IDXの整理開始"));
    EXPECT_EQ(f.sink.logs.back().text, sj("ZABU.IDXの整理終了"));
}

TEST(Reorganise, AutomaticRunIsDueAfterTheInterval) {
    ReorgFixture f;
    f.cfg.expire_interval = 3600;
    Reorganiser reorg(*f.index, f.no_window, f.rotation);
    f.clock.advance_s(7200);
    EXPECT_FALSE(reorg.reorganise_due());  // @EXPIRE off
    f.cfg.expire = 1;
    reorg.reorganise_auto();
    f.clock.advance_s(3600);
    EXPECT_FALSE(reorg.reorganise_due());  // exactly the interval
    f.clock.advance_s(1);
    EXPECT_TRUE(reorg.reorganise_due());
}

TEST(Reorganise, FddDeletionRemovesLeftDirectories) {
    ReorgFixture f;
    f.cfg.fdd = 1;
    for (unsigned m : {150u, 250u, 260u, 310u}) {
        f.env->block().next_message_number = static_cast<std::uint16_t>(m);
        f.add('B', "ALL", m == 260 ? 0 : kStatusKilled);
    }
    f.run();
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "100"));     // emptied and left
    EXPECT_TRUE(std::filesystem::exists(f.dir.path() / "200/260"));  // not empty
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{260}));

    // A new run starts afresh: the last directory of the run before stays.
    Reorganiser reorg(*f.index, f.no_window, f.rotation);
    f.env->block().next_message_number = 450;
    f.add('B', "ALL", kStatusKilled);
    reorg.reorganise(false, 0, 0);
    ASSERT_TRUE(std::filesystem::exists(f.dir.path() / "400"));
    f.add('B', "ALL", kStatusKilled);  // 451
    f.env->block().next_message_number = 550;
    f.add('B', "ALL", kStatusKilled);
    reorg.reorganise(false, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(f.dir.path() / "400"));  // left in this run
    f.env->block().next_message_number = 650;
    f.add('B', "ALL", kStatusKilled);
    reorg.reorganise(false, 0, 0);
    EXPECT_TRUE(std::filesystem::exists(f.dir.path() / "500"));  // not left in this run
}

struct Dialog : ReorgDialog {
    std::optional<ReorgChoice> choice;
    std::string number;
    int asked = 0;
    std::string texts;
    std::optional<ReorgChoice> choose(const std::string& title,
                                      const std::array<std::string, 4>& labels) override {
        texts = title;
        for (const auto& l : labels) texts += "|" + l;
        return choice;
    }
    std::string ask_number(const std::string& prompt) override {
        ++asked;
        texts += "|" + prompt;
        return number;
    }
};

TEST(Reorganise, DialogCancelAndRenumber) {
    ReorgFixture f;
    f.add();
    f.bid->bid_record("OLD");
    f.clock.advance_s(11 * kDay);
    Dialog d;
    Reorganiser reorg(*f.index, f.window, f.rotation);
    reorg.reorganise_dialog(d);
    EXPECT_TRUE(f.sink.noticed("中止します"));
    EXPECT_FALSE(f.window.opened);
    const std::string boxes = sj("ファイル整理") + "|" + sj("  クイック  ") + "|" +
                              sj("ファイル確認") + "|" + sj(" サイレント ") + "|" +
                              sj(" リナンバー ");
    EXPECT_EQ(d.texts, boxes);
    d.choice = ReorgChoice{false, false, true, true};
    d.number = "40";
    reorg.reorganise_dialog(d);
    EXPECT_EQ(d.asked, 1);
    EXPECT_EQ(d.texts, boxes + "|" + sj("新規番号"));
    EXPECT_EQ(f.numbers(), (std::vector<unsigned>{40}));
    EXPECT_EQ(f.bid->bid_known("OLD"), 0);  // aged
    EXPECT_EQ(f.rotation.rotations, 1);
}

// The posted body: the header and an empty line with @POST-MSG on and a
// header, the text, the signature.
TEST(Reorganise, LogRotationBodyHasAnEmptyLineOnlyAfterAHeader) {
    // clang-format off
    struct { std::uint16_t post_msg; config::Lines header; const char* body; } cases[] = {
        {1, {"HDR"}, "HDR\r\n\r\n970106/0900 SYS: line one\r\nSIG\r\n"},
        {0, {"HDR"}, "970106/0900 SYS: line one\r\nSIG\r\n"},
        {1, {}, "970106/0900 SYS: line one\r\nSIG\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        ReorgFixture f;
        f.cfg.post_msg = c.post_msg;
        f.cfg.mail_header = c.header;
        f.cfg.mail_signature = {"SIG"};
        f.cfg.expire_logfile = 1;
        frame::SystemLog log(f.dir.file("ZABU.LOG"), f.clock, f.files);
        log.write("SYS", 1, "line one");
        log_rotate(log, *f.index, "JA1KBB", f.plain_texts);
        EXPECT_EQ(f.dir.read("1"), c.body) << c.post_msg << c.header.size();
    }
}

TEST(Reorganise, LogRotationPostsTheLogAsHeldMessage) {
    ReorgFixture f;
    f.cfg.mail_header = {"HDR"};
    f.cfg.mail_signature = {"SIG"};
    frame::SystemLog log(f.dir.file("ZABU.LOG"), f.clock, f.files);
    log.write("SYS", 1, "line one");
    log_rotate(log, *f.index, "JA1KBB", f.plain_texts);  // @EXPIRE-LOGFILE off: nothing
    EXPECT_EQ(f.index->count(), 0u);
    f.cfg.expire_logfile = 1;
    f.clock.advance_s(60);
    log_rotate(log, *f.index, "JA1KBB", f.plain_texts);
    EXPECT_FALSE(f.dir.exists("ZABU.LOG"));
    ASSERT_EQ(f.index->record_read(1), 0);
    const IndexRecord& r = f.index->buffer();
    EXPECT_EQ(field_get(r.subject), "system log file");
    EXPECT_EQ(field_get(r.to), "QQ0AAA");
    EXPECT_EQ(field_get(r.to_bbs), "QQ0AAA");
    EXPECT_EQ(field_get(r.from), "SYSTEM");
    EXPECT_EQ(r.type, 'P');
    EXPECT_EQ(r.status, kStatusHeld);
    EXPECT_EQ(field_get(r.slots[0].station), "JA1KBB");
    EXPECT_EQ(r.slots[0].state, kSlotReceivedFrom);
    EXPECT_EQ(field_get(r.slots[1].station), "");
    std::string body = f.dir.read("1");
    EXPECT_EQ(body, "HDR\r\n\r\n970106/0900 SYS: line one\r\nSIG\r\n");
    EXPECT_EQ(r.size, body.size());
    EXPECT_EQ(f.env->block().write_mail, 1);
    EXPECT_EQ(f.env->block().last_write_bulletin, 852508860u);
    EXPECT_TRUE(f.env->active_get(1));
    log_rotate(log, *f.index, "JA1KBB", f.plain_texts);  // no log file now: nothing more
    EXPECT_EQ(f.index->count(), 1u);
}

}  // namespace
}  // namespace zabu::store
