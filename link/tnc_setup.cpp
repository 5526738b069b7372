// The fixed command sets per phase, DCD auto-detection, TNC command files,
// the manual TNC command and the outside terminal program.
#include "link/tnc_setup.h"

#include <cctype>
#include <cstdio>

#include "common/colors.h"
#include "common/text.h"
#include "config/reader.h"
#include "frame/line_cut.h"
#include "frame/report.h"
#include "link/link_state.h"
#include "platform/fs.h"

namespace zabu::link {

namespace {

// A TNC command file is a few dozen lines; anything far bigger is not one.
constexpr std::uintmax_t kCommandFileMax = 1u << 20;
// A start-file line as a 1024-byte line buffer holds it.
constexpr std::size_t kStartLineKept = 1022;

const char* monitor(bool on) { return on ? "MONITOR ON\n" : "MONITOR OFF\n"; }

// The two families get opposite CPACTIME and CR settings in set_text. A type in neither function
// gets just the commands common to all types, so a new TNC type has to be placed in one of them to
// receive its CPACTIME, CR, PACLEN and SENDPAC lines.
bool tnc2_like(int t) {
    return t == kTncTnc2 || t == kTncBridge || t == kTncTnc2_114 || t == kTncAgw || t == kTncKiss;
}
bool kpc_like(int t) { return t == kTncKpc2 || t == kTncKpc4; }

// The use test comes first, so the TNC type of an unused port is not looked at.
bool command_port(Ports& p, int port) {
    return p.in_use(port) && tnc_has_command_mode(p.record(port).tnc);
}

// RTS for every port whose @DTRCTRL is on: fixed, or on only for the current port.
enum class Rts { kNone, kOff, kOn, kCurrentOnly };
// Goes over every port in use, direct lines too, since @DTRCTRL and not the TNC type decides. With
// kCurrentOnly and port 1 current, port 1 goes on and each other controlled port goes off.
void rts_step(Ports& p, Rts rts) {
    if (rts == Rts::kNone) return;
    for (int port = 0; port < kPortCount; ++port) {
        if (!p.in_use(port) || !p.record(port).dtr_ctrl) continue;
        bool on = rts == Rts::kOn || (rts == Rts::kCurrentOnly && port == p.current_port());
        p.port_set_rts(port, on);
    }
}

// The second value is sent to a KPC4 only while bm is on: bm 1 with bm2 0 gives "MONITOR ON/OFF",
// while bm 0 gives plain "MONITOR OFF" whatever bm2 holds.
std::string standby_monitor(Ports& p, int port) {
    const auto& cfg = p.cfg();
    std::string s = "MONITOR ";
    s += cfg.bm ? "ON" : "OFF";
    if (p.record(port).tnc == kTncKpc4 && cfg.bm) s += cfg.bm2 ? "/ON" : "/OFF";
    return s + "\n";
}

// The text of one phase for one command-mode port; empty sends nothing.
std::string set_text(Ports& p, SetupPhase phase, int port, bool* drain) {
    const auto& cfg = p.cfg();
    const int t = p.record(port).tnc;
    const bool current = port == p.current_port();
    std::string s;
    *drain = false;
    switch (phase) {
        case SetupPhase::kStartup:
            s = "ECHO OFF\nPACTIME AFTER 3\nCONOK OFF\nAUTOLF OFF\n";
            if (tnc2_like(t)) s += "CPACTIME ON\nCR OFF\nPACLEN 128\nSENDPAC 0\n";
            if (kpc_like(t)) s += "CPACTIME OFF\nCR ON\nPACLEN 96\nSENDPAC 13\n";
            s += monitor(cfg.async_msg_always);
            *drain = true;
            break;
        case SetupPhase::kStandbyEnter:
            s = "ECHO OFF\nAUTOLF OFF\nPACTIME AFTER 3\n";
            // PACLEN comes from the port's record here, unlike the fixed 128 of start-up; the KPC
            // family gets no PACLEN in this set.
            if (tnc2_like(t))
                s += string_printf("CPACTIME ON\nCR OFF\nSENDPAC 0\nPACLEN %u\n",
                                   static_cast<unsigned>(p.record(port).paclen));
            if (kpc_like(t)) s += "CPACTIME OFF\nCR ON\nSENDPAC 13\n";
            s += cfg.pmb_conok ? "CONOK ON\n" : "CONOK OFF\n";
            s += standby_monitor(p, port);
            *drain = true;
            break;
        case SetupPhase::kStandbyLeave:
            s = std::string("CONOK OFF\n") + monitor(cfg.async_msg_always);
            *drain = true;
            break;
        case SetupPhase::kPortSelect:
            // The current port keeps the empty text, so tnc_setup neither escapes it nor sends it
            // a command.
            if (!current) s = "CONOK OFF\nMONITOR OFF\n";
            break;
        case SetupPhase::kSessionEnd:
            s = "CONOK ON\nMONITOR ON\n";
            break;
        case SetupPhase::kTerminal:
            s = current ? "ECHO OFF\nCONOK ON\nAUTOLF OFF\nCPACTIME OFF\nCR ON\nPACLEN 96\n"
                          "SENDPAC 13\n"
                        : "CONOK OFF\n";
            s += "MONITOR OFF\n";
            *drain = true;
            break;
        case SetupPhase::kShutdown:
            s = "D\nCONOK OFF\nM OFF\n";
            break;
        case SetupPhase::kEditorBefore:
            s = "MONITOR OFF\n";
            break;
        case SetupPhase::kEditorAfter:
            s = monitor(cfg.async_msg_always);
            break;
        case SetupPhase::kHeardList:
            s = "MH\n";
            break;
    }
    return s;
}

}  // namespace

void tnc_setup(Ports& p, SetupPhase phase) {
    static constexpr struct {
        SetupPhase phase;
        Rts rts;
        int frames_after;
    } kPhases[] = {
        {SetupPhase::kStartup, Rts::kOff, 55},     {SetupPhase::kStandbyEnter, Rts::kOn, 55},
        {SetupPhase::kStandbyLeave, Rts::kOff, 0}, {SetupPhase::kPortSelect, Rts::kCurrentOnly, 0},
        {SetupPhase::kSessionEnd, Rts::kOn, 0},    {SetupPhase::kTerminal, Rts::kCurrentOnly, 30},
        {SetupPhase::kShutdown, Rts::kNone, 0},    {SetupPhase::kEditorBefore, Rts::kNone, 0},
        {SetupPhase::kEditorAfter, Rts::kNone, 0}, {SetupPhase::kHeardList, Rts::kNone, 10},
    };
    // Each phase needs a row in the table as well as a case in set_text. A phase without a row
    // would fall back to the first one and take start-up's RTS step and its wait of 55 frames.
    const auto* row = &kPhases[0];
    for (const auto& r : kPhases)
        if (r.phase == phase) row = &r;

    bool echo = p.echo();
    p.set_echo(false);
    rts_step(p, row->rts);
    for (int port = 0; port < kPortCount; ++port) {
        if (!command_port(p, port)) continue;
        bool drain = false;
        std::string text = set_text(p, phase, port, &drain);
        // Skipped before the escape, so that a port with nothing to receive is not thrown back to
        // command mode.
        if (text.empty()) continue;
        tnc_escape(p, port);
        p.port_send_text(port, text);
        if (drain) tnc_drain(p, port);
    }
    // One wait for all ports together, after the last set has gone out; it runs even if no port
    // had a text.
    if (row->frames_after) p.hub().frame_wait(row->frames_after);
    // Entering standby turns the echo on whatever it was before; the other phases put back the
    // state found on entry.
    p.set_echo(phase == SetupPhase::kStandbyEnter ? true : echo);
}

void dcd_autodetect(Ports& p) {
    bool echo = p.echo();
    p.set_echo(false);
    for (int port = 0; port < kPortCount; ++port) {
        if (!p.in_use(port)) continue;
        PortRecord& r = p.record(port);
        // A port with a fixed @DCD is left alone. The result below replaces the 2, so a second run
        // passes over a port already decided.
        if (tnc_is_direct_line(r.tnc) || r.dcd != 2) continue;
        // A forced disconnect first: with no link, the carrier line tells
        // whether the TNC drives it from the link state.
        for (int i = 0; i < 2; ++i) {
            // Each "\x03" ends its own literal because D is a hex digit: "\x03D" would be the
            // single byte 0x3D. Two rounds of two pairs make four disconnects, with 5 frames of
            // waiting after each round.
            p.port_send_text(port,
                             "\x03"
                             "D\n\x03"
                             "D\n");
            p.hub().frame_wait(5);
        }
        // Carrier still up after the disconnects cannot stand for a link, so it gives 0; carrier
        // down gives 1.
        r.dcd = (p.port_status(port) & kStatusCd) ? 0 : 1;
    }
    p.set_echo(echo);
}

void tnc_file_run(Ports& p, const std::string& path, MacroExpander& expand) {
    if (path.empty()) return;
    std::string refusal;
    std::FILE* f = config::text_file_open(platform::path_map(path), kCommandFileMax, &refusal);
    // The refusal text alone decides whether the operator hears of it; a null file without a text
    // ends the run silently.
    if (!refusal.empty()) {
        frame::notice(kYellow, 65, sjc("TNCコマンドファイル(%s)は使えません: %s"), path.c_str(),
                      refusal.c_str());
        frame::log_event("ERR", 1, "TNC command file %s: %s", path.c_str(), refusal.c_str());
    }
    if (!f) return;
    bool echo = p.echo();
    p.set_echo(false);
    // A local choice: @PORT= lines redirect the commands of this file and leave the current port
    // of the program as it is.
    int port = p.current_port();
    std::string line;
    while (frame::file_line_read(f, line, kStartLineKept, path.c_str())) {
        // Tested on the raw line, before expansion and with exact case, so text that a macro puts
        // in cannot switch the port.
        if (line.rfind("@PORT=", 0) == 0) {
            char c = line.size() > 6
                         ? static_cast<char>(std::toupper(static_cast<unsigned char>(line[6])))
                         : '\0';
            // Just the first character after "=" counts: "b" is raised to B and gives 1, as "1"
            // does. With anything else the line is dropped and the commands stay on the port
            // chosen before.
            int sel = (c >= 'A' && c <= 'C') ? c - 'A' : (c >= '0' && c <= '2') ? c - '0' : -1;
            if (sel < 0) continue;
            port = sel;
            // A missing DSR brings a notice and nothing more; the lines that follow are still sent
            // to this port.
            if (!(p.port_status(port) & kStatusDsr))
                frame::notice(kYellow, 65, "%s", sjc("TNCの準備ができていません"));
            // The escape belongs to the port line. Commands ahead of the first @PORT= go to the
            // current port without one.
            tnc_escape(p, port);
            continue;
        }
        std::string text = expand.text_expand(line);
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            // Caret and letter become a control byte: "^c" is C, 0x43 - 0x40 = 0x03. "^1" and a
            // caret at the end of the line stay as typed. The 0x80 limit keeps bytes of Japanese
            // text out, should the locale count them as letters.
            if (text[i] == '^' && std::isalpha(next) && next < 0x80) {
                out += static_cast<char>(std::toupper(next) - 0x40);
                ++i;
            } else {
                out += text[i];
            }
        }
        p.port_send_text(port, out + "\n");
    }
    std::fclose(f);
    p.set_echo(echo);
}

void tnc_manual_command(Ports& p, std::string_view text) {
    const int port = p.current_port();
    tnc_escape(p, port);
    p.port_send_text(port, std::string(text.substr(0, kTncCommandMax)) + "\n");
}

void terminal_launch(Ports& p, platform::ProcessRunner& runner) {
    p.set_echo(false);
    for (int port = 0; port < kPortCount; ++port) {
        if (!command_port(p, port)) continue;
        // Has to come before ports_close_all, as the commands need the open ports.
        tnc_escape(p, port);
        p.port_send_text(port, "ECHO OFF\n");
    }
    p.set_echo(true);
    p.ports_close_all();
    const std::string& cmd = p.cfg().terminal_path;
    // A missing program shows only as the child's exit code 127.
    int rc = runner.run(platform::command_split(cmd));
    if (rc == -1 || rc == 127)
        frame::notice(kYellow, 65, sjc("ターミナルソフト(%s)を起動できません"), cmd.c_str());
    // Runs after a failed start too, so the station gets its ports back either way.
    p.ports_open_all();
}

}  // namespace zabu::link
