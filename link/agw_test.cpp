// The AGW line against a scripted software TNC: the frames it sends, byte for
// byte, and the TNC2 texts the program reads back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "frame/testing/test_support.h"
#include "link/agw_frame.h"
#include "link/agw_link.h"
#include "link/ax25_address.h"
#include "link/link_state.h"
#include "link/port.h"
#include "link/testing/recording_view.h"
#include "link/tnc_setup.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/input_hub.h"

namespace zabu::link {
namespace {

using zabu::testing::RecordingSink;

// One TCP connection to the scripted TNC.
class ScriptedStream : public platform::ByteStream {
  public:
    int wait_fd() const override { return -1; }
    std::size_t read_some(std::uint8_t* buf, std::size_t n) override {
        std::size_t k = std::min(n, to_client.size());
        std::copy_n(to_client.begin(), k, buf);
        to_client.erase(0, k);
        return k;
    }
    bool write(const std::uint8_t* p, std::size_t n) override {
        if (gone) return false;
        to_server.append(reinterpret_cast<const char*>(p), n);
        return true;
    }
    void flush() override {}
    bool connected() override { return !gone; }
    // The far end's close is seen once what it sent before has been read.
    bool closed() override { return gone && to_client.empty(); }
    std::string error() const override { return "closed by the far end"; }

    std::string to_server, to_client;
    bool gone = false;
};

// The software TNC: every connection the line makes, and whether it is there.
struct Tnc {
    std::vector<ScriptedStream*> streams;
    std::vector<std::int64_t> tries_us;
    bool listening = true;
    platform::FakeClock* clock = nullptr;

    StreamOpener opener() {
        return [this](const std::string& host, const std::string& port, std::string* error) {
            EXPECT_EQ(host, "127.0.0.1");
            EXPECT_EQ(port, "8000");
            tries_us.push_back(clock->monotonic_us());
            auto s = std::make_unique<ScriptedStream>();
            if (!listening) {
                *error = "refused";
                s->gone = true;
                return std::unique_ptr<platform::ByteStream>(std::move(s));
            }
            streams.push_back(s.get());
            return std::unique_ptr<platform::ByteStream>(std::move(s));
        };
    }
    ScriptedStream& now() { return *streams.back(); }
    // The frames the line sent on the current connection since the last call.
    std::vector<AgwFrame> frames() {
        std::vector<AgwFrame> v;
        std::string& in = now().to_server;
        for (;;) {
            AgwFrame f;
            std::size_t used = 0;
            if (agw_decode(in, f, &used) != AgwDecode::kFrame) break;
            v.push_back(f);
            in.erase(0, used);
        }
        EXPECT_TRUE(in.empty()) << "a partial frame";
        return v;
    }
    std::string kinds() {
        std::string k;
        for (const auto& f : frames()) k += f.kind;
        return k;
    }
    void send(char kind, const std::string& from, const std::string& to, std::string data,
              std::uint8_t port = 0) {
        AgwFrame f;
        f.port = port;
        f.kind = kind;
        f.call_from = from;
        f.call_to = to;
        f.data = std::move(data);
        now().to_client += agw_encode(f);
    }
    void outstanding(const std::string& remote, std::uint32_t n) {
        std::string d(4, '\0');
        for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        send('Y', "QQ0AAA", remote, d);
    }
};

struct Station {
    platform::FakeClock clock;
    Tnc tnc;
    std::unique_ptr<platform::SerialLine> line;
    RecordingSink sink;

    explicit Station(const std::string& device = "agw:127.0.0.1:8000") {
        tnc.clock = &clock;
        std::string error;
        line = agw_line_open(device, "qq0aaa", clock, tnc.opener(), 'A', &error);
    }
    // What the program reads now.
    std::string read() {
        std::string s;
        std::uint8_t buf[512];
        for (std::size_t n; (n = line->read_some(buf, sizeof buf)) > 0;)
            s.append(reinterpret_cast<const char*>(buf), n);
        return s;
    }
    std::size_t write(const std::string& s) {
        return line->write_some(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    }
    // The program's set-up: echo and line feeds off, as the station sends it.
    void quiet() {
        write("ECHO OFF\rAUTOLF OFF\r");
        read();
    }
    void connected_to(const std::string& remote) {
        quiet();
        tnc.frames();
        write("C " + remote + "\r");
        tnc.frames();
        tnc.send('C', remote, "QQ0AAA", "*** CONNECTED With Station " + remote + "\r" + '\0');
        ASSERT_EQ(read(), "\r*** CONNECTED to " + remote + "\r");
    }
    unsigned modem() { return line->modem_status(); }
};

std::string hex(std::string_view s) {
    std::string h;
    for (unsigned char c : s) h += string_printf("%02x", c);
    return h;
}

TEST(AgwFrames, HeaderLayoutIsByteExact) {
    AgwFrame f;
    f.port = 1;
    f.kind = 'D';
    f.pid = 0xF0;
    f.call_from = "QQ0AAA";
    f.call_to = "QQ0BBB-15";
    f.data = "hi\r";
    EXPECT_EQ(hex(agw_encode(f)),
              "01000000"              // radio port, 3 reserved
              "4400"                  // 'D', 1 reserved
              "f000"                  // PID, 1 reserved
              "51513041414100000000"  // call from, NUL-padded to 10
              "5151304242422d313500"  // call to
              "03000000"              // data length
              "00000000"              // user
              "68690d");
}

TEST(AgwFrames, DecodeTakesWholeFramesOnly) {
    AgwFrame f;
    f.kind = 'D';
    f.call_from = "QQ0BBB";
    f.call_to = "QQ0AAA";
    f.data = std::string("\0\x03\xff", 3);
    const std::string wire = agw_encode(f);
    // Every cut short of the whole frame waits for more.
    for (std::size_t n = 0; n < wire.size(); ++n) {
        AgwFrame g;
        std::size_t used = 0;
        EXPECT_EQ(agw_decode(std::string_view(wire).substr(0, n), g, &used), AgwDecode::kNeedMore)
            << n;
    }
    AgwFrame g;
    std::size_t used = 0;
    ASSERT_EQ(agw_decode(wire + "next", g, &used), AgwDecode::kFrame);
    EXPECT_EQ(used, wire.size());
    EXPECT_EQ(g.call_from, "QQ0BBB");
    EXPECT_EQ(g.data, f.data);
    // A call field without its NUL: nine characters, never the tenth byte.
    std::string junk = wire;
    junk.replace(8, 10, "ABCDEFGHIJ");
    ASSERT_EQ(agw_decode(junk, g, &used), AgwDecode::kFrame);
    EXPECT_EQ(g.call_from, "ABCDEFGHI");
    // A length no TNC sends: the stream is out of step.
    std::string bad = wire;
    bad[31] = '\x7f';
    EXPECT_EQ(agw_decode(bad, g, &used), AgwDecode::kBad);
}

TEST(AgwDevice, HostPortAndRadioPort) {
    struct Case {
        const char* device;
        bool good;
        const char* host;
        const char* port;
        int radio;
    };
    const Case cases[] = {
        {"agw:127.0.0.1:8000", true, "127.0.0.1", "8000", 0},
        {"agw:tnc.example.net:8010:2", true, "tnc.example.net", "8010", 2},
        {"agw:127.0.0.1", false, "", "", 0},
        {"agw::8000", false, "", "", 0},
        {"agw:h:8000:", false, "", "", 0},
        {"agw:h:0", false, "", "", 0},
        {"agw:h:65536", false, "", "", 0},
        {"agw:h:8000:256", false, "", "", 0},
        {"tcp:h:8000", false, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        AgwAddress a;
        std::string why;
        ASSERT_EQ(agw_device_parse(c.device, a, &why), c.good) << why;
        if (!c.good) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.radio_port, c.radio);
    }
}

TEST(AgwLine, StartsLikeATnc2AndRegistersTheStationsCall) {
    Station st;
    ASSERT_EQ(st.tnc.streams.size(), 1u);
    auto f = st.tnc.frames();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].kind, 'R');
    EXPECT_EQ(f[1].kind, 'G');
    EXPECT_EQ(f[2].kind, 'X');
    EXPECT_EQ(f[2].call_from, "QQ0AAA");
    EXPECT_EQ(f[3].kind, 'k');  // raw monitoring, a toggle: on once
    // A TNC2 after power-up: a sign-on and the prompt, no line end after it.
    std::string text = st.read();
    EXPECT_NE(text.find("cmd:"), std::string::npos);
    EXPECT_TRUE(text.ends_with("cmd:"));
    EXPECT_EQ(st.modem(), platform::kModemCts | platform::kModemDsr);
}

// What the TNC says of itself is logged: its version, and that it has no
// radio port of the number the device names.
TEST(AgwLine, TheTncsVersionAndAMissingRadioPortAreLogged) {
    Station st("agw:127.0.0.1:8000:3");
    st.read();
    std::string version(8, '\0');
    version[0] = 2;
    version[4] = 7;
    st.tnc.send('R', "", "", version, 3);
    st.tnc.send('G', "", "", "2;Port1 first;Port2 second;", 3);
    st.read();
    EXPECT_TRUE(st.sink.logged("SYS", "port A: AGW TNC at 127.0.0.1:8000, version 2.7"));
    EXPECT_TRUE(
        st.sink.logged("ERR", "port A: the TNC at 127.0.0.1:8000 has 2 radio port(s); 3 is none"));
}

TEST(AgwLine, RadioPortGoesInEveryFrame) {
    Station st("agw:127.0.0.1:8000:2");
    for (const auto& f : st.tnc.frames()) EXPECT_EQ(f.port, 2) << f.kind;
    st.quiet();
    st.write("C QQ0BBB\r");
    auto f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].port, 2);
    // What comes in on another radio port is another channel's.
    st.tnc.send('C', "QQ0BBB", "QQ0AAA", "*** CONNECTED With Station QQ0BBB\r", 0);
    EXPECT_EQ(st.read(), "");
    st.tnc.send('C', "QQ0BBB", "QQ0AAA", "*** CONNECTED With Station QQ0BBB\r", 2);
    EXPECT_EQ(st.read(), "\r*** CONNECTED to QQ0BBB\r");
}

// Each command line in command mode: the frames it makes and the answer.
TEST(AgwLine, CommandsMapToFramesAndAnswerAsATnc2) {
    struct Case {
        const char* input;
        const char* frames;  // kinds sent, in order
        const char* answer;  // what the program reads (ECHO and AUTOLF off)
    };
    const Case cases[] = {
        {"ECHO ON\r", "", "\rECHO     was OFF\rcmd:"},
        {"CONOK\r", "", "\rCONOK    ON\rcmd:"},
        {"CONOK OFF\r", "x", "\rCONOK    was ON\rcmd:"},
        {"M OFF\r", "", "\rMONITOR  was ON\rcmd:"},
        {"MONITOR ON/OFF\r", "", "\rMONITOR  was ON\rcmd:"},
        {"PACLEN 96\r", "", "\rPACLEN   was 128\rcmd:"},
        {"PACLEN 300\r", "", "\r?bad parameter\rcmd:"},
        {"MYCALL QQ0XYZ-1\r", "xX", "\rMYCALL   was QQ0AAA\rcmd:"},
        {"MYCALL QQ0AAA\r", "", "\rMYCALL   was QQ0AAA\rcmd:"},
        {"U ZABU VIA QQ1DIG\r", "", "\rUNPROTO  was CQ\rcmd:"},
        {"TXDELAY 30\r", "", "\rTXDELAY  was 33\rcmd:"},
        {"SLOTTIME 3\r", "", "\rSLOTTIME was 10\rcmd:"},
        {"XYZZY 1\r", "", "\r?EH\rcmd:"},
        {"C\r", "", "\rLink state is: DISCONNECTED\rcmd:"},
        {"D\r", "", "\r*** DISCONNECTED\rcmd:"},
        {"\r", "", "cmd:"},
        {"C QQ0BBB\r", "C", ""},
        {"C QQ0BBB V QQ1DIG,QQ2DIG\r", "v", ""},
        {"connect qq0bbb via qq1dig qq2dig\r", "v", ""},
        {"K\r", "", ""},
        {"CONV\r", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Station st;
        st.quiet();
        st.tnc.frames();
        st.write(c.input);
        EXPECT_EQ(st.read(), c.answer);
        EXPECT_EQ(st.tnc.kinds(), c.frames);
    }
}

TEST(AgwLine, ConnectFramesCarryTheCallsAndTheDigipeaters) {
    Station st;
    st.quiet();
    st.tnc.frames();
    st.write("C qq0bbb-2 V QQ1DIG,QQ2DIG-3\r");
    auto f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, 'v');
    EXPECT_EQ(f[0].pid, 0xF0);
    EXPECT_EQ(f[0].call_from, "QQ0AAA");
    EXPECT_EQ(f[0].call_to, "QQ0BBB-2");
    EXPECT_EQ(hex(f[0].data),
              "02"
              "51513144494700000000"
              "5151324449472d330000");
    st.tnc.send('C', "QQ0BBB-2", "QQ0AAA", "*** CONNECTED With Station QQ0BBB-2\r");
    EXPECT_EQ(st.read(), "\r*** CONNECTED to QQ0BBB-2 VIA QQ1DIG,QQ2DIG-3\r");
    EXPECT_TRUE(st.modem() & platform::kModemCd);
    st.write(
        "\x03"
        "C\r");
    EXPECT_EQ(st.read(), "cmd:\rLink state is: CONNECTED to QQ0BBB-2 VIA QQ1DIG,QQ2DIG-3\rcmd:");
}

// How a connect that does not come up ends, by what the TNC says.
TEST(AgwLine, FailedConnectsEndAsOnATnc2) {
    struct Case {
        const char* tnc_says;
        const char* program_reads;
    };
    const Case cases[] = {
        {"*** DISCONNECTED RETRYOUT With QQ0BBB\r",
         "\r*** retry count exceeded\r*** DISCONNECTED\rcmd:"},
        // A DM for the SABM: the station is there but will not take us.
        {"*** DISCONNECTED From Station QQ0BBB\r", "\r*** QQ0BBB busy\r*** DISCONNECTED\rcmd:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tnc_says);
        Station st;
        st.quiet();
        st.write("C QQ0BBB\r");
        st.tnc.send('d', "QQ0BBB", "QQ0AAA", c.tnc_says);
        EXPECT_EQ(st.read(), c.program_reads);
        EXPECT_FALSE(st.modem() & platform::kModemCd);
    }
}

TEST(AgwLine, ConverseDataGoesInPaclenFramesAndComesBackAsSent) {
    Station st;
    st.connected_to("QQ0BBB");
    st.write(std::string(300, 'x'));
    auto f = st.tnc.frames();
    // PACLEN 128, CPACTIME OFF, SENDPAC CR: two full frames, the rest waits.
    ASSERT_EQ(f.size(), 2u);
    for (const auto& d : f) {
        EXPECT_EQ(d.kind, 'D');
        EXPECT_EQ(d.pid, 0xF0);
        EXPECT_EQ(d.call_from, "QQ0AAA");
        EXPECT_EQ(d.call_to, "QQ0BBB");
        EXPECT_EQ(d.data, std::string(128, 'x'));
    }
    st.write("y\r");
    f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].data, std::string(44, 'x') + "y\r");
    // Every byte value arrives as it came, NUL and 0xFF included.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    st.tnc.send('D', "QQ0BBB", "QQ0AAA", all);
    EXPECT_EQ(st.read(), all);
    // Data of another station's link is not ours.
    st.tnc.send('D', "QQ0CCC", "QQ0AAA", "not for this link");
    EXPECT_EQ(st.read(), "");
}

// The standby set (PACTIME AFTER 3, CPACTIME ON, CR OFF, SENDPAC 0): a frame
// not yet full goes when the writing has paused for PACTIME, or as soon as
// the program, a whole line written, looks for an answer.
TEST(AgwLine, WithCpactimeAFrameGoesWhenTheWritingPauses) {
    Station st;
    st.quiet();
    st.write("PACTIME AFTER 3\rCPACTIME ON\rCR OFF\rSENDPAC 0\rUNPROTO ID VIA QQ1DIG\r");
    st.read();
    st.tnc.frames();
    // A station message: converse mode without a link gives one UI frame.
    st.write(
        "\x03"
        "CONVERS\r");
    st.write("\r#ZABU-MSGCPSQQ0AAA");
    st.clock.advance_us(200'000);
    st.read();  // in mid-line: it waits
    EXPECT_EQ(st.tnc.kinds(), "");
    st.write("PUBLIC!!\r");
    st.read();
    auto f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, 'V');
    EXPECT_EQ(f[0].call_to, "ID");
    EXPECT_EQ(f[0].call_from, "QQ0AAA");
    EXPECT_EQ(f[0].data, std::string("\x01QQ1DIG\0\0\0\0", 11) + "\r#ZABU-MSGCPSQQ0AAAPUBLIC!!\r");
    // A long text goes in PACLEN frames at once, the rest after the pause.
    st.write("\x03UNPROTO CQ\rCONV\r");
    st.write(std::string(200, 'h'));
    f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, 'M');
    EXPECT_EQ(f[0].call_to, "CQ");
    EXPECT_EQ(f[0].data, std::string(128, 'h'));
    st.clock.advance_us(299'000);
    st.read();
    EXPECT_EQ(st.tnc.kinds(), "");
    st.clock.advance_us(1'000);
    st.read();
    f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].data, std::string(72, 'h'));
}

// On a link, with the standby set: a whole line goes as soon as the program
// waits, with no PACTIME; a line not yet ended waits for PACTIME; while
// frames still wait for the TNC's window the line keeps filling.
TEST(AgwLine, AWholeLineGoesWhenTheProgramWaits) {
    Station st;
    st.connected_to("QQ0BBB");
    st.write("\x03PACTIME AFTER 3\rCPACTIME ON\rCR OFF\rSENDPAC 0\rCONV\r");
    st.read();
    st.tnc.frames();
    st.write("ZABU MODE >\r");
    EXPECT_EQ(st.tnc.kinds(), "");
    st.line->sender_waits();
    auto f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, 'D');
    EXPECT_EQ(f[0].data, "ZABU MODE >\r");

    st.write("Subject: ");
    st.line->sender_waits();
    EXPECT_EQ(st.tnc.kinds(), "");
    st.clock.advance_us(300'000);
    st.read();
    f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].data, "Subject: ");

    // The TNC has sent both: the window is free again.
    EXPECT_TRUE(st.line->tx_busy());
    EXPECT_EQ(st.tnc.kinds(), "Y");
    st.tnc.outstanding("QQ0BBB", 0);
    st.read();
    EXPECT_FALSE(st.line->tx_busy());
    const std::string text(static_cast<std::size_t>(kAgwWindowFrames + 1) * 128, 'w');
    ASSERT_EQ(st.write(text + "end\r"), text.size() + 4);
    st.line->sender_waits();
    int d = 0;
    for (const auto& x : st.tnc.frames()) d += x.kind == 'D';
    EXPECT_EQ(d, kAgwWindowFrames);
    EXPECT_EQ(st.write("more\r"), 5u);
    st.clock.advance_us(100'000);
    st.read();
    EXPECT_EQ(st.tnc.kinds(), "Y");
    st.tnc.outstanding("QQ0BBB", 0);
    st.read();
    st.line->sender_waits();
    f = st.tnc.frames();
    std::string sent;
    for (const auto& x : f)
        if (x.kind == 'D') sent += x.data + "|";
    EXPECT_EQ(sent, std::string(128, 'w') + "|end\rmore\r|");
}

// A UI frame heard on the channel, as a raw 'K' frame of the TNC.
std::string raw_ui(const std::string& info, bool via_repeated) {
    auto addr = [](const char* call, int ssid, bool last, bool high) {
        std::string a;
        for (int i = 0; i < 6; ++i) a += static_cast<char>((call[i] ? call[i] : ' ') << 1);
        a += static_cast<char>((high ? 0x80 : 0) | 0x60 | ssid << 1 | (last ? 1 : 0));
        return a;
    };
    std::string frame = std::string(1, '\0') + addr("CQ\0\0\0\0", 0, false, true) +
                        addr("QQ0CCC", 0, false, false) + addr("QQ1DIG", 1, true, via_repeated) +
                        "\x03\xf0" + info;
    return frame;
}

TEST(AgwLine, MonitorShowsHeardUiFramesAsTnc2MonitorLines) {
    Station st;
    st.quiet();
    st.tnc.send('K', "QQ0CCC", "CQ", raw_ui("\r#ZABU-MSGPSEQQ0CCCQQ0AAA!!hi\r", true));
    EXPECT_EQ(st.read(), "\rQQ0CCC>CQ,QQ1DIG-1*:\r#ZABU-MSGPSEQQ0CCCQQ0AAA!!hi\rcmd:");
    st.tnc.send('K', "QQ0CCC", "CQ", raw_ui("beacon", false));
    EXPECT_EQ(st.read(), "\rQQ0CCC>CQ,QQ1DIG-1:beacon\rcmd:");
    // Off: nothing shown, but the station is heard.
    st.write("MONITOR OFF\r");
    st.read();
    st.tnc.send('K', "QQ0CCC", "CQ", raw_ui("quiet", false));
    EXPECT_EQ(st.read(), "");
    st.write("MH\r");
    EXPECT_NE(st.read().find("QQ0CCC    "), std::string::npos);
    // While a link stands only MCON shows the channel.
    st.write("MONITOR ON\r");
    st.connected_to("QQ0BBB");
    st.tnc.send('K', "QQ0CCC", "CQ", raw_ui("during", false));
    EXPECT_EQ(st.read(), "");
    st.write("\x03MCON ON\rCONV\r");
    st.read();
    st.tnc.send('K', "QQ0CCC", "CQ", raw_ui("during", false));
    EXPECT_EQ(st.read(), "\rQQ0CCC>CQ,QQ1DIG-1:during\r");
}

TEST(AgwLine, IncomingConnectTakenWithConokOnAndTurnedAwayOtherwise) {
    {
        Station st;
        st.quiet();
        st.tnc.frames();
        st.tnc.send('C', "QQ0CCC", "QQ0AAA", "*** CONNECTED To Station QQ0CCC\r");
        EXPECT_EQ(st.read(), "\r*** CONNECTED to QQ0CCC\r");
        EXPECT_TRUE(st.modem() & platform::kModemCd);
        EXPECT_EQ(st.tnc.kinds(), "");
        // A second caller while the link stands: away with it, nothing shown.
        st.tnc.send('C', "QQ0DDD", "QQ0AAA", "*** CONNECTED To Station QQ0DDD\r");
        EXPECT_EQ(st.read(), "");
        auto f = st.tnc.frames();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].kind, 'd');
        EXPECT_EQ(f[0].call_to, "QQ0DDD");
        // Its end is not the end of our link.
        st.tnc.send('d', "QQ0DDD", "QQ0AAA", "*** DISCONNECTED From Station QQ0DDD\r");
        EXPECT_EQ(st.read(), "");
        EXPECT_TRUE(st.modem() & platform::kModemCd);
        st.tnc.send('d', "QQ0CCC", "QQ0AAA", "*** DISCONNECTED From Station QQ0CCC\r");
        EXPECT_EQ(st.read(), "*** DISCONNECTED\r");
        EXPECT_FALSE(st.modem() & platform::kModemCd);
    }
    {
        // CONOK OFF: the call is not registered, so the TNC answers no
        // SABM; the line sends the DM a TNC2 would, back along the path.
        Station st;
        st.quiet();
        st.tnc.frames();
        st.write("CONOK OFF\r");
        st.read();
        EXPECT_EQ(st.tnc.kinds(), "x");
        std::string sabm = std::string(1, '\0') + ax25_address_encode("QQ0AAA", true, false) +
                           ax25_address_encode("QQ0CCC-3", false, false) +
                           ax25_address_encode("QQ1DIG", true, true) + "\x3f";
        st.tnc.send('K', "QQ0CCC-3", "QQ0AAA", sabm);
        EXPECT_EQ(st.read(), "\r*** connect request: QQ0CCC-3\rcmd:");
        auto f = st.tnc.frames();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].kind, 'K');
        EXPECT_EQ(hex(f[0].data),
                  "00"
                  "a2a26086868666"  // QQ0CCC-3, destination, response: C bit clear
                  "a2a260828282e0"  // QQ0AAA, source, C bit set
                  "a2a26288928e61"  // QQ1DIG, H bit clear, last address
                  "1f");            // DM, final bit
        EXPECT_FALSE(st.modem() & platform::kModemCd);
        // A call that reaches us all the same is ended at once.
        st.tnc.send('C', "QQ0CCC", "QQ0AAA", "*** CONNECTED To Station QQ0CCC\r");
        st.read();
        EXPECT_EQ(st.tnc.kinds(), "d");
        EXPECT_FALSE(st.modem() & platform::kModemCd);
        st.write("CONOK ON\r");
        st.read();
        EXPECT_EQ(st.tnc.kinds(), "X");
    }
}

TEST(AgwLine, FlowKeepsAFewFramesAtTheTncAndNeverStalls) {
    Station st;
    st.connected_to("QQ0BBB");
    const std::string upload(static_cast<std::size_t>(kAgwWindowFrames + 20) * 128, 'u');
    std::size_t taken = st.write(upload);
    // The TNC holds the window; two more frames wait here; the sender waits.
    auto f = st.tnc.frames();
    int d = 0, asked = 0;
    for (const auto& x : f) (x.kind == 'D' ? d : asked) += 1;
    EXPECT_EQ(d, kAgwWindowFrames);
    // A whole AX.25 v2.2 window (32 frames) goes before the first answer.
    EXPECT_GE(d, 32);
    EXPECT_LT(taken, upload.size());
    EXPECT_EQ(taken, static_cast<std::size_t>((kAgwWindowFrames + 2) * 128));
    // The radio acknowledges as it goes: each answer lets as many more out.
    int sent = d, acked = 0;
    bool asking = asked > 0;
    for (int round = 0; round < 100 && taken < upload.size(); ++round) {
        st.clock.advance_us(150'000);
        st.read();
        for (const auto& x : st.tnc.frames()) {
            if (x.kind == 'D') ++sent;
            if (x.kind == 'Y') asking = true;
        }
        EXPECT_LE(sent - acked, kAgwWindowFrames) << round;
        if (asking) {
            acked = std::min(sent, acked + 3);
            st.tnc.outstanding("QQ0BBB", static_cast<std::uint32_t>(sent - acked));
            asking = false;
        }
        taken += st.write(upload.substr(taken));
    }
    EXPECT_EQ(taken, upload.size());
}

TEST(AgwLine, DisconnectWaitsUntilTheTncHasSentEverything) {
    Station st;
    st.connected_to("QQ0BBB");
    st.write("last words\r");
    st.write(
        "\x03"
        "D\r");
    st.read();
    auto f = st.tnc.frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].kind, 'D');
    EXPECT_EQ(f[1].kind, 'Y');  // not 'd': that would drop the data
    st.tnc.outstanding("QQ0BBB", 1);
    st.clock.advance_us(150'000);
    st.read();
    EXPECT_EQ(st.tnc.kinds(), "Y");
    st.tnc.outstanding("QQ0BBB", 0);
    st.read();
    f = st.tnc.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind, 'd');
    EXPECT_EQ(f[0].call_to, "QQ0BBB");
    EXPECT_TRUE(st.modem() & platform::kModemCd);
    st.tnc.send('d', "QQ0BBB", "QQ0AAA", "*** DISCONNECTED From Station QQ0BBB\r");
    EXPECT_EQ(st.read(), "\r*** DISCONNECTED\rcmd:");
}

TEST(AgwLine, TncGoneMidSessionIsALostLinkAndTheLineComesBackWithBackOff) {
    Station st;
    st.connected_to("QQ0BBB");
    st.tnc.send('D', "QQ0BBB", "QQ0AAA", "before it went\r");
    st.tnc.now().gone = true;
    st.tnc.listening = false;
    // What came before the close, then the notice of a lost link.
    EXPECT_EQ(st.read(), "before it went\r*** DISCONNECTED\r");
    EXPECT_EQ(st.modem(), 0u);
    EXPECT_TRUE(st.sink.logged("ERR", "went away"));
    // Within the back-off nothing is tried; after it, each failure doubles it.
    st.clock.advance_us(500'000);
    st.read();
    EXPECT_EQ(st.tnc.tries_us.size(), 1u);
    std::vector<std::int64_t> gaps;
    for (int i = 0; i < 8; ++i) {
        st.clock.advance_us(100'000);
        for (int k = 0; k < 700 && st.tnc.tries_us.size() < static_cast<std::size_t>(i + 2); ++k) {
            st.clock.advance_us(100'000);
            st.read();
        }
    }
    ASSERT_GE(st.tnc.tries_us.size(), 6u);
    for (std::size_t i = 2; i < st.tnc.tries_us.size(); ++i)
        gaps.push_back(st.tnc.tries_us[i] - st.tnc.tries_us[i - 1]);
    for (std::size_t i = 1; i < gaps.size(); ++i) {
        EXPECT_GE(gaps[i], gaps[i - 1]) << i;
        EXPECT_LE(gaps[i], kAgwRetryMaxUs + 200'000) << i;
    }
    EXPECT_GE(gaps.back(), 8 * kAgwRetryFirstUs);
    // Said once for the whole outage.
    int told = 0;
    for (const auto& l : st.sink.logs) told += l.category == "ERR";
    EXPECT_EQ(told, 1);
    // The TNC is back: the line registers again and works as before.
    st.tnc.listening = true;
    std::size_t streams = st.tnc.streams.size();
    for (int k = 0; k < 700 && st.tnc.streams.size() == streams; ++k) {
        st.clock.advance_us(100'000);
        st.read();
    }
    ASSERT_EQ(st.tnc.streams.size(), streams + 1);
    EXPECT_EQ(st.tnc.kinds(), "RGXk");
    EXPECT_TRUE(st.modem() & platform::kModemDsr);
    EXPECT_TRUE(st.sink.logged("SYS", "is back"));
    st.write(
        "\x03"
        "C QQ0BBB\r");
    EXPECT_EQ(st.tnc.kinds(), "C");
}

TEST(AgwLine, CallsWhileTheTncIsAwayFailAtOnce) {
    Station st;
    st.quiet();
    st.tnc.now().gone = true;
    st.tnc.listening = false;
    st.read();
    st.write("C QQ0BBB\r");
    EXPECT_EQ(st.read(), "\r*** retry count exceeded\r*** DISCONNECTED\rcmd:");
    EXPECT_EQ(st.modem(), 0u);
}

// The AGW port among the station's ports: its start-up report line, the TNC2
// set-up texts it takes, CD decided as a link-following carrier, and the
// link tests that read it.
TEST(AgwPort, StartsUpAsACommandModeTncWhoseCarrierFollowsTheLink) {
    RecordingSink sink;
    platform::FakeClock clock;
    platform::FakeKeyboard keyboard;
    platform::InputHub hub(clock, keyboard);
    config::Config cfg;
    cfg.mycall = "QQ0AAA";
    zabu::testing::TempDir dir;
    dir.write("ZABU.CFG", "[forward-identification]\r\nQQ0BBB BBB\r\n");
    cfg.path = dir.file("ZABU.CFG");
    PortSettings settings;
    settings.ports[0].in_use = true;
    settings.ports[0].tnc = kTncAgw;
    settings.ports[0].device = "agw:127.0.0.1:8000";
    settings.ports[1].in_use = true;
    settings.ports[1].tnc = kTncAgw;
    settings.ports[1].device = "/dev/ttyS1";  // no software TNC's address
    LinkSession session;
    testing::RecordingView view;
    Tnc tnc;
    tnc.clock = &clock;
    Ports ports(hub, cfg, settings, session, view, default_line_opener(), tnc.opener());
    ports.ports_open_all();
    EXPECT_NE(sink.startup_text.find(sj("\tA ポートのTNC: AGW (agw:127.0.0.1:8000)\n")),
              std::string::npos)
        << sink.startup_text;
    EXPECT_NE(sink.startup_text.find(sj("\tB ポートの回線(/dev/ttyS1)を開けません: ")),
              std::string::npos)
        << sink.startup_text;
    ASSERT_EQ(tnc.streams.size(), 1u);
    EXPECT_EQ(tnc.kinds(), "RGXk");
    dcd_autodetect(ports);
    EXPECT_EQ(ports.record(0).dcd, 1);  // no link, no carrier: CD follows the link
    tnc_setup(ports, SetupPhase::kStartup);
    EXPECT_EQ(tnc.kinds(), "x");  // CONOK OFF: calls are not taken
    tnc_setup(ports, SetupPhase::kStandbyEnter);
    EXPECT_EQ(tnc.kinds(), "X");
    EXPECT_EQ(link_query(ports), -1);
    // A link made by hand: the carrier rises with the notice.
    tnc_manual_command(ports, "C QQ0BBB");
    EXPECT_EQ(tnc.kinds(), "C");
    tnc.send('C', "QQ0BBB", "QQ0AAA", "*** CONNECTED With Station QQ0BBB\r");
    std::string line;
    for (int i = 0; i < 50 && line.find("*** CONNECTED") == std::string::npos; ++i) {
        ports.wait_input(clock.monotonic_us() + 20'000);
        for (int b; (b = ports.port_read_char(0)) >= 0;) line += static_cast<char>(b);
    }
    EXPECT_NE(line.find("*** CONNECTED to QQ0BBB"), std::string::npos) << line;
    EXPECT_EQ(link_connected(ports, "*** CONNECTED to QQ0BBB"), 1);
    EXPECT_EQ(session.linked_station, "QQ0BBB");
    EXPECT_EQ(session.forward_id, "BBB");
    EXPECT_EQ(link_query(ports), 1);
    tnc.send('d', "QQ0BBB", "QQ0AAA", "*** DISCONNECTED From Station QQ0BBB\r");
    ports.wait_input(clock.monotonic_us() + 20'000);
    for (int b; (b = ports.port_read_char(0)) >= 0;) {
    }
    EXPECT_EQ(link_query(ports), -1);
}

}  // namespace
}  // namespace zabu::link
