// The direct-FBB home script, run through the real link layer against a real
// F6FBB BBS (LinFBB 7.0.11, tests/peers/fbb) on its loopback telnet port. The
// port is a SERIALFBB line on tcp:127.0.0.1:PORT: RTS on makes the TCP
// connection, RTS off ends it.
//
//   bbs: IAC WONT ECHO "\r\nQQ2BBS BBS. TELNET Access\r\n\r\nCallsign : "
//   us:  "QQ0AAA\r"        bbs: "Password : "     (the prompts end without CR)
//   us:  "PASSAAA\r"       bbs: "\r\nLogon Ok. ..." ... "(1) QQ2BBS BBS (H for help) >\r\n"
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "atl/interpreter.h"
#include "atl/link_host.h"
#include "atl/script.h"
#include "atl/testing/host_side.h"
#include "atl/testing/line_fixture.h"
#include "common/text.h"
#include "frame/testing/test_support.h"
#include "homebbs/bbs_table.h"
#include "link/tnc.h"
#include "platform/text_codec.h"
#include "tests/e2e/fbb_daemon.h"

namespace zabu::atl {
namespace {

// Upper bounds: the daemon's start or stop, one test. When an alarm ends the
// process, the daemon's guard stops the daemon.
constexpr unsigned kSuiteAlarmS = 330;
constexpr unsigned kTestAlarmS = 60;

std::string lines_text(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += platform::utf8_to_sjis(l) + "\r\n";
    return s;
}

// The FBB script as the set-up utility writes it: drop and raise the line,
// answer the two prompts, wait for the BBS prompt. A prompt comes without a
// line end, so only the timed read (RXT) ever returns it.
std::string direct_script(const std::string& password) {
    return lines_text({
        "PORT A",
        "\tLINECTRL 0",
        "\tWAIT 1",
        "\tLINECTRL 11",
        ":CALL",
        "\tRXT 1",
        "\tIF \"Callsign :\" LOGIN",
        "\tIFN DSR FAIL",
        "\tGOTO CALL",
        ":LOGIN",
        "\tTX \"QQ0AAA\"",
        ":PASS",
        "\tRXT 1",
        "\tIF \"Password :\" PASSWORD",
        "\tIFN DSR FAIL",
        "\tGOTO PASS",
        ":PASSWORD",
        "\tTX \"" + password + "\"",
        ":PROMPT",
        "\tRXT 1",
        "\tIF \"Password error\" FAIL",
        "\tIF \"(H for help) >\" SUCCESS",
        "\tIFN DSR FAIL",
        "\tGOTO PROMPT",
        ":SUCCESS",
        "\tBBSTYPE FBB",
        "\tPRINT \"ホームBBSに接続しました。\"",
        "\tEND SUCCESS QQ2BBS HOME",
        ":FAIL",
        "\tLINECTRL 0",
        "\tPRINT \"アクセスに失敗しました\"",
        "\tEND FAIL",
    });
}

// Answers every password prompt with a wrong password until the BBS gives
// up and closes the connection. With checks the loop leaves on the lost
// line; without, only the link layer can end it.
std::string stubborn_script(bool checks) {
    std::vector<std::string> l = {
        "PORT A",
        "\tLINECTRL 11",
        ":CALL",
        "\tRXT 1",
        "\tIF \"Callsign :\" LOGIN",
        "\tGOTO CALL",
        ":LOGIN",
        "\tTX \"QQ0AAA\"",
        ":PASS",
        "\tRXT 1",
        "\tIF \"Password :\" PASSWORD",
        "\tIFN DSR FAIL",
        "\tGOTO PASS",
        ":PASSWORD",
        "\tTX \"WRONG\"",
        "\tGOTO PASS",
        ":FAIL",
        "\tPRINT \"アクセスに失敗しました\"",
        "\tEND FAIL",
    };
    if (!checks) std::erase(l, "\tIFN DSR FAIL");
    return lines_text(l);
}

// What the communication window showed, received and sent apart.
class RecordingView : public link::CommView {
  public:
    void show(int attr, std::string_view text) override {
        (attr == link::PortRecord{}.tx_color ? sent : received) += text;
        if (attr != link::PortRecord{}.tx_color) all_received += text;
    }
    void debug_window(std::string_view) override {}
    std::string received, sent;
    std::string all_received;  // never cleared by the tests
};

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = s.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

// The connect ("CA") and disconnect ("XD") records of FBB's log in order,
// blank-separated. A record is MMDDHHMMSS, the channel, the event, its text.
std::string log_events(const std::string& log) {
    std::string events;
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t end = log.find('\n', pos);
        if (end == std::string::npos) end = log.size();
        std::string_view rec(log.data() + pos, end - pos);
        if (rec.size() >= 14 && (rec.substr(12, 2) == "CA" || rec.substr(12, 2) == "XD"))
            events += std::string(events.empty() ? "" : " ") + std::string(rec.substr(12, 2));
        pos = end + 1;
    }
    return events;
}

class FbbLogin : public ::testing::Test, protected atl::testing::LineFixture {
  protected:
    static void SetUpTestSuite() {
        ::alarm(kSuiteAlarmS);
        suite_dir_ = new zabu::testing::TempDir;
        daemon_ = new e2e::FbbDaemon;
        if (!daemon_->start(suite_dir_->file("bbs"))) start_error_ = daemon_->error();
    }
    // FBB writes its log when it stops: a "CA" line for each login, an "XD"
    // line when it lets a channel go (a close just before the stop may have
    // none yet). A login after an RTS-off close comes after that close's XD.
    static void TearDownTestSuite() {
        if (daemon_ && start_error_.empty()) {
            daemon_->stop();
            std::string log = daemon_->bbs_log();
            EXPECT_EQ(count(log, "CA QQ0AAA-0\r"), logins_) << log;
            if (relogin_) {
                EXPECT_NE(log_events(log).find("CA XD CA"), std::string::npos) << log;
            }
        }
        delete daemon_;
        delete suite_dir_;
        daemon_ = nullptr;
        suite_dir_ = nullptr;
        ::alarm(0);
    }

    void SetUp() override {
        ASSERT_EQ(start_error_, "");
        ::alarm(kTestAlarmS);
        std::string cfg_text = "[port-a]\r\n@TNC=SERIALFBB\r\n@DEVICE=tcp:127.0.0.1:" +
                               std::to_string(daemon_->port()) + "\r\n[atl-fbb]\r\n" +
                               direct_script("PASSAAA") + "[atl-wrong]\r\n" +
                               direct_script("PASSBAD") + "[atl-stubborn]\r\n" +
                               stubborn_script(true) + "[atl-blind]\r\n" + stubborn_script(false) +
                               "[atl-release]\r\nPORT A\r\nLINECTRL 0\r\nEND SUCCESS\r\n[end]\r\n";
        dir.write("ZABU.CFG", cfg_text);
        cfg.path = dir.file("ZABU.CFG");
        ports = std::make_unique<link::Ports>(hub, cfg, link::port_sections_read(cfg.path), session,
                                              view);
        ports->ports_open_all();
        // Access runs show their traffic: the timer start and the standby
        // loop turn the echo switch on before one.
        ports->set_echo(true);
    }
    void TearDown() override {
        ports.reset();
        logins_ += count(view.all_received, "Logon Ok.");
        ::alarm(kSuiteAlarmS);
    }

    int run(const char* name, int limit_s = 40) {
        // The BBS table is the home-BBS module's own.
        struct : atl::testing::RecordingSide {
            int bbs_type_find(std::string_view n) override { return homebbs::bbs_type_find(n); }
        } side;
        LinkHost host(*ports, processes, buzzer, side.side());
        RunLimits limits;
        limits.run_limit_s = limit_s;
        int r = atl_run(host, cfg.path, name, false, limits);
        printed += side.printed;
        bbs_type = host.bbs_type();
        return r;
    }
    bool printed_has(const char* utf8) const {
        return printed.find(platform::utf8_to_sjis(utf8)) != std::string::npos;
    }
    bool line_up() { return ports->port_status(0) & link::kStatusDsr; }

    static zabu::testing::TempDir* suite_dir_;
    static e2e::FbbDaemon* daemon_;
    static std::string start_error_;
    static std::size_t logins_;
    static bool relogin_;

    RecordingView view;
    int bbs_type = -1;
};

zabu::testing::TempDir* FbbLogin::suite_dir_ = nullptr;
e2e::FbbDaemon* FbbLogin::daemon_ = nullptr;
std::string FbbLogin::start_error_;
bool FbbLogin::relogin_ = false;
std::size_t FbbLogin::logins_ = 0;

TEST_F(FbbLogin, LogsInAndEndsAtTheBbsPrompt) {
    EXPECT_EQ(ports->record(0).tnc, link::kTncSerialFbb);
    EXPECT_FALSE(line_up()) << "a SERIALFBB line opens with RTS off";
    EXPECT_EQ(run("fbb"), kScriptSuccess) << view.received;
    EXPECT_TRUE(printed_has("ホームBBSに接続しました。")) << printed;
    EXPECT_EQ(session.linked_station, "QQ2BBS");
    EXPECT_EQ(session.forward_id, "HOME");
    EXPECT_EQ(bbs_type, homebbs::kBbsF6fbb);

    // The password reached the BBS (Logon Ok below); the window shows stars.
    EXPECT_EQ(view.sent, "QQ0AAA\n********\n");
    // The telnet negotiation never reaches the text.
    EXPECT_EQ(view.received.find('\xff'), std::string::npos);
    for (const char* text : {"QQ2BBS BBS. TELNET Access", "Callsign : ", "Password : ", "Logon Ok.",
                             "[FBB-7.0.11-AFHMRX$]", "Hello Alice", "(H for help) >"})
        EXPECT_NE(view.received.find(text), std::string::npos) << text << "\n" << view.received;
    // The script stopped at the prompt: nothing after it was read.
    EXPECT_TRUE(view.received.ends_with("(H for help) >")) << view.received;

    EXPECT_TRUE(line_up());
    EXPECT_EQ(link::link_check(*ports, ""), 1);
}

TEST_F(FbbLogin, WrongPasswordTakesTheFailPathAndDropsTheLine) {
    EXPECT_EQ(run("wrong"), kScriptFail) << view.received;
    EXPECT_TRUE(printed_has("アクセスに失敗しました")) << printed;
    EXPECT_FALSE(printed_has("ホームBBSに接続しました。"));
    EXPECT_EQ(view.sent, "QQ0AAA\n********\n");
    EXPECT_NE(view.received.find("Password error !"), std::string::npos) << view.received;
    EXPECT_EQ(view.received.find("Logon Ok"), std::string::npos);
    EXPECT_EQ(session.linked_station, "");
    EXPECT_FALSE(line_up());
    EXPECT_EQ(link::link_check(*ports, ""), -1);
}

// FBB closes the connection after the fourth wrong password.
TEST_F(FbbLogin, BbsDroppingTheLinkEndsTheScript) {
    struct Case {
        const char* script;
        int result;
        int error;  // shown error code, 0 none
    };
    const Case cases[] = {{"stubborn", kScriptFail, 0}, {"blind", kScriptError, kErrLineGone}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        view.received.clear();
        view.sent.clear();
        sink.notices.clear();
        EXPECT_EQ(run(c.script, 20), c.result) << view.received;
        EXPECT_EQ(count(view.sent, "********\n"), 4u) << view.sent;
        EXPECT_NE(view.received.find("Password error, disconnected !"), std::string::npos)
            << view.received;
        EXPECT_FALSE(line_up());
        if (c.error) {
            EXPECT_TRUE(sink.noticed(platform::sjis_to_utf8(error_message(c.error)).c_str()));
        } else {
            EXPECT_TRUE(sink.notices.empty());
            EXPECT_TRUE(printed_has("アクセスに失敗しました")) << printed;
        }
    }
}

// RTS off ends the TCP connection and FBB logs the user off: the next login
// is alone on channel 1.
TEST_F(FbbLogin, RtsOffClosesTheConnection) {
    ASSERT_EQ(run("fbb"), kScriptSuccess) << view.received;
    ASSERT_TRUE(line_up());
    EXPECT_EQ(run("release"), kScriptSuccess);
    EXPECT_FALSE(line_up());
    EXPECT_TRUE(ports->line_gone(0));
    EXPECT_EQ(link::link_check(*ports, ""), -1);

    view.received.clear();
    ASSERT_EQ(run("fbb"), kScriptSuccess) << view.received;
    EXPECT_NE(view.received.find("you are now on channel 1."), std::string::npos) << view.received;
    EXPECT_EQ(count(view.received, "(TELNET) : QQ0AAA"), 1u) << view.received;
    EXPECT_NE(view.received.find("(1) QQ2BBS BBS (H for help) >"), std::string::npos);
    relogin_ = true;
}

}  // namespace
}  // namespace zabu::atl
