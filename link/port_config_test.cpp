#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "link/identify.h"
#include "link/port.h"

namespace zabu::link {
namespace {

using zabu::testing::RecordingSink;
using zabu::testing::TempDir;
using zabu::testing::ThrowingFatalHook;

// Every member a port key line can set, as text, by the key's name.
std::string field(const PortRecord& r, std::string_view name) {
    auto n = [](auto v) { return std::to_string(v); };
    if (name == "speed") return n(r.line.speed);
    if (name == "len") return n(r.line.data_bits);
    if (name == "stop") return n(r.line.stop);
    if (name == "parity") return n(r.line.parity);
    if (name == "wait") return n(r.line.char_wait);
    if (name == "bufsize") return n(r.buf_size);
    if (name == "paclen") return n(r.paclen);
    if (name == "wait-cmd") return n(r.wait_cmd);
    if (name == "dtrctrl") return n(r.dtr_ctrl);
    if (name == "softflow") return n(r.soft_flow);
    if (name == "aiwa") return n(r.aiwa_board);
    if (name == "resmailfor") return n(r.res_mailfor);
    if (name == "tx-crlf") return n(r.tx_crlf);
    if (name == "dcd") return n(r.dcd);
    if (name == "txcolor") return n(r.tx_color);
    if (name == "rxcolor") return n(r.rx_color);
    if (name == "tnc") return n(r.tnc);
    if (name == "mode") return r.mode;
    if (name == "freq") return r.freq;
    if (name == "device") return r.device;
    if (name == "charset") return charset_name(r.charset);
    ADD_FAILURE() << "no field " << name;
    return "";
}

struct KeyCase {
    const char* lines;  // the body of [port-b]
    const char* field;  // what to look at afterwards
    const char* want;
    const char* report;  // the start-up report: "TNC", "(key)\n" of a rejected line or ""
    bool accepted;       // some line was taken: port B is the current port
};

// How each key line of a port section is read, in every spelling a
// configuration may carry: separators, blanks, case, empty and bad values.
TEST(PortKeys, EachKeyLineIsReadAsBefore) {
    const KeyCase cases[] = {
        {"@SPEED=4800\r\n", "speed", "4800", "", true},
        {"  @speed 1200\r\n", "speed", "1200", "", true},
        {"@SPEED:2400,7\r\n", "speed", "2400", "", true},
        {"\t@SPEED\t=\t19200 \r\n", "speed", "19200", "", true},
        {"@SPEED=\r\n", "speed", "0", "", true},
        {"@SPEED=fast\r\n", "speed", "0", "", true},
        {"@SPEED=38400bps\r\n", "speed", "38400", "", true},
        {"@SPEED=115200\r\n", "speed", "115200", "", true},
        {"@LEN=7\r\n", "len", "7", "", true},
        {"@LEN=12\r\n", "len", "8", "", true},
        {"@LEN=-1\r\n", "len", "8", "", true},
        {"@LEN=65535\r\n", "len", "8", "", true},
        {"@LEN\r\n", "len", "0", "", true},
        {"@STOP=2\r\n", "stop", "2", "", true},
        {"@STOP=-1\r\n", "stop", "65535", "", true},
        {"@WAIT=3\r\n", "wait", "3", "", true},
        {"@BUFSIZE=70000\r\n", "bufsize", "4464", "", true},
        {"@PACLEN=96\r\n", "paclen", "96", "", true},
        {"@WAIT-CMD=4\r\n", "wait-cmd", "4", "", true},
        {"@DTRCTRL=ON\r\n", "dtrctrl", "1", "", true},
        {"@SOFTFLOW=yes\r\n", "softflow", "1", "", true},
        {"@AIWAB98-01=OFF\r\n", "aiwa", "0", "", true},
        {"@RESMAILFOR=no\r\n", "resmailfor", "0", "", true},
        {"@TX-CRLF=3\r\n", "tx-crlf", "3", "", true},
        {"@DCD=AUTO\r\n", "dcd", "2", "", true},
        {"@DCD\r\n", "dcd", "0", "", true},
        {"@TXCOLOR=2\r\n", "txcolor", "65", "", true},
        {"@RXCOLOR:3\r\n", "rxcolor", "97", "", true},
        {"@TXCOLOR\r\n", "txcolor", "0", "", true},
        {"@TNC=kpc4\r\n", "tnc", "3", "", true},
        {"@TNC=TNC2.114\r\n", "tnc", "7", "", true},
        {"@TNC=SERIAL FBB\r\n", "tnc", "0", "", true},
        {"@TNC=TNC3\r\n", "tnc", "-1", "TNC", true},
        {"@TNC\r\n", "tnc", "-1", "TNC", true},
        {"@MODE=FM USB\r\n", "mode", "FM", "", true},
        {"@FREQ=430.90,x\r\n", "freq", "430.90", "", true},
        {"@FREQ\r\n", "freq", "", "", true},
        {"@PARITY=even\r\n", "parity", "2", "", true},
        {"@PARITY:o\r\n", "parity", "1", "", true},
        {"@PARITY=None\r\n", "parity", "0", "", true},
        {"@DEVICE=tcp:localhost:8001\r\n", "device", "tcp:localhost:8001", "", true},
        {"@DEVICE = /dev/ttyUSB0 \t\r\n", "device", "/dev/ttyUSB0", "", true},
        {"@DEVICE=exec:direwolf -c a=b\r\n", "device", "exec:direwolf -c a=b", "", true},
        {"@DEVICE /dev/ttyS1\r\n", "device", "", "", true},
        // A software TNC: host and TCP port named, a radio port may follow.
        {"@TNC=agw\r\n", "tnc", "9", "", true},
        {"@DEVICE=agw:127.0.0.1:8000\r\n", "device", "agw:127.0.0.1:8000", "", true},
        {"@DEVICE=agw:tnc.local:8000:1\r\n", "device", "agw:tnc.local:8000:1", "", true},
        {"@DEVICE=agw:127.0.0.1\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=agw::8000\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=agw:\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=agw:host:80x\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=agw:host:0\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=agw:host:65536\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=agw:host:8000:x\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=agw:host:8000:1:2\r\n", "device", "", "(@DEVICE)\n", false},
        {"@DEVICE=/dev/ttyS1\n@DEVICE=agw:host\n", "device", "/dev/ttyS1", "(@DEVICE)\n", true},
        {"@DEVICE:/dev/ttyS1\r\n", "device", "", "", true},
        // The far end's character set: a name from the list or the line is refused.
        {"@CHARSET=utf-8\r\n", "charset", "UTF-8", "", true},
        {"@CHARSET LATIN-1\r\n", "charset", "LATIN-1", "", true},
        {"@CHARSET=AUTO\r\n", "charset", "AUTO", "", true},
        {"@SPEED=1200\r\n", "charset", "SJIS", "", true},
        {"@CHARSET=UTF-8\n@CHARSET=EBCDIC\n", "charset", "UTF-8", "(@CHARSET)\n", true},
        {"@CHARSET\r\n", "charset", "SJIS", "(@CHARSET)\n", false},
        // The last of two lines of one key holds.
        {"@SPEED=1200\n@SPEED=9600\n", "speed", "9600", "", true},
        // Lines that set nothing.
        {"; @SPEED=1200\r\n\r\n \t\r\n,:=\r\n", "speed", "9600", "", false},
        {"@SPEEDY=1\r\n", "speed", "9600", "(@SPEEDY)\n", false},
        {" ; note\r\n", "speed", "9600", "(;)\n", false},
        {"@SPEED=1200\r\n\x1a\r\n", "speed", "1200", "(\x1a)\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        TempDir dir;
        dir.write("ZABU.CFG", std::string("[port-a]\r\n[port-b]\r\n") + c.lines + "[other]\r\n");
        RecordingSink sink;
        PortSettings s = port_sections_read(dir.file("ZABU.CFG"));
        EXPECT_TRUE(s.ports[1].in_use);
        EXPECT_EQ(field(s.ports[1], c.field), c.want);
        std::string report = c.report;
        if (report == "TNC")
            report = sj("\t@TNCの指定が違います\n");
        else if (!report.empty())
            report = sj("\t[port]sectionに不正な指定があります") + report;
        EXPECT_EQ(sink.startup_text, report);
        EXPECT_EQ(s.current_port, c.accepted ? 1 : 0);
    }
}

// A forward ID's own set (third field) wins over the port's; a line without
// one, or with a bad one, leaves the port's set; bad ones are reported once
// at start-up, naming the line.
TEST(PartnerCharset, ForwardIdentificationColumnOverPortKey) {
    TempDir dir;
    dir.write("ZABU.CFG",
              "[forward-identification]\r\n;call-ssid fwd-ID charset\r\nQQ2BBS HOME utf-8\r\n"
              "QQ3BBS HOME2\r\nQQ4BBS EU EBCDIC\r\nQQ5BBS EU latin-1\r\n"
              "QQ6BBS LONGFWDID AUTO\r\n[other]\r\n");
    config::Config cfg;
    cfg.path = dir.file("ZABU.CFG");
    // clang-format off
    struct { const char* id; Charset port; Charset want; } cases[] = {
        {"HOME", Charset::kSjis, Charset::kUtf8},
        {"HOME2", Charset::kLatin1, Charset::kLatin1},  // no third field
        {"EU", Charset::kSjis, Charset::kLatin1},       // the first line with a good set
        {"LONGFWD", Charset::kSjis, Charset::kAuto},    // forward IDs are 7 characters
        {"OTHER", Charset::kUtf8, Charset::kUtf8},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(partner_charset(cfg, c.id, c.port), c.want) << c.id;
    RecordingSink sink;
    forward_charsets_check(cfg.path);
    EXPECT_EQ(sink.startup_text,
              sj("\t[forward-identification]sectionに不正な指定があります(QQ4BBS EBCDIC)\n"));
}

TEST(PortKeys, ParityOtherThanOddEvenNoneIsFatal25) {
    for (const char* line : {"@PARITY=Mark\r\n", "@PARITY\r\n", "@PARITY=1\r\n"}) {
        SCOPED_TRACE(line);
        TempDir dir;
        dir.write("ZABU.CFG", std::string("[port-a]\r\n") + line);
        ThrowingFatalHook hook;
        try {
            port_sections_read(dir.file("ZABU.CFG"));
            ADD_FAILURE() << "read on";
        } catch (const frame::FatalExit& e) {
            EXPECT_EQ(e.code, 25);
        }
    }
}

}  // namespace
}  // namespace zabu::link
