// The zabuconf program in tmux with scripted answers, then the station
// program started from the configuration it wrote: a scheduled access to the
// test peer's home BBS behind a TNC.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "frame/testing/test_support.h"
#include "platform/testing/child.h"
#include "platform/text_codec.h"
#include "store/index_record.h"
#include "store/testing/index_file.h"
#include "store/text_field.h"

namespace zabu::tools {
namespace {

using testing::shell;
using testing::shell_quote;

// The dialogue in tmux. Its windows drop keys typed ahead: each key waits
// until the screen has taken it.
class Dialogue : public testing::Tmux {
  public:
    Dialogue() : Tmux("zabuconf") {}
    void key(const std::string& k) const { EXPECT_TRUE(keys_taken(k)) << k << "\n" << screen(); }
    void type(const std::string& s) const {
        EXPECT_TRUE(keys_taken("-l " + testing::shell_quote(s))) << s << "\n" << screen();
    }
    // Waits for the window, types the answer and ends it with CR.
    bool answer(const std::string& window, const std::string& s) const {
        if (!wait_for(window, 10)) return false;
        if (!s.empty()) type(s);
        key("Enter");
        return true;
    }
};

constexpr const char* kScenario =
    R"({"mycall": "QQ0AAA", "tnc": {"banner": false, "connect_delay": 0.1},
 "bbs": [{"call": "QQ2BBS", "type": "W0RLI", "fbb": false, "messages": [
  {"number": 101, "type": "B", "to": "ALL", "at": "JPN", "from": "QQ1ABC",
   "subject": "Hamfair", "body": "See you there.\n73", "bid": "QQ1ABC01.101"},
  {"number": 102, "type": "P", "to": "QQ0AAA", "at": "JPN", "from": "QQ1ABC",
   "subject": "Hello Taro", "body": "Dear Taro,\nsee you.\n73 de QQ1ABC"},
  {"number": 103, "type": "B", "to": "SALE", "at": "JPN", "from": "QQ9SPM",
   "subject": "Buy now", "body": "spam"}]}]})";

// Longer than the answer window: the script ignores its arguments.
constexpr const char* kDevice =
    "exec:sh peer.sh --arguments-the-script-ignores --that-make-this-line-longer-than-its-window";

class ZabuconfStation : public ::testing::Test {
  protected:
    void SetUp() override {
        ZABU_NEED_TOOL("tmux");
        dir.write("S.json", kScenario);
        dir.write("peer.sh", "exec python3 " ZABU_SOURCE_DIR
                             "/tests/peer/zabupeer.py --tnc --scenario S.json"
                             " --transcript peer.jsonl --exit-after 120\n");
    }

    // The whole dialogue for a station on port A behind a TNC2.
    void configure(bool replacing) {
        Dialogue t;
        ASSERT_TRUE(t.start(ZABUCONF_PROGRAM, dir.path().string()));
        ASSERT_TRUE(t.wait_for("Setup Utility Revision 89")) << t.screen();
        ASSERT_TRUE(t.wait_for("Hit any key")) << t.screen();
        t.key("Enter");
        ASSERT_TRUE(t.answer("このユーティリティについて", "")) << t.screen();
        ASSERT_TRUE(t.wait_for("ZABU Setup Utility Version 9.17")) << t.screen();
        ASSERT_TRUE(t.answer("普通のターミナルソフト", "")) << t.screen();
        // Run from the build, without the manual page: not asked about.
        ASSERT_TRUE(t.wait_for("カレント・ディレクトリ")) << t.screen();
        EXPECT_EQ(t.screen().find("マニュアル"), std::string::npos) << t.screen();
        ASSERT_TRUE(t.answer("カレント・ディレクトリ", "")) << t.screen();
        if (replacing) {
            ASSERT_TRUE(t.answer("上書きしてよろしいですか", "")) << t.screen();
        }
        ASSERT_TRUE(t.answer("JNETエリア", "QQ0AAA.#40.JNET6.JPN.AS")) << t.screen();
        ASSERT_TRUE(t.answer("ホームＢＢＳ", "QQ2BBS.#12.JNET1.JPN.AS")) << t.screen();
        ASSERT_TRUE(t.answer("QRA(半角英字)", "Taro")) << t.screen();
        ASSERT_TRUE(t.answer("QRA（漢字）", "山田 太郎")) << t.screen();
        ASSERT_TRUE(t.answer("QTH(半角英字", "Fukuoka")) << t.screen();
        ASSERT_TRUE(t.answer("JCC#/JCG#", "4001")) << t.screen();
        ASSERT_TRUE(t.answer("システム・ディレクトリ", "")) << t.screen();  // A:\ as offered
        ASSERT_TRUE(t.answer("データ・ディレクトリ", "")) << t.screen();    // B:\ as offered
        ASSERT_TRUE(t.answer("エディタ", "vi")) << t.screen();
        // The overview shows the answers so far.
        std::string shown = t.screen();
        EXPECT_NE(shown.find("QRA:  Taro (山田 太郎)"), std::string::npos) << shown;
        ASSERT_TRUE(t.answer("PORT A を使いますか", "")) << t.screen();
        ASSERT_TRUE(t.answer("SPEED", "")) << t.screen();  // 9600
        ASSERT_TRUE(t.wait_for("TNC-2(1.1.5)")) << t.screen();
        t.key("Down");
        t.key("Enter");
        ASSERT_TRUE(t.answer("周波数(MHz)", "430.85")) << t.screen();
        ASSERT_TRUE(t.wait_for("/dev/ttyS0")) << t.screen();
        for (int i = 0; i < 10; ++i) t.key("BSpace");
        ASSERT_TRUE(t.answer("回線(@DEVICE)", kDevice)) << t.screen();
        for (const char* port : {"PORT B を使いますか", "PORT C を使いますか"}) {
            ASSERT_TRUE(t.wait_for(port)) << t.screen();
            t.key("Down");
            t.key("Enter");
        }
        ASSERT_TRUE(t.answer("TNCやBridge", "")) << t.screen();
        ASSERT_TRUE(t.answer("PORT A", "")) << t.screen();
        ASSERT_TRUE(t.answer("ホームBBSの文字コード", "")) << t.screen();  // SJIS
        ASSERT_TRUE(t.answer("ダウンロードしたいメッセージ", "^ALL")) << t.screen();
        ASSERT_TRUE(t.answer("ダウンロードしたいメッセージ", "")) << t.screen();
        ASSERT_TRUE(t.wait_for("終了しました。何か押してください")) << t.screen();
        t.key("Enter");
        ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    }

    // zabu -t on the written configuration. The schedule downloads until
    // 19:00: the station runs at noon of a zone where it is noon now.
    int station_run() {
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        int east = (12 - utc.tm_hour + 24) % 24;
        if (east > 12) east -= 24;
        return testing::finish(
            testing::spawn(
                "env",
                {"env", "-u", "ZABU_DRIVE_B", "TZ=ZZZ" + std::to_string(-east), ZABU_BINARY, "-t"},
                "out.txt", testing::Output::kReplace, dir.path().string()),
            90);
    }

    std::vector<store::IndexRecord> records() const {
        return testing::index_file_records(dir.exists("ZABU.IDX") ? dir.read("ZABU.IDX") : "");
    }

    testing::TempDir dir;
};

TEST_F(ZabuconfStation, WrittenConfigurationMakesAScheduledAccess) {
    configure(false);
    if (HasFatalFailure()) return;
    std::string cfg = dir.read("ZABU.CFG");
    EXPECT_NE(cfg.find("@JQRA=" + platform::utf8_to_sjis("山田 太郎") + "\r\n"), std::string::npos);
    EXPECT_NE(cfg.find("[port-a]\r\n@SPEED=9600\r\n"), std::string::npos);
    EXPECT_NE(cfg.find("@TNC=TNC2\r\n"), std::string::npos);
    EXPECT_NE(cfg.find("@DEVICE=" + std::string(kDevice) + "\r\n"), std::string::npos);
    for (const char* dos : {".EXE", ".COM", "TALKPC", "DXTERM"})
        EXPECT_EQ(cfg.find(dos), std::string::npos) << dos;
    EXPECT_EQ(cfg.find("\r\n[port-b]"), std::string::npos);
    EXPECT_NE(cfg.find("O ^ALL * * *\r\n"), std::string::npos);
    EXPECT_EQ(dir.read("ZABU.BUL"),
              "ZABU@#12\r\nZABU@JNET1\r\nZABU@JPN\r\nNET@JPN\r\nALL@JPN\r\nMISC@JPN\r\n");

    ASSERT_EQ(station_run(), 0) << dir.read("out.txt");
    // The start-up report's complaints: an invalid line or value, a missing
    // section or file, a line that cannot be opened.
    std::string report = platform::sjis_to_utf8(dir.read("STARTUP.LOG"));
    EXPECT_NE(report.find("[STARTUP4]"), std::string::npos) << report;
    for (const char* bad :
         {"不正", "違います", "見つかりません", "読めません", "開けません", "確保できません"})
        EXPECT_EQ(report.find(bad), std::string::npos) << bad << "\n" << report;
    auto recs = records();
    std::vector<std::string> subjects;
    for (const auto& r : recs) subjects.push_back(store::field_get(r.subject));
    EXPECT_EQ(subjects, (std::vector<std::string>{"Hello Taro", "Hamfair"})) << dir.read("out.txt");
    EXPECT_NE(dir.read("peer.jsonl").find("C QQ2BBS"), std::string::npos);

    // A second run keeps the first file as ZABU.$FG and appends six more lines.
    std::string first = dir.read("ZABU.CFG");
    configure(true);
    if (HasFatalFailure()) return;
    EXPECT_EQ(dir.read("ZABU.$FG"), first);
    EXPECT_EQ(dir.read("ZABU.BUL").size(), 2 * std::string("ZABU@#12\r\nZABU@JNET1\r\nZABU@JPN\r\n"
                                                           "NET@JPN\r\nALL@JPN\r\nMISC@JPN\r\n")
                                                   .size());
}

// Leaving the dialogue half way keeps the old configuration as it was.
TEST_F(ZabuconfStation, EscapeLeavesTheOldFileAlone) {
    dir.write("ZABU.CFG", "[personal]\r\n@MYCALL=QQ0AAA\r\n");
    Dialogue t;
    ASSERT_TRUE(t.start(ZABUCONF_PROGRAM " -j", dir.path().string()));
    ASSERT_TRUE(t.wait_for("Hit any key")) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.answer("このユーティリティについて", "")) << t.screen();
    ASSERT_TRUE(t.answer("普通のターミナルソフト", "")) << t.screen();
    ASSERT_TRUE(t.answer("カレント・ディレクトリ", "")) << t.screen();
    ASSERT_TRUE(t.answer("上書きしてよろしいですか", "")) << t.screen();
    ASSERT_TRUE(t.answer("JNETエリア", "QQ0BBB")) << t.screen();
    ASSERT_TRUE(t.wait_for("ホームＢＢＳ")) << t.screen();
    t.key("Escape");
    ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    EXPECT_NE(t.screen().find("ZABU.CFGは作っていません"), std::string::npos) << t.screen();
    EXPECT_EQ(dir.read("ZABU.CFG"), "[personal]\r\n@MYCALL=QQ0AAA\r\n");
    EXPECT_FALSE(dir.exists("ZABU.$FG"));
    EXPECT_FALSE(dir.exists("ZABU.BUL"));
}

// Without a UTF-8 locale there is no Japanese input: refused unless -j.
TEST_F(ZabuconfStation, InputMethodCheck) {
    std::string out = shell("cd " + shell_quote(dir.path().string()) +
                            " && LC_ALL=C " ZABUCONF_PROGRAM " </dev/null 2>&1; echo EXIT=$?");
    EXPECT_NE(out.find("日本語FEPが実装されていません"), std::string::npos) << out;
    EXPECT_NE(out.find("EXIT=1"), std::string::npos) << out;
    // With -j the check is skipped: the program goes on to want a terminal.
    out = shell("cd " + shell_quote(dir.path().string()) +
                " && LC_ALL=C " ZABUCONF_PROGRAM " -j </dev/null 2>&1; echo EXIT=$?");
    EXPECT_EQ(out.find("日本語FEP"), std::string::npos) << out;
    EXPECT_FALSE(dir.exists("ZABU.CFG"));
}

}  // namespace
}  // namespace zabu::tools
