#include "standby/caller.h"

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "link/tnc.h"
#include "platform/keys.h"
#include "session/station.h"
#include "session/station_sound.h"
#include "standby/terminal.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::standby {

using session::Station;

namespace {

bool data_waiting(link::Ports& p) {
    const link::PortDriver* d = p.driver(p.current_port());
    return d && d->count() > 0;
}

void reply_click(Station& st) {
    if (!st.standby.terminal.reply_click) return;
    st.platform.buzzer.on();
    st.hub.frame_wait(10);
    st.platform.buzzer.off();
}

bool held(Station& st, int scan) { return st.platform.keyboard.key_held(scan); }

// Till the next look at the keys: a second at most, less when a note of a
// melody falls due; a byte, a key or a signal ends it at once.
void wait_a_while(Station& st) {
    std::int64_t deadline = st.hub.clock().monotonic_us() + 1'000'000;
    if (st.sound)
        if (auto due = st.sound->sound().step()) deadline = std::min(deadline, *due);
    st.hub.wait_until(deadline);
}

}  // namespace

int StationCaller::caller_wait(Station& st) {
    link::Ports& p = st.ports;
    ui::Toolkit& tk = st.toolkit;
    if (data_waiting(p)) {
        reply_click(st);
        return 0;
    }
    tk.fkey_labels(ui::kLabelsMailbox);
    platform::Clock& clock = st.platform.clock;
    std::int64_t start = clock.unix_time();
    auto reply = [&](const std::string& text) {
        p.port_send_text(text);
        start = clock.unix_time();
        st.hub.frame_wait(10);  // one press, one reply
    };
    for (;;) {
        // The program is ending: the session says goodbye as on a time-out.
        if (st.quit.pending()) {
            tk.fkey_labels(ui::kLabelsBusy);
            return -1;
        }
        if (!st.standby.urgent.empty()) {
            st.handoffs.tunes->alert_play(st);
            tk.print_at(0, 0, 199, st.standby.urgent);
        }
        if (clock.unix_time() - start > kCallerWaitSeconds) {
            tk.fkey_labels(ui::kLabelsBusy);
            return -1;
        }
        if (held(st, platform::kScanF10)) {
            link::link_disconnect(p);
            st.hub.frame_wait(55);
            tk.fkey_labels(ui::kLabelsBusy);
            return -1;
        }
        if (held(st, platform::kScanEsc)) break;
        if (held(st, platform::kScanF1 + 7)) {
            chat_take(st);
            tk.fkey_labels(ui::kLabelsMailbox);
            start = clock.unix_time();
        }
        if (held(st, platform::kScanF1)) reply("Yes.\n");
        if (held(st, platform::kScanF1 + 1)) reply("No.\n");
        if (held(st, platform::kScanF1 + 2)) reply(sj("はい。\n"));
        if (held(st, platform::kScanF1 + 3)) reply(sj("いいえ。\n"));
        if (held(st, platform::kScanF1 + 4)) reply(st.config.yesno_user_strings + "\n");
        if (held(st, platform::kScanF1 + 5)) {
            tk.key_flush();
            std::string line;
            ui::prompt_input(tk, 40, 12, line, 255, sj("送信文字列"), kCyan, kWhite);
            // An empty or cancelled box still says who speaks to whom.
            p.port_send_text(string_printf("%s>%s: %s\n", st.config.mycall.c_str(),
                                           p.session().linked_station.c_str(), line.c_str()));
            start = clock.unix_time();
        }
        if (held(st, platform::kScanF1 + 6)) {
            session::TerminalSwitches& sw = st.standby.terminal;
            sw.reply_click = !sw.reply_click;
            frame::notice(161, 100, sjc("クリック %s"), sw.reply_click ? "ON" : "OFF");
        }
        if (data_waiting(p) || p.line_gone(p.current_port())) break;
        tk.flush();
        wait_a_while(st);
    }
    tk.fkey_labels(ui::kLabelsBusy);
    reply_click(st);
    return 0;
}

bool StationCaller::chat_request(Station& st) {
    link::Ports& p = st.ports;
    if (st.standby.sleep_mode) {
        p.port_send_text(sj("現在、安眠モード移行中です  残念ながら、チャットできません\n"));
        return false;
    }
    p.port_send_text(sj("シスオペを呼び出しています  しばらくお待ちください\n"));
    ChatRequestWindow view(st.toolkit, 18, 5, 61, 10);
    view.open("Chat Request",
              string_printf(sjc("%s からチャットの要求です\n[SP]：対応  [ESC]:居留守\n"),
                            p.session().linked_station.c_str()));
    if (!view.opened()) {
        p.port_send_text(sj("呼び出し不能です\n"));
        return false;
    }
    // The tune plays in the beep-sound window of its own, below the request.
    ChatRequestWindow beep(st.toolkit, 20, 12, 59, 18);
    beep.open("ZABU Beep Sound", sj("何か押せば止まります"));
    sound::Sound& sound = session::station_sound(st);
    sound::ChatRequestPlay play(st.config, sound, st.platform.keyboard, beep);
    while (!st.quit.pending()) {
        auto due = play.step();
        if (!due) break;
        sound::Sound::wait_until_due(st.hub, *due);
    }
    sound.stop();
    st.toolkit.key_flush();
    beep.close();
    view.close();
    if ((play.key() & 0xFF) == ' ') {
        p.port_send_text(
            "=================================== CHAT MODE ================================\n");
        chat_take(st);
        link::link_disconnect(p);
        return true;
    }
    p.port_send_text(string_printf(sjc("SYSOPは不在です  SP %s でメイルをお願いします\n"),
                                   st.config.mycall.c_str()));
    return false;
}

void ChatRequestWindow::open(std::string_view title, std::string_view line) {
    close();
    slot_ = tk_.win_open(left_, top_, right_, bottom_, false, 8, kWhite, kPurple, "", title);
    if (slot_ < 0) return;
    tk_.win_show(slot_);
    tk_.win_print(slot_, kYellow, line);
    // The tune's text lines start below the window's own line.
    if (!line.empty() && line.back() != '\n') tk_.win_print(slot_, kYellow, "\n");
    tk_.win_refresh(slot_);
    tk_.flush();
}

void ChatRequestWindow::text_show(std::string_view text, bool line_end) {
    if (slot_ < 0) return;
    tk_.win_print(slot_, kWhite, std::string(text) + (line_end ? "\n" : ""));
    tk_.win_refresh(slot_);
    tk_.flush();
}

void ChatRequestWindow::close() {
    if (slot_ < 0) return;
    tk_.win_close(slot_);
    tk_.flush();
    slot_ = -1;
}

}  // namespace zabu::standby
