// The built-in pager on a real terminal: the station program in tmux on the
// demo configuration, a store holding a message with a route header; CR on
// the list opens it past the header, UP shows the header, the read bit is
// written back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/charset.h"
#include "frame/testing/test_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/linux/system.h"
#include "platform/testing/child.h"
#include "platform/text_codec.h"
#include "store/bid_file.h"
#include "store/env_file.h"
#include "store/index.h"
#include "store/testing/store_fixture.h"
#include "store/text_field.h"

namespace zabu {
namespace {

using testing::Tmux;

struct Stored {
    std::string from, subject, body;
    Charset set = Charset::kSjis;
};

// The demo configuration with its message store in dir holding msgs, in this
// order, each body as its bytes with its set on its record.
void make_station(const std::filesystem::path& dir, const std::vector<Stored>& msgs) {
    std::filesystem::copy_file(ZABU_SOURCE_DIR "/demo/ZABU.CFG", dir / "ZABU.CFG");
    std::filesystem::create_directory(dir / "MAIL");
    config::Config cfg;
    cfg.folder_dir = (dir / "MAIL").string() + "/";
    cfg.system_dir = dir.string() + "/";
    cfg.mycall = "QQ0AAA";
    cfg.hold_mode = 0;
    platform::FakeClock clock(std::time(nullptr));
    platform::LinuxFileSystem files;
    store::NoIoProbe probe;
    store::EnvFile env(cfg, clock, files, probe);
    testing::RecordingBusyWindow busy;
    store::BidFile bid(cfg, clock, files, busy, probe);
    store::Index index(cfg, clock, files, env, bid, probe);
    env.env_open();
    index.index_open();
    for (const Stored& m : msgs) {
        store::IndexRecord r;
        index.record_new(r, m.from);
        store::field_set(r.subject, m.subject);
        store::field_set(r.from_bbs, "QQ1BBS");
        store::record_charset_set(r, m.set);
        std::string path = index.body_path(r.message_number);
        std::ofstream(path, std::ios::binary) << m.body;
        r.size = static_cast<std::uint16_t>(m.body.size());
        index.record_append(r, {store::NoDistribution{}, false});
    }
    index.index_close();
}

// One bulletin of 10 route-header lines and 40 text lines.
void make_station(const std::filesystem::path& dir) {
    std::string body;
    for (int i = 0; i < 10; ++i) body += "R:970106/0900 @:QQ" + std::to_string(i) + "BBS\r\n";
    for (int i = 10; i < 50; ++i) body += "text " + std::to_string(i) + "\r\n";
    make_station(dir, {{"QQ1XYZ", "Routed bulletin", body}});
}

std::uint8_t status_of_record_1(const std::filesystem::path& dir) {
    std::ifstream in(dir / "MAIL" / "ZABU.IDX", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() >= 2 * store::kIndexRecordSize
               ? static_cast<std::uint8_t>(bytes[store::kIndexRecordSize + 23])
               : 0xFF;
}

TEST(PagerOnATerminal, SkipsTheRouteHeaderAndUpShowsIt) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    make_station(dir.path());
    ASSERT_EQ(status_of_record_1(dir.path()) & store::kStatusRead, 0);
    Tmux t("pager");
    ASSERT_TRUE(t.start(ZABU_BINARY " -N", dir.path().string()));
    ASSERT_TRUE(t.wait_for("Routed bulletin")) << t.screen();
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();  // the list's key hint
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("[0010]")) << t.screen();
    EXPECT_NE(t.row(0).find("Routed bulletin"), std::string::npos) << t.screen();
    EXPECT_EQ(t.row(1).rfind("text 10", 0), 0u) << t.screen();
    EXPECT_NE(t.row(23).find("< QQ1XYZ@QQ1BBS"), std::string::npos) << t.screen();  // bottom line
    t.keys("Up");
    ASSERT_TRUE(t.wait_for("[0009]")) << t.screen();
    EXPECT_EQ(t.row(1).rfind("R:970106/0900 @:QQ9BBS", 0), 0u) << t.screen();
    t.keys("Down Down");
    ASSERT_TRUE(t.wait_for("[0011]")) << t.screen();
    EXPECT_EQ(t.row(22).rfind("text 32", 0), 0u) << t.screen();
    t.keys("Escape");
    ASSERT_TRUE(t.wait_for("[CR]:")) << t.screen();  // back on the list
    t.keys("F2");
    ASSERT_TRUE(t.wait_for("EXIT=")) << t.screen();
    EXPECT_NE(status_of_record_1(dir.path()) & store::kStatusRead, 0);
}

// Mail a UTF-8 home BBS handed over is kept as UTF-8 bytes with the set on
// its record and its subject in Shift-JIS: on the terminal the list and the
// pager show its own characters, and German letters Shift-JIS lacks as the
// plain letters the station keeps for them.
TEST(PagerOnATerminal, ShowsMailKeptInUtf8InItsOwnCharacters) {
    ZABU_NEED_TOOL("tmux");
    testing::TempDir dir;
    make_station(dir.path(), {{"DL1ABC", "Grusse aus Munchen",
                               "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
                               "e, 73 de DL1ABC\r\n",
                               Charset::kUtf8},
                              {"QQ1ABC", platform::utf8_to_sjis("晴れの日の移動運用"),
                               "福岡市から430MHzで運用します。〜①\r\n", Charset::kUtf8}});
    Tmux t("pager-utf8");
    ASSERT_TRUE(t.start(ZABU_BINARY " -N", dir.path().string()));
    ASSERT_TRUE(t.wait_for("晴れの日の移動運用")) << t.screen();
    ASSERT_TRUE(t.wait_for("[ESC]")) << t.screen();
    // Newest first, the cursor on the top line.
    EXPECT_EQ(t.row_of("晴れの日の移動運用"), 1) << t.screen();
    EXPECT_EQ(t.row_of("Grusse aus Munchen"), 2) << t.screen();
    // The wave dash comes back from Shift-JIS as the full-width tilde.
    const std::string lines[] = {"福岡市から430MHzで運用します。～①",
                                 "Schone Grusse, 73 de DL1ABC"};
    for (const std::string& line : lines) {
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for(line)) << t.screen();
        EXPECT_EQ(t.row(1).rfind(line, 0), 0u) << t.screen();
        t.keys("Escape");
        ASSERT_TRUE(t.wait_for("[CR]:")) << t.screen();
        t.keys("Down");
    }
    t.keys("F2");
    ASSERT_TRUE(t.wait_for("EXIT=")) << t.screen();
}

}  // namespace
}  // namespace zabu
