#include "tools/tncparams/tncparams.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/fake/fake_serial.h"
#include "platform/text_codec.h"
#include "ui/toolkit/toolkit_fixture.h"

namespace zabu::tools {
namespace {

namespace k = platform;

// --- command line -------------------------------------------------------------

struct OptionCase {
    const char* what;
    std::vector<std::string> args;
    int rc;
    const char* out;  // the start of what is printed, UTF-8
    bool on_err;      // a mistake: printed on standard error
};

const OptionCase kOptionCases[] = {
    {"blank-separated values", {"-a", "-s0", "9600", "-c0", "QQ0AAA-1"}, -1, "", false},
    {"attached values", {"/a", "-c0QQ0AAA-1", "-s09600"}, -1, "", false},
    {"speed port 3", {"-s3", "9600"}, 1, "回線速度設定のポート番号が不正です\n", true},
    {"soft DCD port 3", {"-d3ON"}, 1, "回線速度設定のポート番号が不正です\n", true},
    {"line port 9", {"-l9/dev/ttyUSB0"}, 1, "回線速度設定のポート番号が不正です\n", true},
    {"MY port 3", {"-c3QQ0AAA"}, 1, "MYパラメータ設定のポート番号が不正です\n", true},
    {"MY without a digit", {"-c"}, 1, "MYパラメータ設定のポート番号が不正です\n", true},
    {"unknown option", {"-a", "-x"}, 0, "Illegal options\nusage: RIGPREP  [options]\n", true},
    {"a word that is no option",
     {"QQ0AAA"},
     0,
     "Illegal command line\nusage: RIGPREP  [options]\n",
     true},
    {"help -?", {"-?"}, 0, "usage: RIGPREP  [options]\n", false},
    {"help -h", {"-h"}, 0, "usage: RIGPREP  [options]\n", false},
    {"help /H", {"/H"}, 0, "usage: RIGPREP  [options]\n", false},
    {"help --help", {"-x", "--help"}, 0, "usage: RIGPREP  [options]\n", false},
};

TEST(RigPrepOptions, ExitCodesAndTexts) {
    for (const auto& c : kOptionCases) {
        SCOPED_TRACE(c.what);
        RigOptions opt;
        std::ostringstream out, err;
        EXPECT_EQ(rigprep_options_read(c.args, opt, out, err), c.rc);
        const std::string printed = (c.on_err ? err : out).str();
        EXPECT_EQ((c.on_err ? out : err).str(), "");
        EXPECT_EQ(printed.substr(0, std::string(c.out).size()), c.out);
        if (c.rc == 0) {
            EXPECT_NE(printed.find("TNC-22以上です。\n"), std::string::npos);
        }
        if (c.rc == -1) {
            EXPECT_TRUE(printed.empty());
        }
    }
}

TEST(RigPrepOptions, ValuesGoToTheirPort) {
    RigOptions opt;
    std::ostringstream out;
    ASSERT_EQ(rigprep_options_read({"-a", "-s0", "9600", "-c0", "QQ0AAA-1", "-s24800", "-d1", "on",
                                    "-d2OFF", "-l1", "/dev/ttyUSB1", "-l2tcp:127.0.0.1:8001"},
                                   opt, out, out),
              -1);
    EXPECT_TRUE(opt.batch);
    EXPECT_EQ(opt.speed, (std::array<unsigned, 3>{9600, 0, 4800}));
    EXPECT_EQ(opt.mycall, (std::array<std::string, 3>{"QQ0AAA-1", "", ""}));
    EXPECT_EQ(opt.soft_dcd, (std::array<bool, 3>{false, true, false}));
    EXPECT_EQ(opt.device, (std::array<std::string, 3>{"", "/dev/ttyUSB1", "tcp:127.0.0.1:8001"}));

    // An option after a bare port digit is not taken as its value.
    RigOptions bare;
    ASSERT_EQ(rigprep_options_read({"-s1", "-a", "-c2", "/a"}, bare, out, out), -1);
    EXPECT_EQ(bare.speed[1], 0u);
    EXPECT_EQ(bare.mycall[2], "");
    EXPECT_TRUE(bare.batch);
}

// --- the parameter table -----------------------------------------------------------

TEST(RigPrepTable, NinetyFiveCommandLinesNamePaddedToEight) {
    auto lines = tnc_param_lines();
    ASSERT_EQ(lines.size(), 95u);
    std::set<std::string> names;
    for (std::string_view l : lines) {
        SCOPED_TRACE(std::string(l));
        ASSERT_GT(l.size(), 9u);
        std::string_view name = l.substr(0, l.find(' '));
        EXPECT_LE(name.size(), 8u);
        EXPECT_EQ(l.find_first_not_of(' ', name.size()), 9u);  // blanks up to column 9
        EXPECT_TRUE(names.insert(std::string(name)).second);
    }
    // Soft DCD is switched off by the table; -d ON turns it on after it.
    EXPECT_STREQ(lines[75], "SOFTDCD  OFF");
    EXPECT_STREQ(lines.front(), "8BITCONV ON");
    EXPECT_STREQ(lines.back(), "XON      $00");
}

// --- runs on fake lines ----------------------------------------------------------------

// What the program sends for one port: the table, then the extra lines.
std::string table_bytes(const std::vector<std::string>& extra = {}) {
    std::string s;
    for (const char* l : tnc_param_lines()) s += std::string(l) + "\r";
    for (const auto& l : extra) s += l + "\r";
    return s;
}

// A line of a test-owned fake, so what was written survives the port's close.
class SharedLine : public platform::SerialLine {
  public:
    explicit SharedLine(platform::FakeSerialLine& f, int gone_after)
        : f_(f), gone_after_(gone_after) {}
    int wait_fd() const override { return -1; }
    std::size_t read_some(std::uint8_t* b, std::size_t n) override { return f_.read_some(b, n); }
    bool write_byte(std::uint8_t b) override {
        bool ok = f_.write_byte(b);
        if (ok && gone_after_ > 0 && static_cast<int>(f_.written.size()) >= gone_after_)
            f_.connected = false;
        return ok;
    }
    bool tx_busy() override { return false; }
    void set_params(const platform::SerialParams& p) override { f_.set_params(p); }
    void set_modem(bool d, bool r) override { f_.set_modem(d, r); }
    unsigned modem_status() override { return f_.modem_status(); }
    bool has_modem_lines() const override { return f_.has_modem_lines(); }
    void hang_up() override { f_.hang_up(); }
    bool reconnect() override { return f_.reconnect(); }

  private:
    platform::FakeSerialLine& f_;
    int gone_after_;
};

struct RigRun : ui::testing::ToolkitFixture {
    std::array<platform::FakeSerialLine, 3> lines;
    std::array<std::string, 3> devices_opened;
    std::array<bool, 3> openable{true, true, true};
    int gone_after = 0;  // the far end of a virtual line goes after this many bytes
    RigOptions opt;
    std::string message;

    link::LineOpener opener() {
        return [this](int port, const std::string& device, bool,
                      platform::LineError* error) -> std::unique_ptr<platform::SerialLine> {
            auto p = static_cast<std::size_t>(port);
            devices_opened[p] = device;
            if (!openable[p]) {
                *error = {platform::LineFault::kNoDevice, -1, 0, "No such file or directory"};
                return nullptr;
            }
            return std::make_unique<SharedLine>(lines[p], gone_after);
        };
    }
    int run() {
        RigPrep rig(tk, opt, opener());
        int rc = rig.run(message);
        failure = rig.failure();
        return rc;
    }
    std::string failure;
};

TEST(RigPrepBatch, SendsTheTableThenMyCallOnPortsWithASpeed) {
    RigRun r;
    r.opt.batch = true;
    r.opt.speed = {9600, 0, 2400};
    r.opt.mycall = {"QQ0AAA-1", "QQ0AAA-2", ""};
    r.opt.soft_dcd = {false, false, true};
    r.opt.device[2] = "exec:cat";
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.lines[0].written, table_bytes({"my QQ0AAA-1"}));
    EXPECT_EQ(r.lines[1].written, "");  // no speed: not touched, its callsign unused
    EXPECT_EQ(r.devices_opened[1], "");
    EXPECT_EQ(r.lines[2].written, table_bytes({"softdcd on"}));
    EXPECT_EQ(r.devices_opened[0], "/dev/ttyS0");
    EXPECT_EQ(r.devices_opened[2], "exec:cat");

    const platform::SerialParams& p = r.lines[2].params;
    EXPECT_EQ(p.speed, 2400u);
    EXPECT_EQ(p.data_bits, 8);
    EXPECT_EQ(p.parity, 0);
    EXPECT_EQ(p.stop, 0);
    EXPECT_TRUE(p.hard_flow);
    EXPECT_TRUE(p.soft_flow);
    // Reset at the end: DTR and RTS off.
    EXPECT_FALSE(r.lines[0].dtr);
    EXPECT_FALSE(r.lines[0].rts);
}

TEST(RigPrepBatch, EachByteWaitsTenMilliseconds) {
    RigRun r;
    r.opt.batch = true;
    r.opt.speed[0] = 9600;
    EXPECT_EQ(r.run(), 0);
    EXPECT_GE(r.clock.monotonic_us(), static_cast<std::int64_t>(table_bytes().size()) * 10'000);
}

TEST(RigPrepBatch, ShowsSentLinesAndTheTncAnswers) {
    RigRun r;
    r.opt.batch = true;
    r.opt.speed[0] = 9600;
    r.opt.mycall[0] = "QQ0AAA-1";
    r.lines[0].feed("cmd:\r\nAUTOLF   was ON\r\x07!");
    std::string shown;
    r.on_wait = [&] {
        std::string d = r.screen.dump();
        if (d.find("my QQ0AAA-1") != std::string::npos) shown = d;
    };
    EXPECT_EQ(r.run(), 0);
    EXPECT_NE(shown.find("TNC Initialize Utility  Version 9.17 (for TASCO TNC-22/23/24)"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("送信"), std::string::npos);
    EXPECT_NE(shown.find("受信"), std::string::npos);
    // Received CR LF is one new line; other control bytes show as ^X.
    std::istringstream rows(shown);
    std::vector<std::string> received;  // the right window's first rows
    int n = 0;
    for (std::string row; std::getline(rows, row) && n < 6; ++n) {
        if (n < 3) continue;
        std::string right = row.substr(41);
        received.push_back(right.substr(0, right.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(received, (std::vector<std::string>{"cmd:", "AUTOLF   was ON", "^G!"})) << shown;
    // The windows are gone at the end.
    EXPECT_EQ(r.screen.dump().find("送信"), std::string::npos);
}

TEST(RigPrepBatch, LineFailuresEndWithCodeTwo) {
    struct Case {
        const char* what;
        std::array<bool, 3> openable;
        unsigned speed;
        int gone_after;
        const char* failure;
    };
    const Case cases[] = {
        {"device missing", {false, true, true}, 9600, 0, "RIGPREP: /dev/ttyS0: No such file"},
        {"speed the line cannot run", {true, true, true}, 12345, 0, "RIGPREP: 12345 bps"},
        {"far end goes mid-table", {true, true, true}, 9600, 40, "RIGPREP: the line closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RigRun r;
        r.lines[0].modem_lines = false;
        r.openable = c.openable;
        r.gone_after = c.gone_after;
        r.opt.batch = true;
        r.opt.speed = {c.speed, 9600, 0};
        EXPECT_EQ(r.run(), 2);
        EXPECT_EQ(r.message, "RS232C回線が異常です\n");
        EXPECT_EQ(r.failure.rfind(c.failure, 0), 0u) << r.failure;
        EXPECT_LT(r.lines[0].written.size(), table_bytes().size());
        EXPECT_EQ(r.devices_opened[1], "");  // the run ends at the first failure
    }
}

// A software TNC's AGW port and a KISS TNC are no TNCs in command mode:
// nothing is opened or sent, and the reason names the line.
TEST(RigPrepBatch, AgwAndKissPortsAreRefused) {
    struct Case {
        const char* device;
        const char* reason;
    };
    const Case cases[] = {
        {"agw:127.0.0.1:8000", "RIGPREP: agw:127.0.0.1:8000: a software TNC (AGW)"},
        {"kiss:127.0.0.1:8001", "RIGPREP: kiss:127.0.0.1:8001: a KISS TNC has no TNC parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        RigRun r;
        r.opt.batch = true;
        r.opt.speed = {9600, 0, 0};
        r.opt.device[0] = c.device;
        EXPECT_EQ(r.run(), 2);
        EXPECT_EQ(r.message, "RS232C回線が異常です\n");
        EXPECT_EQ(r.failure.rfind(c.reason, 0), 0u) << r.failure;
        EXPECT_EQ(r.devices_opened[0], "");
        EXPECT_TRUE(r.lines[0].written.empty());
    }
}

// --- the TNC-ready question -----------------------------------------------------------

TEST(RigPrepReady, AsksUntilCtsOrDsrOrSkipsThePort) {
    const std::string question = "TNCの準備ができていません";
    struct Case {
        const char* what;
        unsigned ready_modem;  // what the TNC raises while the question is up again
        std::vector<int> keys;
        bool sent;
    };
    const Case cases[] = {
        {"continue until CTS", platform::kModemCts, {k::kKeyCr, k::kKeyCr}, true},
        {"stop", 0, {k::kKeyDown, k::kKeyCr}, false},
        {"ESC stops", 0, {k::kKeyEsc}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RigRun r;
        r.lines[0].modem = platform::kModemCd;
        r.opt.batch = true;
        r.opt.speed[0] = 9600;
        for (int key : c.keys) r.key(key);
        bool asked = false;
        r.on_wait = [&] {
            if (r.screen.dump().find(question) == std::string::npos) return;
            asked = true;
            // The first answer has been taken: the TNC comes up now.
            if (r.kb.pending() < c.keys.size()) r.lines[0].modem |= c.ready_modem;
        };
        EXPECT_EQ(r.run(), 0);
        EXPECT_TRUE(asked);
        EXPECT_EQ(r.kb.pending(), 0u);
        EXPECT_EQ(r.lines[0].written, c.sent ? table_bytes() : "");
    }
}

// --- the menus ----------------------------------------------------------------------

TEST(RigPrepMenus, PortAndSpeedChosenFromTheMenus) {
    RigRun r;
    r.opt.speed[1] = 1200;  // a command-line speed counts only with -a
    r.opt.soft_dcd[1] = true;
    r.opt.mycall[1] = "QQ0AAA-5";
    // Port B at 4800; the speed menu cancelled for port C (by its item and
    // by ESC); then the end item.
    r.keys({k::kKeyDown, k::kKeyCr, k::kKeyDown, k::kKeyCr});
    r.keys({k::kKeyDown, k::kKeyDown, k::kKeyCr});
    for (int i = 0; i < 8; ++i) r.key(k::kKeyDown);
    r.key(k::kKeyCr);
    r.keys({k::kKeyDown, k::kKeyDown, k::kKeyCr, k::kKeyEsc});
    r.keys({k::kKeyDown, k::kKeyDown, k::kKeyDown, k::kKeyCr});
    bool menus_seen = false;
    r.on_wait = [&] {
        std::string d = r.screen.dump();
        if (d.find("MAIN MENU") != std::string::npos &&
            d.find("標準ポート1") != std::string::npos &&
            d.find("拡張ポート2") != std::string::npos &&
            d.find("設 定 終 了") != std::string::npos)
            menus_seen = true;
    };
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(menus_seen);
    EXPECT_EQ(r.kb.pending(), 0u);
    EXPECT_EQ(r.lines[1].params.speed, 4800u);
    EXPECT_EQ(r.lines[1].written, table_bytes({"my QQ0AAA-5", "softdcd on"}));
    EXPECT_EQ(r.devices_opened[0], "");
    EXPECT_EQ(r.devices_opened[2], "");
}

TEST(RigPrepMenus, SpeedMenuOffersTheTnCSpeeds) {
    RigRun r;
    r.keys({k::kKeyCr});  // port A
    for (int i = 0; i < 7; ++i) r.key(k::kKeyDown);
    r.keys({k::kKeyCr, k::kKeyEsc});  // "  75", then ESC at the main menu
    std::string speed_menu;
    r.on_wait = [&] {
        std::string d = r.screen.dump();
        if (d.find("SPEED") != std::string::npos) speed_menu = d;
    };
    EXPECT_EQ(r.run(), 0);
    for (const char* s : {"9600", "4800", "2400", "1200", " 600", " 300", " 150", "  75", "中止"})
        EXPECT_NE(speed_menu.find(s), std::string::npos) << s;
    EXPECT_EQ(r.lines[0].params.speed, 75u);
    EXPECT_EQ(r.lines[0].written, table_bytes());
}

}  // namespace
}  // namespace zabu::tools
