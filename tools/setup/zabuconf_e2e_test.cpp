// The zabuconf program in tmux with scripted answers, then the station
// program started from the configuration it wrote: a scheduled access to the
// test peer's home BBS behind a TNC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/testing/test_support.h"
#include "platform/text_codec.h"
#include "store/index_record.h"
#include "store/text_field.h"

namespace zabu::tools {
namespace {

std::string shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// An 80x25 tmux on its own socket: keys in with send-keys, screen out with
// capture-pane.
class Tmux {
  public:
    Tmux()
        : tmux_("tmux -L zabu-zabuconf-" + std::to_string(std::random_device{}()) +
                " -f /dev/null") {}
    ~Tmux() { shell(tmux_ + " kill-server 2>/dev/null"); }
    bool start(const std::string& command) {
        return shell(tmux_ +
                     " new-session -d -x 80 -y 25 'export TERM=tmux-256color LC_ALL=C.UTF-8; " +
                     command + "; echo EXIT=$?; sleep 60' 2>&1")
            .empty();
    }
    std::string screen() const { return shell(tmux_ + " capture-pane -p"); }
    // The menus drop keys typed ahead: one key, then a pause.
    void key(const std::string& k) const {
        shell(tmux_ + " send-keys " + k);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }
    void type(const std::string& text) const {
        shell(tmux_ + " send-keys -l " + quoted(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    bool wait_for(const std::string& what, int seconds = 10) const {
        for (int i = 0; i < seconds * 20; ++i) {
            if (screen().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits for the window, types the answer and ends it with CR.
    bool answer(const std::string& window, const std::string& text) const {
        if (!wait_for(window)) return false;
        if (!text.empty()) type(text);
        key("Enter");
        return true;
    }

  private:
    std::string tmux_;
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

class ZabuconfStation : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
        dir.write("S.json", kScenario);
        dir.write("peer.sh", "exec python3 " ZABU_SOURCE_DIR
                             "/tests/peer/zabupeer.py --tnc --scenario S.json"
                             " --transcript peer.jsonl --exit-after 120\n");
    }

    // The whole dialogue for a station on port A behind a TNC2.
    void configure(bool replacing) {
        Tmux t;
        ASSERT_TRUE(t.start("cd " + quoted(dir.path().string()) + " && " ZABUCONF_PROGRAM));
        ASSERT_TRUE(t.wait_for("Setup Utility Revision 89")) << t.screen();
        ASSERT_TRUE(t.wait_for("Hit any key")) << t.screen();
        t.key("Enter");
        ASSERT_TRUE(t.answer("このユーティリティについて", "")) << t.screen();
        ASSERT_TRUE(t.wait_for("ZABU Setup Utility Version 9.17")) << t.screen();
        ASSERT_TRUE(t.answer("普通のターミナルソフト", "")) << t.screen();
        ASSERT_TRUE(t.answer("マニュアルを読みましたか", "")) << t.screen();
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
        ASSERT_TRUE(t.answer("回線(@DEVICE)", "exec:sh peer.sh")) << t.screen();
        for (const char* port : {"PORT B を使いますか", "PORT C を使いますか"}) {
            ASSERT_TRUE(t.wait_for(port)) << t.screen();
            t.key("Down");
            t.key("Enter");
        }
        ASSERT_TRUE(t.answer("TNCやBridge", "")) << t.screen();
        ASSERT_TRUE(t.answer("PORT A", "")) << t.screen();
        ASSERT_TRUE(t.answer("ダウンロードしたいメッセージ", "^ALL")) << t.screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(t.answer("ダウンロードしたいメッセージ", "")) << t.screen();
        ASSERT_TRUE(t.wait_for("終了しました。何か押してください")) << t.screen();
        t.key("Enter");
        ASSERT_TRUE(t.wait_for("EXIT=0")) << t.screen();
    }

    int station_run() {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::unsetenv("ZABU_DRIVE_A");
            ::unsetenv("ZABU_DRIVE_B");
            // The schedule downloads until 19:00: run the station at noon of
            // a zone where it is noon now.
            std::time_t now = std::time(nullptr);
            std::tm utc{};
            gmtime_r(&now, &utc);
            int east = (12 - utc.tm_hour + 24) % 24;
            if (east > 12) east -= 24;
            std::string tz = "ZZZ" + std::to_string(-east);
            ::setenv("TZ", tz.c_str(), 1);
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(ZABU_BINARY, "zabu", "-t", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 900; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }

    std::vector<store::IndexRecord> records() const {
        std::vector<store::IndexRecord> out;
        if (!dir.exists("ZABU.IDX")) return out;
        std::string bytes = dir.read("ZABU.IDX");
        auto block = [&](std::size_t n) {
            return std::span<const std::uint8_t, store::kIndexRecordSize>(
                reinterpret_cast<const std::uint8_t*>(bytes.data()) + n * store::kIndexRecordSize,
                store::kIndexRecordSize);
        };
        if (bytes.size() < store::kIndexRecordSize) return out;
        store::IndexHeader h;
        store::decode(block(0), h);
        for (std::size_t n = 1; n <= h.count && (n + 1) * store::kIndexRecordSize <= bytes.size();
             ++n) {
            store::IndexRecord r;
            store::decode(block(n), r);
            out.push_back(r);
        }
        return out;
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
    EXPECT_NE(cfg.find("@DEVICE=exec:sh peer.sh\r\n"), std::string::npos);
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
    Tmux t;
    ASSERT_TRUE(t.start("cd " + quoted(dir.path().string()) + " && " ZABUCONF_PROGRAM " -j"));
    ASSERT_TRUE(t.wait_for("Hit any key")) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.answer("このユーティリティについて", "")) << t.screen();
    ASSERT_TRUE(t.answer("普通のターミナルソフト", "")) << t.screen();
    ASSERT_TRUE(t.answer("マニュアルを読みましたか", "")) << t.screen();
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
    std::string out = shell("cd " + quoted(dir.path().string()) +
                            " && LC_ALL=C " ZABUCONF_PROGRAM " </dev/null 2>&1; echo EXIT=$?");
    EXPECT_NE(out.find("日本語FEPが実装されていません"), std::string::npos) << out;
    EXPECT_NE(out.find("EXIT=1"), std::string::npos) << out;
    // With -j the check is skipped: the program goes on to want a terminal.
    out = shell("cd " + quoted(dir.path().string()) +
                " && LC_ALL=C " ZABUCONF_PROGRAM " -j </dev/null 2>&1; echo EXIT=$?");
    EXPECT_EQ(out.find("日本語FEP"), std::string::npos) << out;
    EXPECT_FALSE(dir.exists("ZABU.CFG"));
}

}  // namespace
}  // namespace zabu::tools
