// The store against what a hostile or careless world leaves in its
// directories: links planted at the temporary names it writes through, and
// directories or impossible paths where its files belong.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "frame/fatal.h"
#include "platform/text_codec.h"
#include "store/file_post.h"
#include "store/reorganise.h"
#include "store/testing/store_fixture.h"

namespace zabu::store {
namespace {

namespace fs = std::filesystem;
using testing::StoreFixture;

// Every temporary name the store writes through, planted as a link to a
// file outside the store (and as a link to a name that does not exist, which
// a plain O_CREAT would create). The operation must do its job and leave
// the link's target alone.
TEST(PlantedLink, TemporaryNamesAreNeverFollowed) {
    struct Case {
        const char* name;  // the temporary name, in the store directory
        std::function<void(StoreFixture&)> run;
        std::function<void(StoreFixture&)> check;  // the operation did its job
    };
    const Case cases[] = {
        {"ZABU.ENV.tmp",
         [](StoreFixture& f) {
             f.env->block().startup_times = 77;
             f.env->env_write();
         },
         [](StoreFixture& f) {
             f.env->env_open();
             EXPECT_EQ(f.env->block().startup_times, 77);
         }},
        {"ZABU.IDX.tmp",
         [](StoreFixture& f) {
             f.index->index_close();
             fs::remove(f.index->path());
             f.index->index_open();
         },
         [](StoreFixture& f) { EXPECT_EQ(f.dir.read("ZABU.IDX"), std::string(512, '\0')); }},
        {"ZABU.BID.tmp",
         [](StoreFixture& f) {
             f.bid->bid_record("BID1");
             f.bid->bid_age();
         },
         [](StoreFixture& f) { EXPECT_EQ(f.bid->bid_known("BID1"), 1); }},
        {"1.tmp",  // a posted body
         [](StoreFixture& f) {
             f.dir.write("note.txt", "posted text\r\n");
             ASSERT_EQ(store_file_as_message(*f.index, f.dir.file("note.txt"), "note", "QQ0AAA",
                                             f.plain_texts),
                       0);
         },
         [](StoreFixture& f) {
             EXPECT_NE(f.dir.read("1").find("posted text"), std::string::npos);
         }},
        {"ZABUIDX.$$$",  // the new index of a reorganisation
         [](StoreFixture& f) {
             f.add('B', "ALL", kStatusKilled);
             f.add();
             Reorganiser(*f.index, f.no_window, f.rotation).reorganise(false, 0, 0);
         },
         [](StoreFixture& f) { EXPECT_EQ(f.numbers(), (std::vector<unsigned>{2})); }},
        {"ZABU.REN.tmp",  // its plan
         [](StoreFixture& f) {
             f.add('B', "ALL", kStatusKilled);
             f.add();
             Reorganiser(*f.index, f.no_window, f.rotation).reorganise(false, 0, 0);
         },
         [](StoreFixture& f) {
             EXPECT_FALSE(f.body_exists(1));
             EXPECT_EQ(f.dir.read("2"), "body 2\r\n");
         }},
        {"1.$$$",  // where a renumbered body waits for its new number
         [](StoreFixture& f) {
             f.env->block().next_message_number = 5;
             f.add();
             Reorganiser(*f.index, f.no_window, f.rotation).reorganise(true, 1, 0);
         },
         [](StoreFixture& f) {
             EXPECT_EQ(f.numbers(), (std::vector<unsigned>{1}));
             EXPECT_EQ(f.dir.read("1"), "body 5\r\n");
         }},
    };
    for (bool dangling : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dangling ? " dangling" : ""));
            StoreFixture f;
            f.open();
            testing::TempDir outside;
            std::string victim = outside.file("victim");
            if (!dangling) outside.write("victim", "precious\n");
            fs::create_symlink(victim, f.dir.file(c.name));
            c.run(f);
            if (dangling)
                EXPECT_FALSE(fs::exists(victim));
            else
                EXPECT_EQ(outside.read("victim"), "precious\n");
            c.check(f);
        }
    }
}

// A directory, a path through a plain file, or a name too long where
// ZABU.IDX or ZABU.ENV belongs: fatal 2 or 3 with a file-error text that
// says what is wrong, and the report names the path.
TEST(BadPath, IndexAndEnvironmentPathsNameTheirFault) {
    const std::string kLong(300, 'x');
    struct Case {
        const char* what;
        bool index;       // ZABU.IDX, else ZABU.ENV
        std::string dir;  // the folder or system directory, under the store directory
        bool plant_dir;   // a directory at the file's own name
        bool plant_file;  // a plain file at dir
        int code, err;
        const char* text;
    } cases[] = {
        {"index is a directory", true, "", true, false, 2, EISDIR,
         "ファイルの場所にディレクトリがあります"},
        {"env is a directory", false, "", true, false, 3, EISDIR,
         "ファイルの場所にディレクトリがあります"},
        {"folder is a file", true, "plain", false, true, 2, ENOTDIR,
         "パスの途中にディレクトリでないものがあります"},
        {"system dir is a file", false, "plain", false, true, 3, ENOTDIR,
         "パスの途中にディレクトリでないものがあります"},
        {"folder name too long", true, kLong, false, false, 2, ENAMETOOLONG, "パス名が長すぎます"},
        {"system dir name too long", false, kLong, false, false, 3, ENAMETOOLONG,
         "パス名が長すぎます"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        std::string dir = c.dir.empty() ? f.dir.path().string() + "/" : f.dir.file(c.dir) + "/";
        (c.index ? f.cfg.folder_dir : f.cfg.system_dir) = dir;
        std::string path = dir + (c.index ? "ZABU.IDX" : "ZABU.ENV");
        if (c.plant_dir) fs::create_directory(path);
        if (c.plant_file) f.dir.write(c.dir, "not a directory");
        try {
            f.open();
            ADD_FAILURE() << "opened";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, c.code);
        }
        EXPECT_EQ(f.fatal.last_errno, c.err);
        EXPECT_EQ(frame::fatal_file_path(), path);
        std::string report = platform::sjis_to_utf8(
            frame::fatal_report(c.code, f.fatal.last_errno, frame::fatal_file_path()));
        EXPECT_NE(report.find(std::string(c.text) + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("対象ファイル: " + path + "\n"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace zabu::store
