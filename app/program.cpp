#include "app/program.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/colors.h"
#include "common/text.h"
#include "config/reader.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "frame/version.h"
#include "link/identify.h"
#include "link/tnc.h"
#include "platform/keys.h"
#include "platform/linux/quit_signal.h"
#include "platform/text_codec.h"
#include "ui/template/template.h"

namespace zabu::app {

using namespace frame;

namespace {

// The input-hub source id of the quit signals (the ports use 0x4C00 on).
constexpr int kQuitSignalSource = 0x5100;

constexpr const char* kFunctions[] = {"Remote Sysop Command",
                                      "VC",
                                      "FEP control",
                                      "command server",
                                      "Import command",
                                      "Export command",
                                      "Log",
                                      "RS232C Line Log",
                                      "tiny chat",
                                      "terminal mode",
                                      "Configuration Output",
                                      "System Status Output",
                                      "Analis Extern Logfile",
                                      "Child Process",
                                      "Execute Friend Database Editor",
                                      "Edit extern user",
                                      "Heap Free",
                                      "Screen Saver",
                                      "Screen Saver UCG",
                                      "POOP message",
                                      "Display time at command mode",
                                      "Diaply Time Limit",
                                      "Followup-To:Poster",
                                      "Help at comamnd",
                                      "Help at pager",
                                      "Help at select",
                                      "VL Server",
                                      "Last Operation Time",
                                      "ZABU to ZABU Protocol",
                                      "CRON",
                                      "Edit file",
                                      "Analize Entry Comamnd",
                                      "Security",
                                      "Turbo HAMLOG",
                                      "FWD-Personal Mail Box",
                                      "PMB Command",
                                      "PMB Mailbox Command",
                                      "PMB BBS Command",
                                      "PMB Remote Sysop Command",
                                      "PMB Chat Request Command",
                                      "PMB Uegent Command",
                                      "PMB List Command",
                                      "ZABU Download Method",
                                      "W0RLI Protocol",
                                      "FBB Protocol",
                                      "File to File Forward"};

// On Linux the "OS" line names the kernel, the CPU line the machine, and the
// compiler line the compiler's version (major * 100 + minor).
void compile_block(Station& st) {
    utsname u{};
    unsigned major = 0, minor = 0;
    const char* sysname = "Linux";
    const char* machine = "unknown";
    if (::uname(&u) == 0) {
        std::sscanf(u.release, "%u.%u", &major, &minor);
        sysname = u.sysname;
        machine = u.machine;
    }
    tzset();
    startup_print(0, "[Compile]\n");
    startup_print(0, "\tVersion: %s\n", kVersion);
    startup_print(0, "\tRevision: %u, Update: %s %s\n", kRevision, kBuildDate, kBuildTime);
    startup_print(0, "\tOS: %s %u.%u\n", sysname, major, minor);
    startup_print(0, "\tProgram Exe File name: %s\n", st.program_path.c_str());
    startup_print(0, "\tHeap Memory Block Size: %u byte\n", 0u);
    startup_print(0, "\tDAYLIGHT: %d timezone: %ld\n", daylight, static_cast<long>(timezone));
    startup_print(0, "\tTarget CPU: %s\n", machine);
    startup_print(0, "\tCompiler Version: %d\n", __GNUC__ * 100 + __GNUC_MINOR__);
    startup_print(0, "\tTime table CRON %d, INFO %d\n", 45, 15);
}

// The writing reminder: more than 14 days without writing a bulletin.
void writing_reminder(Station& st) {
    std::int64_t now = st.platform.clock.unix_time();
    if (now - st.env.block().last_write_bulletin <= 1209600) return;
    // Nobody could read it without a terminal, and it would only hold the run up.
    if (!st.platform.screen.interactive()) return;
    ui::Toolkit& tk = st.toolkit;
    int w = tk.win_open(14, 9, 65, 14, false, 8, kWhite, kCyan, "", sj("ＰＯＯＰ"));
    if (w < 0) return;
    tk.win_show(w);
    tk.win_print(w, kWhite, sj("ＲＯＭは"));
    tk.win_print(w, kYellow, sj("ＰＯＯＰ"));
    tk.win_print(w, kWhite,
                 sj("のはじまりです。たまにはメイルでも書きましょう。\n\n     de QQ0AAA"));
    tk.win_refresh(w);
    if (st.hub.frame_wait_key(200)) tk.key_poll();
    tk.win_close(w);
}

// SHIFT at start-up is the -n option on a terminal; a held Shift still counts.
bool shift_held(Station& st) { return st.platform.keyboard.key_held(platform::kScanShift); }

}  // namespace

void startup_step1(Station& st) {
    st.config.mycall = "NoCall";
    st.config.mycall_route.clear();
    st.config.homebbs.clear();
    st.config.homebbs_route.clear();
    st.config.qra.clear();
    st.config.qth.clear();
    st.config.jcc.clear();
    st.link.user_station = "NoCall";
    st.config.old_day_bull = st.config.old_day_pmail = st.config.old_day_bid = 864000;
    st.config.fbb_protocol = st.config.fwd_protocol_i = 1;
    if (st.toolkit.main_window_open(
            string_printf("ZABU Version %s R%u (%s)", kVersion, kRevision, kBuildDate)) < 0)
        fatal_error(1);
    compile_block(st);
    startup_print(0, "[STARTUP 1]\n");
    if (st.platform.screen.interactive())
        st.toolkit.box_show("About ZABU",
                            {"", sj("ＺＡＢＵ for PC-9801"), "Packet Radio Communication Tool",
                             string_printf("Version %s", kVersion),
                             string_printf("Revision %u (%s)", kRevision, kBuildDate)},
                            200);
    startup_print(0, "%s", sjc("\t環境ファイルサイズ: \n"));
    startup_print(0, "\tenvironment  ZABU.ENV: %d bytes\n", 995);
    startup_print(0, "\tindex header ZABU.IDX: %d bytes\n", 512);
    startup_print(0, "\tindex data   ZABU.IDX: %d bytes\n", 512);
    std::string list = "\tinclude function are ...";
    for (const char* f : kFunctions) list += string_printf("\n\t%s,", f);
    list += "\n";
    startup_print(0, "%s", list.c_str());
}

void startup_step2(Station& st, const std::vector<std::string>& args) {
    startup_print(0, "[STARTUP 2]\n");
    st.options = command_line_parse(args);
    st.config.path_searched = !st.options.config_given;
    st.config.path =
        st.options.config_given ? st.options.config_path : config::config_path_default();
}

void startup_step3(Station& st) {
    startup_print(0, "[STARTUP 3]\n");
    startup_print(0, "%s", sjc("\tBEEP sound初期化\n"));
    st.platform.buzzer.tone_set(2793);
    config::config_read(st.config);
    st.steps.run(session::StartPoint::kSpecialSections, st);
    st.log.mask_set(st.config.log_mode);
    st.log_ready = true;
    st.link.user_station = st.config.mycall;

    std::uint32_t now = static_cast<std::uint32_t>(st.platform.clock.unix_time());
    st.env.env_open();
    store::EnvBlock& env = st.env.block();
    ++env.startup_times;
    env.start_time = now;
    st.run_start = now;
    st.env.env_write();
    st.steps.run(session::StartPoint::kFriendOpen, st);
    if (env.revision < kRevision) {
        notice(kYellow, 100, "%s", sjc("ZABUをご愛顧いただきありがとうございます"));
        notice(kYellow, 100, sjc("旧版のリビジョンは %u 、最新版は %u です"),
               unsigned{env.revision}, unsigned{kRevision});
        ++env.versionup_times;
        env.revision = kRevision;
        st.env.env_write();
    }
    if (ascii_iequal(st.config.mycall, "NOCALL")) {
        std::string why = string_printf(sjc("[personal] セクションに @MYCALL がありません (%s)"),
                                        config::config_file_named(st.config.path).c_str());
        startup_print(kRed, "\t%s\n", why.c_str());
        fatal_error_because(32, why);
    }
    startup_print(0, "%s", string_printf(sjc("\t組み込み日本語FEPは%sです\n"), "none").c_str());
    st.ports.ports_configure(
        link::port_sections_read(st.config.path),
        st.options.non_tnc ? link::non_tnc_line_opener() : link::default_line_opener());
    link::forward_charsets_check(st.config.path);
    st.ports.ports_open_all();
    link::dcd_autodetect(st.ports);
    if (!st.options.non_tnc && !st.config.tnc_start_path.empty())
        link::tnc_file_run(st.ports, st.config.tnc_start_path, st.services);
    st.index.index_open();
    st.steps.run(session::StartPoint::kExternalUsers, st);
    if (st.options.non_tnc || shift_held(st))
        notice(kCyan, 65, "%s", sjc("TNCの初期化をキャンセルしました"));
    else
        link::tnc_setup(st.ports, link::SetupPhase::kStartup);
    log_event("***", 1, "%s",
              st.options.run_mode != kModeInteractive ? sjc("自動起動") : sjc("起動"));
    st.platform.buzzer.tone_set(st.config.beep_tone);
    writing_reminder(st);
    st.steps.run(session::StartPoint::kStationMessages, st);
}

void startup_step4(Station& st) {
    startup_print(0, "[STARTUP4]\n");
    startup_print(0, "%s", sjc("\tZABU Download Protocolが利用できます。\n"));
    startup_print(0, "\tZABU Protocol Version: %d\n", st.config.zabu_protocol_version);
    startup_print(0, "%s", sjc("\tW0RLI Forward Protocolが利用できます。\n"));
    startup_print(0, sjc("\tFBB Forward Protocolが利用できま%s。\n"),
                  st.config.fbb_protocol ? sjc("す") : sjc("せん"));
}

namespace {

// "Ready then hit any hey:": one key, or the end of the run.
void key_wait_start(Station& st) {
    ui::Toolkit& tk = st.toolkit;
    tk.main_print(0, "Ready then hit any hey:");
    platform::InputHub& hub = st.hub;
    while (!st.quit.pending() && !hub.keyboard().key_waiting() && !hub.keyboard().key_closed())
        hub.wait_until(hub.clock().monotonic_us() + 1'000'000);
    tk.key_poll();
}

bool quit(Station& st, session::LoopResult r) {
    return r == session::LoopResult::kQuit || st.quit.pending();
}

// Without a terminal the list screen takes no key, and in non-TNC mode the
// standby loop is not entered: nothing is left that can happen but the end
// of the run, so the station waits for it (the ports are still read).
void idle_until_quit(Station& st) {
    platform::InputHub& hub = st.hub;
    while (!st.quit.pending()) hub.wait_sources(hub.clock().monotonic_us() + 60'000'000);
}

}  // namespace

void run_mode_loop(Station& st, const Loops& loops) {
    switch (st.options.run_mode) {
        case kModeStandby:
            if (!st.quit.pending() && quit(st, loops.standby.standby_run(st))) {
                shutdown(st, loops.console);
                return;
            }
            break;
        case kModeTimer:
            st.ports.set_echo(true);
            if (!st.quit.pending()) loops.access.access_run(st, session::AccessKind::kScheduled);
            // A signal that came during the access cut its session short.
            if (st.quit.cause() == session::QuitCause::kSignal)
                st.exit_code = session::kExitAccessFailed;
            shutdown(st, loops.console);
            return;
        case kModeKeyWait:
            key_wait_start(st);
            break;
        default:
            break;
    }
    while (!st.quit.pending()) {
        if (quit(st, loops.list.list_run(st))) break;
        session::heap_release_after_work(st);
        if (quit(st, loops.standby.standby_run(st))) break;
        session::heap_release_after_work(st);
        if (st.options.non_tnc && st.hub.keyboard().key_closed()) idle_until_quit(st);
    }
    shutdown(st, loops.console);
}

void quit_signals_watch(Station& st) {
    int fd = platform::quit_signals_install();
    if (fd < 0) return;
    st.hub.source_add(kQuitSignalSource, fd, [&st] {
        if (!platform::quit_signal_take()) return;
        st.quit.request(session::QuitCause::kSignal);
        st.hub.quit_raise();  // every wait the run is in ends now
    });
}

std::string duration_text(std::int64_t seconds) {
    long s = static_cast<long>(seconds);
    return string_printf(sjc("%4ld時間 %02ld分 %02ld秒"), s / 3600, s / 60 % 60, s % 60);
}

std::string operation_report(std::int64_t a, std::int64_t b, std::int64_t c, unsigned poop_access) {
    // A station whose whole life is this instant has been up all of it.
    long ratio = a > 0 ? static_cast<long>(static_cast<std::int32_t>(c * 100 / a)) : 100;
    std::string out = string_printf(
        sjc("  運用状況報告 \n\ta)  総経過時間  %s\n\tb)今回起動時間  %s\n\tc)　総起動時間  "
            "%s\n\td)  起動率(c/a) %4ld%%\n"),
        duration_text(a).c_str(), duration_text(b).c_str(), duration_text(c).c_str(), ratio);
    out += string_printf(sjc("POOP Access: %d 回\n"), static_cast<int>(poop_access));
    return out;
}

void shutdown(Station& st, ConsoleOut& console) {
    if (st.shut_down) return;
    st.shut_down = true;
    // Stays up until the files and ports are closed.
    int closing = -1;
    // A notice still up has its time before the end covers it.
    if (st.platform.screen.interactive()) st.toolkit.notice_settle();
    if (st.platform.screen.interactive())
        closing =
            st.toolkit.message_window_open(40, 12, sj(" 終 了 処 理 中 "), "", "", kCyan, kWhite);
    st.steps.run(session::EndPoint::kAnnounce, st);
    writing_reminder(st);
    st.index.index_close();
    std::int64_t now = st.platform.clock.unix_time();
    std::int64_t this_run = now - st.run_start;
    store::EnvBlock& env = st.env.block();
    env.total_running_time += static_cast<std::uint32_t>(this_run);
    st.env.env_write();
    st.env.env_close();
    const std::int64_t first = env.first_startup;
    const std::int64_t total = env.total_running_time;
    const unsigned poop = env.forced_access_count;
    st.steps.run(session::EndPoint::kFilesClose, st);
    if (!st.options.non_tnc && !shift_held(st)) {
        link::tnc_setup(st.ports, link::SetupPhase::kTerminal);
        st.ports.set_echo(false);
        link::tnc_setup(st.ports, link::SetupPhase::kShutdown);
    }
    if (!st.options.non_tnc && !st.config.tnc_end_path.empty())
        link::tnc_file_run(st.ports, st.config.tnc_end_path, st.services);
    st.ports.ports_close_all();
    st.platform.buzzer.tone_set(2793);
    st.comm.flush();
    log_event("***", 1, "%s", sjc("正常終了"));
    st.log.close();
    if (closing >= 0) st.toolkit.message_window_close(closing);
    if (st.restart_request != 0) {
        std::vector<std::string> args;
        if (st.restart_request == 1) args.push_back("/A");
        st.platform.processes.restart(args);
    }
    st.platform.screen.suspend();
    std::string report;
    for (const auto& f : st.run_failures) report += f + "\n";
    report += operation_report(now - first, this_run, total, poop);
    console.console_write(report);
}

void StdoutConsole::console_write(const std::string& sjis) {
    std::fputs(platform::sjis_to_utf8(sjis).c_str(), stdout);
    std::fflush(stdout);
}

void restart(Station& st, bool standby) {
    st.restart_request = standby ? 1 : 2;
    st.quit.request(session::QuitCause::kRestart);
}

int program_run(Station& st, const std::vector<std::string>& args, const Loops& loops) {
    st.steps.at_start(session::StartPoint::kSpecialSections, session::section_order::kColor,
                      "[color]", [](Station& s) { config::color_section_read(s.config); });
    st.program_path = args.empty() ? "zabu" : args[0];
    st.run_start = st.platform.clock.unix_time();
    startup_step1(st);
    startup_step2(st, args);
    if (st.options.usage) {
        st.platform.screen.suspend();
        loops.console.console_write(usage_text());
        return 0;
    }
    startup_step3(st);
    startup_step4(st);
    st.steps.run(session::StartPoint::kEntry, st);
    st.startup_log.close();
    run_mode_loop(st, loops);
    return st.exit_code;
}

}  // namespace zabu::app
