#include "tools/tncparams/tncparams.h"

#include <algorithm>
#include <ostream>

#include "common/colors.h"
#include "common/text.h"
#include "frame/standard_options.h"
#include "link/line_fault.h"
#include "platform/linux/console.h"
#include "platform/linux/system.h"
#include "ui/toolkit/comm_window.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::tools {
namespace {

// Name padded to eight, a blank, the value ('$' values are hexadecimal).
constexpr const char* kParamLines[] = {
    "8BITCONV ON",  "AX25L2V2 ON",       "AUTOLF   OFF", "AWLEN    8",   "AXDELAY  10",
    "AXHANG   0",   "BBSMSGS  ON",       "BKONDEL  ON",  "BUDLIST  OFF", "CBELL    OFF",
    "CONPERM  OFF", "CHECK    30",       "CMDTIME  1",   "CMSG     OFF", "CMSGDISC OFF",
    "CPACTIME ON",  "CR       OFF",      "CANLINE  $18", "COMMAND  $03", "CANPAC   $19",
    "CONOK    OFF", "CONMODE  CONVERSE", "CONSTAMP OFF", "DAYSTAMP ON",  "DAYUSA   ON",
    "DELETE   OFF", "DWAIT    32",       "DIGIPEAT ON",  "DIGISENT 0",   "ECHO     OFF",
    "ESCAPE   OFF", "FLOW     ON",       "FRACK    6",   "FULLDUP  OFF", "HEADERLN ON",
    "HEALLED  OFF", "HID      ON",       "KNJ      OFF", "LCOK     ON",  "LFADD    OFF",
    "LFIGNORE OFF", "LCSTREAM ON",       "MONITOR  OFF", "MBOD     ON",  "MAIL     OFF",
    "MALL     ON",  "MCON     OFF",      "MFILTER  $00", "MRPT     ON",  "MSTAMP   ON",
    "MTR      OFF", "MMUI     OFF",      "MAXFRAME 4",   "MCOM     ON",  "MNET     OFF",
    "NEWMODE  OFF", "NOMODE   OFF",      "NUCR     OFF", "NULF     OFF", "NULLS    0",
    "PACLEN   96",  "PARITY   0",        "PASS     $16", "PASSALL  OFF", "PACTIME  AFTER 3",
    "PERSIST  63",  "PPERSIST OFF",      "RETRY    10",  "REDISPLA $12", "RELINK   OFF",
    "RESPTIME 24",  "ROOT     OFF",      "RXBLOCK  OFF", "SCREENLN 0",   "SENDPAC  $00",
    "SOFTDCD  OFF", "START    $00",      "STOP     $00", "STREAMSW $00", "STREAMCA OFF",
    "STREAMDB OFF", "TIME     $14",      "TRFLOW   OFF", "TRIES    0",   "TRACE    OFF",
    "TXDELAY  50",  "TXFLOW   OFF",      "TXQOVFLW 0",   "TXTMO    0",   "UNPROTO  ZABU",
    "USERS    1",   "XFLOW    OFF",      "XMITOK   ON",  "XOFF     $00", "XON      $00",
};
static_assert(std::size(kParamLines) == 95);

constexpr const char* kTitle = "TNC Initialize Utility  Version 9.17 (for TASCO TNC-22/23/24)";
constexpr const char* kUsage =
    "usage: RIGPREP  [options]\n"
    "   -c{0|1|2}<callsign-SSID>\n"
    "   -s{0|1|2}<speed>\n"
    "   -d{0|1|2}{ON|OFF}    SOFT DCD\n"
    "   -l{0|1|2}<device>    /dev/ttyUSB0, tcp:HOST:PORT or exec:COMMAND\n"
    "                        (default /dev/ttyS0, /dev/ttyS1, /dev/ttyS2)\n"
    "   -a                   非会話モード\n"
    "   -h                   この説明 (--help)\n"
    "   --version            バージョン表示\n"
    "   (port 0: 標準ポート1, 1: 拡張ポート1, 2: 拡張ポート2)\n"
    "example: RIGPREP -c0QQ0AAA-1 -s09600\n"
    "TNCのパラメータをZABU用に初期化します。対応TNCはTNC-22以上です。\n";
constexpr const char* kBadMyPort = "MYパラメータ設定のポート番号が不正です\n";
constexpr const char* kBadLinePort = "回線速度設定のポート番号が不正です\n";
constexpr const char* kLineFailed = "RS232C回線が異常です\n";

constexpr int kRingSize = 1024;
constexpr unsigned kCharWait = 1;  // 10 ms after each byte: the TNC's input is slow

// The speeds a Linux line can be programmed with; any other would silently
// run at a wrong one.
bool speed_supported(unsigned bps) {
    constexpr unsigned kSpeeds[] = {50,   75,   110,  150,   300,   600,   1200,
                                    2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return std::find(std::begin(kSpeeds), std::end(kSpeeds), bps) != std::end(kSpeeds);
}

// A value after -c, -s, -d or -l may be the next word ("-s0 9600"); a word
// that looks like an option is not taken, except a device path after -l.
bool takes_next(const std::string& next, char letter) {
    if (next.empty()) return false;
    if (next[0] == '-') return false;
    return next[0] != '/' || letter == 'l';
}

}  // namespace

std::span<const char* const> tnc_param_lines() { return kParamLines; }

const char* rigprep_usage() { return kUsage; }

int rigprep_options_read(const std::vector<std::string>& args, RigOptions& opt, std::ostream& out,
                         std::ostream& err) {
    if (frame::standard_option_answer(args, "rigprep", kUsage, out)) return 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty() || (a[0] != '-' && a[0] != '/')) {
            err << "Illegal command line\n" << kUsage;
            return 0;
        }
        char letter = a.size() > 1 ? a[1] : '\0';
        switch (letter) {
            case '?':
            case 'h':
            case 'H':
                out << kUsage;
                return 0;
            case 'a':
                opt.batch = true;
                continue;
            case 'c':
            case 's':
            case 'd':
            case 'l':
                break;
            default:
                err << "Illegal options\n" << kUsage;
                return 0;
        }
        int port = a.size() > 2 ? a[2] - '0' : -1;
        if (port < 0 || port >= link::kPortCount) {
            err << (letter == 'c' ? kBadMyPort : kBadLinePort);
            return 1;
        }
        std::string value = a.substr(3);
        if (value.empty() && i + 1 < args.size() && takes_next(args[i + 1], letter))
            value = args[++i];
        auto p = static_cast<std::size_t>(port);
        switch (letter) {
            case 'c':
                opt.mycall[p] = value;
                break;
            case 's':
                opt.speed[p] = static_cast<unsigned>(std::max(parse_decimal(value), 0L));
                break;
            case 'd':
                opt.soft_dcd[p] = ascii_iequal(value, "ON");
                break;
            default:
                opt.device[p] = value;
                break;
        }
    }
    return -1;
}

RigPrep::RigPrep(ui::Toolkit& tk, const RigOptions& opt, link::LineOpener opener)
    : tk_(tk), opt_(opt), opener_(std::move(opener)) {}

int RigPrep::run(std::string& message) {
    if (tk_.main_window_open(kTitle) < 0) {
        message = "RIGPREP: Not enough memory\n";
        return 1;
    }
    int code = 0;
    if (opt_.batch) {
        for (int p = 0; p < link::kPortCount && code == 0; ++p)
            if (unsigned speed = opt_.speed[static_cast<std::size_t>(p)]; speed != 0)
                code = port_setup(p, speed);
    } else {
        const std::vector<std::string> items{sj("標準ポート1"), sj("拡張ポート1"),
                                             sj("拡張ポート2"), sj("設 定 終 了")};
        while (code == 0) {
            int choice = ui::list_menu(tk_, 32, 8, 16, 4, "MAIN MENU", items);
            if (choice < 0 || choice >= link::kPortCount) break;
            if (unsigned speed = speed_ask(); speed != 0) code = port_setup(choice, speed);
        }
    }
    if (code == 2) message = kLineFailed;
    tk_.main_window_close();
    return code;
}

unsigned RigPrep::speed_ask() {
    const std::vector<std::string> items{"9600", "4800", "2400", "1200",    " 600",
                                         " 300", " 150", "  75", sj("中止")};
    int choice = ui::list_menu(tk_, 36, 6, 8, static_cast<int>(items.size()), "SPEED", items);
    if (choice < 0 || choice == static_cast<int>(items.size()) - 1) return 0;
    return static_cast<unsigned>(parse_decimal(items[static_cast<std::size_t>(choice)]));
}

bool RigPrep::tnc_ready_wait(link::Ports& ports, int port) {
    const std::vector<std::string> items{sj("継  続"), sj("中  止")};
    while (!(ports.port_status(port) & (link::kStatusCts | link::kStatusDsr)))
        if (ui::list_menu(tk_, 26, 10, 28, 2, sj("TNCの準備ができていません"), items) != 0)
            return false;
    return true;
}

void RigPrep::received_show(link::Ports& ports, int port, int slot) {
    for (int b; (b = ports.port_read_char(port)) >= 0;) {
        if (b == '\r') {
            tk_.win_print(slot, 0, "\n");
        } else if (b == '\n') {
            // the CR before it made the new line
        } else if ((b < 0x20 && b != '\t') || b == 0x7F) {
            tk_.win_print(slot, 0, std::string{'^', static_cast<char>((b + 0x40) & 0x7F)});
        } else {
            tk_.win_put_char(slot, 0, b);
        }
    }
}

int RigPrep::port_setup(int port, unsigned speed) {
    link::PortSettings settings;
    link::PortRecord& r = settings.ports.at(static_cast<std::size_t>(port));
    r.in_use = true;
    r.device = opt_.device.at(static_cast<std::size_t>(port));
    r.line = link::LineParams{speed, 0, 0, 8, kCharWait};
    std::string why;
    auto opener = [this, &why](int p, const std::string& device, bool connect,
                               platform::LineError* error) {
        auto line = opener_(p, device, connect, error);
        if (!line) why = device + ": " + link::line_fault_words(*error);
        return line;
    };
    link::LinkSession session;
    // The tool draws what it sends and receives in its own two windows.
    ui::TerminalCommWindow comm(tk_);
    link::Ports ports(tk_.hub(), cfg_, settings, session, comm, opener);
    ports.set_echo(false);
    if (!speed_supported(speed)) why = string_printf("%u bps: speed not supported", speed);
    // A software TNC takes its parameters from its own configuration file;
    // the AGW protocol has no command mode to load them through.
    if (link::is_agw_device(r.device))
        why = r.device +
              ": a software TNC (AGW) has no TNC parameters to load; set them in its own "
              "configuration (direwolf.conf)";
    // A KISS TNC has no command mode either: its channel settings are the
    // port section's keys, sent each time the station connects.
    if (link::is_kiss_tcp_device(r.device))
        why = r.device +
              ": a KISS TNC has no TNC parameters to load; set @TXDELAY, @PERSIST and "
              "@SLOTTIME in the port section";
    if (why.empty() && ports.port_open(port, kRingSize) != 0) why = "no receive ring";
    if (!why.empty()) {
        failure_ = "RIGPREP: " + why + "\n";
        return 2;
    }
    ports.port_set_line(port, r.line);
    ports.port_set_control(port, link::kControlDtr | link::kControlRts | link::kControlSoftFlow |
                                     link::kControlHardFlow);
    if (!tnc_ready_wait(ports, port)) {
        ports.port_close(port);
        return 0;
    }

    int sent = tk_.win_open(1, 3, 38, 20, false, 8, kWhite, kCyan, "", sj("送信"));
    int recv = tk_.win_open(41, 3, 78, 20, false, 8, kWhite, kCyan, "", sj("受信"));
    tk_.win_show(sent);
    tk_.win_show(recv);
    std::vector<std::string> lines(tnc_param_lines().begin(), tnc_param_lines().end());
    if (const std::string& call = opt_.mycall.at(static_cast<std::size_t>(port)); !call.empty())
        lines.push_back("my " + call);
    if (opt_.soft_dcd.at(static_cast<std::size_t>(port))) lines.push_back("softdcd on");
    int code = 0;
    for (const std::string& line : lines) {
        ports.port_send_text(port, line + "\r");
        tk_.win_print(sent, 0, line + "\n");
        received_show(ports, port, recv);
        // A line whose far end went away takes nothing more: that is no
        // initialised TNC.
        if (ports.line_gone(port)) {
            failure_ = "RIGPREP: the line closed while sending \"" + line + "\"\n";
            code = 2;
            break;
        }
    }
    tk_.frame_wait(10);
    received_show(ports, port, recv);
    for (int slot : {recv, sent}) {
        tk_.win_hide(slot);
        tk_.win_close(slot);
    }
    ports.port_close(port);
    return code;
}

int rigprep_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    RigOptions opt;
    if (int rc = rigprep_options_read(args, opt, out, err); rc >= 0) return rc;
    platform::SystemClock clock;
    platform::SilentBuzzer buzzer;
    platform::Console console(clock);
    platform::InputHub hub(clock, console.keyboard());
    ui::Toolkit tk(console.screen(), hub, buzzer);
    RigPrep rig(tk, opt);
    std::string message;
    int code = rig.run(message);
    console.close();               // the texts below go to the shell's screen, not under curses
    out << message << std::flush;  // before the reason on err
    err << rig.failure();
    return code;
}

}  // namespace zabu::tools
