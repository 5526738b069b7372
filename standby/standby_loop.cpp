#include "standby/standby_loop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "config/values.h"
#include "frame/report.h"
#include "frame/version.h"
#include "link/tnc.h"
#include "platform/fs.h"
#include "platform/keys.h"
#include "session/station.h"
#include "session/station_sound.h"
#include "store/reorganise.h"
#include "ui/template/template_lines.h"
#include "ui/template/template_store.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::standby {

using session::LoopResult;
using session::Station;

namespace {

// The status text is 17 cells wide while the arrived count stays below 1000: three for the count,
// four for "(nn)" and ten for "[hh:mm:ss]". From column 62 it ends at column 78.
constexpr int kStatusCol = 62;
// A line that stops mid-way must not hold the loop.
constexpr std::int64_t kLineDeadlineUs = 5'000'000;
// Lines taken from one port in one pass before the others get their turn.
constexpr int kLinesPerPass = 32;

struct HelpRow {
    const char* key;
    const char* text;
};
// This table is display text only. Which key does what is decided in keys(), so a change there has
// to be repeated here by hand.
constexpr HelpRow kHelp[] = {
    {"f･1", "スクリーン セーバー トリガ タイム設定"},
    {"f･2", "ZABU終了(return to MS-DOS)"},
    {"f･3", "着信メール一覧"},
    {"f･4", "Monitor Header(TNC)"},
    {"f･5", "インフォメーション変更"},
    {"f･6", "臨時アクセス"},
    {"f･7", "臨時アクセス（Priority Only）"},
    {"f･8", "臨時アクセス（P-MAIL only）"},
    {"f･9", "安眠モード切替"},
    {"f･10", "コマンドモードに戻る"},
    {"D", "簡易チャット受信一覧"},
    {"M", "簡易チャット送信"},
    {"U", "簡易チャットメニュー"},
    {"@", "特定転送IDアクセス"},
    {"T", "TNCコマンド"},
    {"vf･1", "未定義"},
    {"vf･2", "未定義"},
    {"vf･3", "未定義"},
    {"vf･4", "未定義"},
    {"vf･5", "未定義"},
};

// The station's sound once something has played through it.
sound::Sound* sound_made(Station& st) { return st.sound ? &st.sound->sound() : nullptr; }

// Copies the sleep flag into the sound, so the flag must be set before the call. Without a sound
// module it does nothing.
void sleep_follow(Station& st) {
    if (sound::Sound* s = sound_made(st)) s->sleep_set(st.standby.sleep_mode);
}

// Mail stored since standby began, counted where messages are stored.
unsigned own_mail(const Station& st) { return st.index.mail_to_own; }
unsigned zabu_mail(const Station& st) { return st.index.mail_to_zabu; }

bool held(Station& st, int scan) { return st.platform.keyboard.key_held(scan); }
bool held_char(Station& st, char c) { return held(st, platform::ascii_scan(c)); }

// "K", "M", "G" for each division by 1024 while above 2048.
std::string free_text(std::uint64_t bytes) {
    const char* units[] = {"", "K", "M", "G"};
    int u = 0;
    // 3,145,728 bytes become 3072 with "K", which is still above 2048, and then 3 with "M", giving
    // "3M". 2,000,000 bytes stop at "1953K". Division drops the remainder, and the count stops at
    // "G" however large the number is.
    while (bytes > 2048 && u < 3) {
        bytes /= 1024;
        ++u;
    }
    return string_printf("%llu%s", static_cast<unsigned long long>(bytes), units[u]);
}

// The reorganisation's progress lines go to the communication window.
class CommReorgWindow : public store::ReorgWindow {
  public:
    explicit CommReorgWindow(Station& st) : st_(st) {}
    bool open(const std::string& title) override {
        st_.comm.show(kCyan, "\n" + title + "\n");
        return true;
    }
    void line(int attr, const store::IndexRecord& r) override {
        st_.comm.show(attr, string_printf("%5u %s\n", static_cast<unsigned>(r.message_number),
                                          std::string(r.subject.data()).c_str()));
    }
    // Nothing to close: the lines went to the communication window, which the reorganisation did
    // not open.
    void close() override {}
    // The status line shows the free space again at the next second.
    void free_space_changed() override {}

  private:
    Station& st_;
};

}  // namespace

// ---------------------------------------------------------------- entry

bool Standby::enter(Station& st) {
    ui::Toolkit& tk = st.toolkit;
    bool sleep = st.standby.sleep_mode;
    window_ =
        tk.win_open(0, 1, 79, 22, false, 8, sleep ? kCyan : kWhite, sleep ? kBlue : kGreen, "",
                    string_printf("ZABU Version %s R%u (%s)", frame::kVersion,
                                  unsigned{frame::kRevision}, frame::kBuildDate));
    if (window_ < 0) frame::fatal_error(1);
    tk.win_show(window_);
    tk.fkey_labels(ui::kLabelsStandby);
    loan_.emplace(st.comm, window_);
    if (st.config.async_msg_mb_status) messages_.station_message_send('I', "MO", "PUBLIC", "");
    link::tnc_setup(st.ports, link::SetupPhase::kStandbyEnter);
    st.index.mail_to_own = st.index.mail_to_zabu = 0;
    recount(st);
    std::int64_t now = st.platform.clock.unix_time();
    entered_at_ = last_poll_ = last_activity_ = now;
    poll_.emplace(
        PollRule{st.config.polling_mode, st.config.polling_interval, st.config.polling_offset});
    cron_.restart(local_seconds(now));
    saver_ = icon_drawn_ = false;
    last_unix_ = -1;
    second_anchor_us_ = -1;
    return !held(st, platform::kScanF10);
}

void Standby::leave(Station& st) {
    link::tnc_setup(st.ports, link::SetupPhase::kStandbyLeave);
    st.toolkit.key_flush();
    if (st.config.async_msg_mb_status) messages_.station_message_send('I', "MC", "PUBLIC", "");
    loan_.reset();
    icon_erase(st);
    if (saver_) {
        saver_ = false;
        st.toolkit.redraw_all();
    }
    if (window_ >= 0) st.toolkit.win_close(window_);
    window_ = -1;
    st.ports.session().linked_station = st.config.mycall;
    st.standby.sleep_mode = false;
    sleep_follow(st);
}

LoopResult Standby::standby_run(Station& st) {
    // Without a TNC there is nothing to wait for, so neither enter nor leave runs and nothing is
    // sent.
    if (st.options.non_tnc) return LoopResult::kNext;
    if (!enter(st)) {
        leave(st);
        return LoopResult::kNext;
    }
    for (;;) {
        // The quit request is tested before the pass, so one made during entry or a wait starts no
        // new work, and again after it, so one made during the pass does not have to sit through
        // another wait. kLeave becomes kNext for the caller; only kQuit ends as kQuit.
        Step s = st.quit.pending() ? Step::kQuit : pass(st);
        if (s == Step::kGoOn && st.quit.pending()) s = Step::kQuit;
        if (s != Step::kGoOn) {
            leave(st);
            return s == Step::kQuit ? LoopResult::kQuit : LoopResult::kNext;
        }
        wait_next(st);
    }
}

// ---------------------------------------------------------------- a pass

Standby::Step Standby::pass(Station& st) {
    ++passes_;
    std::int64_t now = st.platform.clock.unix_time();
    std::int64_t local = local_seconds(now);
    session::Handoffs& h = st.handoffs;
    // A minute passed while something held the loop runs now, late.
    while (auto minute = cron_.due(local)) {
        h.cron->cron_run(st, now - (local - *minute));
        if (st.quit.pending()) return Step::kQuit;
    }
    if (st.config.btime && !saver_) status_line(st, now);
    if (!st.standby.urgent.empty()) {
        if (!st.standby.sleep_mode) h.tunes->alert_play(st);
        st.toolkit.print_at(0, 0, 199, st.standby.urgent);
    }
    if (!saver_) messages_.line_draw();
    saver_step(st, now);
    expiry(st);
    if (poll_ && poll_->due(local, local_seconds(last_poll_))) {
        icon_erase(st);
        Step s = access(st, session::AccessKind::kScheduled);
        if (s != Step::kGoOn) return s;
    }
    Step s = keys(st);
    if (s != Step::kGoOn) return s;
    s = ports(st);
    if (s != Step::kGoOn) return s;
    if (held(st, platform::kScanF10)) return Step::kLeave;
    return Step::kGoOn;
}

// An access or session that ends with anything but kQuit leaves the station in standby, so its
// failure is not a reason to stop the loop.
Standby::Step Standby::after(Station& st, LoopResult r) {
    if (r == LoopResult::kQuit || st.quit.pending()) return Step::kQuit;
    return Step::kGoOn;
}

Standby::Step Standby::access(Station& st, session::AccessKind kind) {
    // A failed access ends a timer run with its own exit code; a station in
    // standby goes on, and its run's exit code is not one access's.
    int exit_code = st.exit_code;
    LoopResult r = access_.access_run(st, kind);
    st.exit_code = exit_code;
    after_access(st);
    return after(st, r);
}

void Standby::after_access(Station& st) {
    session::heap_release_after_work(st);
    link::tnc_setup(st.ports, link::SetupPhase::kStandbyEnter);
    recount(st);
    std::int64_t now = st.platform.clock.unix_time();
    last_poll_ = last_activity_ = now;
    saver_stop(st);
}

void Standby::recount(Station& st) { arrived_ = st.env.active_count(st.index.count()); }

// ---------------------------------------------------------------- screen

void Standby::status_line(Station& st, std::int64_t now) {
    ui::Toolkit& tk = st.toolkit;
    std::tm tm = local_tm(now);
    int attr = (own_mail(st) > 0 ? kRed : kGreen) | kReverse;
    if (zabu_mail(st) > 0) attr |= 2;  // blink
    tk.print_at(kStatusCol, 0, attr,
                string_printf("%3u(%2u)[%02d:%02d:%02d]", arrived_, own_mail(st), tm.tm_hour,
                              tm.tm_min, tm.tm_sec));
    int col = 78;
    const std::string& drives = st.config.disp_freesize;
    for (char d : drives) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
        if (letter < 'A' || letter > 'Z') continue;
        std::string dir = platform::path_map(std::string(1, letter) + ":");
        std::int64_t free = platform::disk_free(dir.empty() ? "." : dir);
        if (free < 0) continue;
        auto bytes = static_cast<std::uint64_t>(free);
        std::uint32_t b32 = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
        int a = b32 < 102400    ? (kRed | 2)
                : b32 < 524288  ? kRed
                : b32 < 1048576 ? kYellow
                                : (st.standby.sleep_mode ? kBlue : kGreen);
        std::string text = string_printf("%c:%s", letter, free_text(bytes).c_str());
        col -= static_cast<int>(text.size());
        if (col < 0) break;
        tk.print_at(col, 23, a | kReverse, text);
        --col;
    }
}

void Standby::saver_step(Station& st, std::int64_t now) {
    std::uint32_t interval = st.config.screen_saver_interval;
    // An interval of 0 switches the saver off. The comparison is strict: with an interval of 30
    // and the last activity at second 100, nothing happens at 130 and the saver starts at 131.
    if (interval == 0 || now - last_activity_ <= static_cast<std::int64_t>(interval)) return;
    if (!saver_) {
        saver_start(st, now);
    } else if (now - icon_time_ > static_cast<std::int64_t>(st.config.screen_saver_icon_interval)) {
        // The saver is already on, so this only moves the icon: erase it, then let saver_start
        // blank the screen and pick a new place.
        icon_erase(st);
        saver_start(st, now);
    }
}

void Standby::saver_start(Station& st, std::int64_t now) {
    ui::Toolkit& tk = st.toolkit;
    saver_ = true;
    for (int r = 0; r < 25; ++r) tk.fill_row(0, 79, r, kBlack);
    int col = std::rand() % 60, row = std::rand() % 23;
    bool own = own_mail(st) > 0;
    st.handoffs.icon->icon_draw(st, col, row, own);
    icon_drawn_ = true;
    std::tm tm = local_tm(now);
    int attr = own ? kRed : kWhite;
    if (zabu_mail(st) > 0) attr |= 2;
    // The icon is 32 cells wide; the clock stands four columns to its right,
    // or left of it where the right side has no room.
    int tc = col + 36 <= 74 ? col + 36 : std::max(col - 10, 0);
    tk.print_at(tc, row, attr, string_printf("%02d:%02d", tm.tm_hour, tm.tm_min));
    tk.print_at(tc, std::min(row + 1, 24), attr, string_printf("(%u)", arrived_));
    icon_time_ = now;
}

// May be called at any time: the flag makes a second call harmless, and saver_ stays as it is, so
// the caller still has to end or restart the saver.
void Standby::icon_erase(Station& st) {
    if (icon_drawn_) st.handoffs.icon->icon_erase(st);
    icon_drawn_ = false;
}

// Ends the saver fully. The message line is drawn here because pass() leaves it out while the
// saver is on, and the redraw must come before it.
void Standby::saver_stop(Station& st) {
    if (!saver_) return;
    icon_erase(st);
    saver_ = false;
    st.toolkit.redraw_all();
    st.toolkit.fkey_labels(-1);
    messages_.line_draw();
}

// The closing half of a pair: the caller notes saver_ and erases the icon before its work, then
// passes the noted value here. last_activity_ is left alone, so unless the work changed it, the
// next saver_step past the interval blanks the screen again.
void Standby::restore(Station& st, bool was_on) {
    if (!was_on) return;
    st.toolkit.redraw_all();
    st.toolkit.fkey_labels(-1);
    saver_ = false;
}

void Standby::expiry(Station& st) {
    CommReorgWindow window(st);
    store::Reorganiser reorg(st.index, window, st.services);
    if (!reorg.reorganise_due()) return;
    bool was_on = saver_;
    icon_erase(st);
    reorg.reorganise_auto();
    recount(st);
    restore(st, was_on);
}

// The next second boundary of the wall clock, on the monotonic clock: found
// once by watching the seconds change, then kept.
void Standby::wait_next(Station& st) {
    platform::InputHub& hub = st.hub;
    platform::Clock& clock = hub.clock();
    for (int port = 0; port < link::kPortCount; ++port) {
        const link::PortDriver* d = st.ports.driver(port);
        if (st.ports.in_use(port) && d && d->count() > 0) return;  // more lines wait
    }
    if (st.platform.keyboard.key_waiting()) return;
    std::int64_t mono = clock.monotonic_us();
    std::int64_t unix_now = clock.unix_time();
    if (last_unix_ >= 0 && unix_now != last_unix_ && second_anchor_us_ < 0)
        second_anchor_us_ = mono;
    last_unix_ = unix_now;
    std::int64_t deadline;
    if (second_anchor_us_ < 0) {
        deadline = mono + 50'000;  // still looking for a second's edge
    } else {
        std::int64_t into = (mono - second_anchor_us_) % 1'000'000;
        deadline = mono + (1'000'000 - into) + 2'000;
    }
    // A melody's notes fall due within the second: play them as the wait
    // goes on, and make a pass only for input or the second's end.
    // Held keys are sensed from presses: a press wakes the wait at once.
    for (;;) {
        sound::Sound* s = sound_made(st);
        std::optional<std::int64_t> due = s ? s->step() : std::nullopt;
        if (!due || *due >= deadline) {
            hub.wait_until(deadline);
            return;
        }
        if (hub.wait_until(*due) || st.quit.pending()) return;
    }
}

// ---------------------------------------------------------------- keys

Standby::Step Standby::keys(Station& st) {
    using session::AccessKind;
    auto act = [&](auto&& fn) {
        bool was_on = saver_;
        icon_erase(st);
        fn();
        restore(st, was_on);
    };
    if (held(st, platform::kScanF1 + 5)) return access(st, AccessKind::kTemporary);
    if (held(st, platform::kScanF1 + 6)) return access(st, AccessKind::kPriorityOnly);
    if (held(st, platform::kScanF1 + 7)) return access(st, AccessKind::kPersonalMail);
    if (held(st, platform::kScanF1 + 4)) act([&] { information_edit(st); });
    if (held(st, platform::kScanF1 + 3))
        act([&] { link::tnc_setup(st.ports, link::SetupPhase::kHeardList); });
    if (held(st, platform::kScanF1 + 2)) {
        saver_stop(st);
        last_activity_ = st.platform.clock.unix_time();
        arrived_list(st);
    }
    if (held(st, platform::kScanF1 + 1)) return Step::kQuit;
    if (held_char(st, '@')) {
        icon_erase(st);
        return access(st, AccessKind::kOneStation);
    }
    if (held(st, platform::kScanF1)) act([&] { saver_interval_edit(st); });
    if (held(st, platform::kScanF1 + 8)) {
        st.standby.sleep_mode = !st.standby.sleep_mode;
        bool sleep = st.standby.sleep_mode;
        if (sleep) session::station_sound(st);  // so that it falls silent
        sleep_follow(st);
        // The window keeps what it shows; only its colours change.
        if (window_ >= 0)
            st.toolkit.win_set_colours(window_, sleep ? kCyan : kWhite, sleep ? kBlue : kGreen);
    }
    if (held_char(st, 'M')) act([&] { chat_send(st); });
    if (held_char(st, 'U')) act([&] { message_menu(st); });
    if (held_char(st, 'D'))
        act([&] {
            st.comm.show(kWhite, messages_.listing());
            st.hub.frame_wait(10);
        });
    if (held_char(st, 'T')) act([&] { tnc_command(st); });
    if (held(st, platform::kScanHelp)) act([&] { help(st); });
    return st.quit.pending() ? Step::kQuit : Step::kGoOn;
}

void Standby::arrived_list(Station& st) {
    st.comm.show(kWhite, sj("\n -- 着信記事 -- \n"));
    unsigned n = 0;
    for (unsigned r = 1; r <= st.index.count(); ++r) {
        if (!st.env.active_get(r)) continue;
        store::IndexRecord rec;
        if (st.index.record_read(r, rec) != 0) continue;
        ++n;
        // The message list's line for the record.
        ui::UserStation user;
        user.callsign = st.config.mycall;
        ui::TemplateContext ctx = ui::template_context(st.index, st.services, rec, user, 'A');
        st.comm.show(kWhite,
                     width_cut(ui::list_line_expand(ctx, st.config.pmb_list_format), 78) + "\n");
    }
    if (n > 0)
        st.comm.show(kWhite, string_printf(sjc("%u 個の記事を着信しています\n"), n));
    else
        st.comm.show(kWhite, sj("着信記事はありません\n"));
}

void Standby::information_edit(Station& st) {
    auto& info = st.env.block().information;
    std::string text(info.data(), strnlen(info.data(), info.size()));
    if (!ui::prompt_input(st.toolkit, 40, 12, text, 80,
                          sj("Personal Mail Box アクセス局へのお知らせ"), kCyan, kWhite))
        return;
    info.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), info.size() - 1), info.begin());
    st.env.block().information_time = static_cast<std::uint32_t>(st.platform.clock.unix_time());
    st.env.env_write();
}

void Standby::saver_interval_edit(Station& st) {
    std::string text = std::to_string(st.config.screen_saver_interval);
    if (!ui::prompt_input(st.toolkit, 40, 12, text, 10, sj("消去時間"), kCyan, kWhite)) return;
    st.config.screen_saver_interval = config::time_value(text, config::kSecond);
    // Starts the idle time again. After 100 idle seconds a new interval of 30 would otherwise
    // count as long past, and the screen would go blank in the next pass.
    last_activity_ = st.platform.clock.unix_time();
}

void Standby::chat_send(Station& st) {
    ui::Field fields[2];
    fields[0].label = "To:";
    fields[0].value_col = 10;
    fields[0].value = messages_.chat_to;
    fields[0].max_len = 6;
    fields[0].type = ui::kClassCall | ui::kClassPunct | ui::kTypeUpper;
    fields[0].down = 1;
    fields[1].label = "Message:";
    fields[1].label_row = fields[1].value_row = 1;
    fields[1].value_col = 10;
    fields[1].max_len = 56;
    fields[1].up = 0;
    if (ui::form_edit(st.toolkit, 5, 9, 70, 3, sj("対個人通常メッセージ"),
                      sj("[RET]:送信 [ESC]:中止"), kCyan, kWhite, fields, 0) != 0)
        return;
    // The callsign is kept as the preset for the next message, but only once the form was
    // confirmed.
    messages_.chat_to = fields[0].value;
    messages_.station_message_send('P', "SE", fields[0].value, fields[1].value);
}

void Standby::message_menu(Station& st) {
    // The preset is taken by reference: it fills the first field and is overwritten on sending, so
    // each menu entry remembers its own last callsign. Cancelling leaves it alone and sends
    // nothing.
    auto two_field_form = [&](const char* title, const char* l1, std::string& preset,
                              const char* l2, int len2, char kind, const char* code) {
        ui::Field f[2];
        f[0].label = sj(l1);
        f[0].value_col = 20;
        f[0].value = preset;
        f[0].max_len = 6;
        f[0].type = ui::kClassCall | ui::kTypeUpper;
        f[0].down = 1;
        f[1].label = sj(l2);
        f[1].label_row = f[1].value_row = 1;
        f[1].value_col = 20;
        f[1].max_len = len2;
        f[1].up = 0;
        if (ui::form_edit(st.toolkit, 5, 9, 70, 3, sj(title), sj("[RET]:送信 [ESC]:中止"), kCyan,
                          kWhite, f, 0) != 0)
            return;
        preset = f[0].value;
        messages_.station_message_send(kind, code, f[0].value, f[1].value);
    };
    // The actions capture local names by reference, so the items must not be used after this
    // function returns.
    std::vector<ui::FunctionMenuItem> items = {
        {'P', kYellow, sj("生存確認(ping)"), kWhite,
         [&] { messages_.station_message_send('C', "PS", "PUBLIC", ""); }, true},
        {'C', kYellow, sj("メッセージクリアー"), kWhite, [&] { messages_.line_clear(); }, true},
        {'A', kYellow, sj("アドレス検索"), kWhite,
         [&] {
             two_field_form("アドレス問い合わせ", "問い合わせ先:", messages_.inquiry_to,
                            "尋ね人コールサイン:", 6, 'C', "AS");
         },
         true},
        {'U', kYellow, sj("緊急メッセージ送信"), kWhite,
         [&] {
             two_field_form("対個人緊急メッセージ", "To:", messages_.urgent_to, "Message:", 46, 'C',
                            "US");
         },
         true},
        {'T', kYellow, sj("お話モード(VC2)"), kWhite,
         [&] {
             messages_.talk_set(!messages_.talk_mode());
             frame::notice(kCyan, 100, sjc("お話モードは %s です"),
                           messages_.talk_mode() ? "ON" : "OFF");
         },
         true},
    };
    ui::function_menu(st.toolkit, 25, 8, 30, static_cast<int>(items.size()),
                      sj("簡易チャットメニュー"), "", kCyan, items);
}

void Standby::help(Station& st) {
    std::vector<ui::KeyHelpEntry> entries;
    for (const HelpRow& r : kHelp) entries.push_back({kCyan, sj(r.key), kWhite, sj(r.text)});
    ui::key_help(st.toolkit, entries);
}

void Standby::tnc_command(Station& st) {
    std::string text;
    if (!ui::prompt_input(st.toolkit, 40, 12, text, static_cast<int>(link::kTncCommandMax),
                          link::kTncCommandTitle, kCyan, kWhite) ||
        text.empty())
        return;
    link::tnc_manual_command(st.ports, text);
}

// ---------------------------------------------------------------- ports

Standby::Step Standby::ports(Station& st) {
    link::Ports& p = st.ports;
    const int before = p.current_port();
    Step result = Step::kGoOn;
    for (int port = 0; port < link::kPortCount && result == Step::kGoOn; ++port) {
        if (!p.in_use(port)) continue;
        for (int n = 0; n < kLinesPerPass && result == Step::kGoOn; ++n) {
            if (saver_ && (held(st, platform::kScanShift) || st.toolkit.key_waiting())) {
                saver_stop(st);
                last_activity_ = st.platform.clock.unix_time();
                st.toolkit.key_flush();
            }
            p.set_current_port(port);
            std::string line;
            int r = link::line_read(p, port, line, 1024, false,
                                    st.platform.clock.monotonic_us() + kLineDeadlineUs);
            if (r == link::kLineAborted) {
                result = Step::kLeave;
                break;
            }
            if (r == 0 && line.empty()) break;
            if (r < 0 && r != link::kLineTimedOut) break;
            result = line_heard(st, port, line);
        }
    }
    p.set_current_port(before);
    if (result != Step::kGoOn) return result;
    if (st.toolkit.key_waiting()) {
        // A function key pressed while the ports were read (or while a key's
        // action ran) is still held: sensed now, not dropped as typed.
        Step s = keys(st);
        if (s != Step::kGoOn) return s;
    }
    // f10 is sensed before a typed key is read and dropped: on a terminal
    // its press is one of the keys waiting.
    if (held(st, platform::kScanF10)) return Step::kLeave;
    if (st.toolkit.key_waiting()) {
        icon_erase(st);
        int k = st.toolkit.key_poll();
        if ((k & 0xFF) == 0x05) return Step::kLeave;
        st.toolkit.key_flush();
    }
    return st.quit.pending() ? Step::kQuit : Step::kGoOn;
}

Standby::Step Standby::line_heard(Station& st, int port, const std::string& line) {
    link::Ports& p = st.ports;
    last_activity_ = st.platform.clock.unix_time();
    saver_stop(st);
    int connected = link::link_connected(p, line);
    if (connected == 1) {
        icon_erase(st);
        link::tnc_setup(p, link::SetupPhase::kPortSelect);
        ++st.env.block().extern_access;
        st.env.env_write();
        const std::array<std::uint16_t, store::kActiveWords> marks = st.env.block().active_marks;
        frame::log_event("PMB", 2, sjc("接続受 %s [%s]  port %c"),
                         p.session().linked_station.c_str(), p.session().forward_id.c_str(),
                         link::port_letter(port));
        st.toolkit.fkey_labels(ui::kLabelsBusy);
        LoopResult r = st.handoffs.mailbox->mailbox_run(st);
        st.toolkit.fkey_labels(ui::kLabelsStandby);
        frame::log_event("PMB", 2, "%s", sjc("回線切断"));
        st.env.active_marks_set(marks);
        session::heap_release_after_work(st);
        recount(st);
        link::tnc_setup(p, link::SetupPhase::kSessionEnd);
        last_activity_ = st.platform.clock.unix_time();
        return after(st, r);
    }
    if (connected == -1) {
        // A connect the station does not take must not hold the TNC's link.
        link::link_disconnect(p);
        return Step::kGoOn;
    }
    if (mail_beacon_for(line, st.config.mycall, st.config.res_mailfor != 0) &&
        p.record(port).res_mailfor) {
        icon_erase(st);
        link::tnc_setup(p, link::SetupPhase::kPortSelect);
        frame::notice(kYellow, 50, "%s", sjc("メール着信ビーコン受信"));
        frame::log_event("ATC", 8, "%s", sjc("ビーコン受信"));
        LoopResult r = st.handoffs.beacon->beacon_access(st);
        session::heap_release_after_work(st);
        recount(st);
        last_poll_ = st.platform.clock.unix_time();
        link::tnc_setup(p, link::SetupPhase::kSessionEnd);
        return after(st, r);
    }
    if (line.compare(0, kMessageMark.size(), kMessageMark) == 0) {
        icon_erase(st);
        messages_.station_message_receive(line, port);
    }
    return st.quit.pending() ? Step::kQuit : Step::kGoOn;
}

}  // namespace zabu::standby
