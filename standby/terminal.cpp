#include "standby/terminal.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "atl/interpreter.h"
#include "atl/link_host.h"
#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "homebbs/bbs_table.h"
#include "homebbs/bbs_type_table.h"
#include "link/tnc.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/keys.h"
#include "session/station.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::standby {

using session::Station;

namespace {

constexpr int kStatusAttr = 229;
// How long the loop waits for a byte or a key between its looks at the
// held keys and the clock.
constexpr std::int64_t kPassUs = 50'000;
// Bytes of an upload sent in one pass.
constexpr int kUploadPerPass = 64;

class Terminal {
  public:
    Terminal(Station& st, bool chat) : st_(st), p_(st.ports), chat_(chat) {}
    int run();

  private:
    bool open();
    void close();
    bool menu();  // false: close the terminal
    bool ask(const char* title, std::string& text);
    void upload_toggle();
    void capture_toggle();
    void modem_status();
    void receive();
    void keys();
    void upload_step();
    void capture_write(const std::string& text);
    // A file of the terminal's, open for reading or appending; null when none.
    std::unique_ptr<platform::File> file_open(const std::string& path, bool append);
    void atl(bool trace);
    std::int64_t now() const { return st_.platform.clock.unix_time(); }

    Station& st_;
    link::Ports& p_;
    bool chat_;
    int port_ = 0;
    int slot_ = -1;
    bool rts_raised_ = false;
    std::optional<ui::CommWindowLoan> loan_;
    std::int64_t activity_ = 0;
    std::unique_ptr<platform::File> capture_, upload_;
    std::string capture_name_, upload_name_;
    unsigned long uploaded_ = 0;
    std::string typed_;
    bool menu_asked_ = false;  // a GRPH press keys() came upon
};

bool Terminal::open() {
    ui::Toolkit& tk = st_.toolkit;
    port_ = p_.current_port();
    link::tnc_setup(p_, link::SetupPhase::kTerminal);
    // The frame's top row (0) carries the title, its bottom row (23) the
    // modem status and the hint.
    slot_ = tk.win_open(0, 1, 79, 22, true, 8, kWhite, kCyan, "[GRPH]:MENU",
                        string_printf(sjc("ZABU 簡易ターミナル Version %s  Port:%c"),
                                      kTerminalVersion, link::port_letter(port_)));
    if (slot_ < 0) {
        frame::notice(kRed, 100, "%s", "terminal window cannot be opened");
        return false;
    }
    tk.win_show(slot_);
    tk.fkey_labels(ui::kLabelsNone);
    loan_.emplace(st_.comm, slot_);
    const int tnc = p_.record(port_).tnc;
    if (chat_) {
        link::tnc_converse(p_, port_);
    } else if (tnc == link::kTncSerial) {
        // The BBS at the far end of a direct line takes this as the connect.
        p_.port_send_text(port_, "*** CONNECTED to " + st_.config.mycall + "\n");
    } else if (tnc == link::kTncSerialFbb) {
        // RTS makes the connection on this line.
        p_.port_set_rts(port_, true);
        rts_raised_ = true;
    }
    activity_ = now();
    return true;
}

void Terminal::close() {
    upload_.reset();
    capture_.reset();
    // Only what the terminal made: in the chat form the line is the caller's.
    if (rts_raised_) p_.port_set_rts(port_, false);
    loan_.reset();
    if (slot_ >= 0) st_.toolkit.win_close(slot_);
    slot_ = -1;
    st_.toolkit.fkey_labels(-1);
    st_.toolkit.flush();
}

int Terminal::run() {
    if (!open()) return 0;
    int result = 0;
    platform::InputHub& hub = st_.hub;
    while (!st_.quit.pending()) {
        const auto timeout = static_cast<std::int64_t>(st_.config.terminal_timeout);
        if (now() - activity_ > timeout && !capture_ && !upload_) {
            frame::notice(kYellow, 100, "%s", sjc("時間切れ"));
            result = 1;
            break;
        }
        if (std::exchange(menu_asked_, false) || st_.toolkit.key_held(platform::kScanGrph)) {
            if (!menu()) break;
            activity_ = now();
        }
        modem_status();
        receive();
        keys();
        if (menu_asked_) continue;  // at once: the keys after GRPH are the menu's
        if (upload_) upload_step();
        st_.toolkit.flush();
        if (!upload_) hub.wait_until(hub.clock().monotonic_us() + kPassUs);
    }
    close();
    return result;
}

// The menu closes before its item runs, so what a script or a file shows
// in the terminal is not hidden behind it.
bool Terminal::menu() {
    ui::Toolkit& tk = st_.toolkit;
    auto item = [](char key, const char* label) {
        return ui::FunctionMenuItem{key, kYellow, sj(label), kWhite, {}, true};
    };
    const ui::FunctionMenuItem items[] = {
        item('Q', "ターミナル終了    "),     item('C', "ターミナル（チャット）"),
        item('U', "テキスト・アップロード"), item('D', "テキスト・ダウンロード"),
        item('K', "受信時クリック音設定  "), item('R', "ATL実行（通常）"),
        item('T', "ATLトレースモード実行 "),
    };
    int chosen = ui::function_menu(tk, 25, 6, 30, static_cast<int>(std::size(items)),
                                   sj("簡易ターミナルメニュー"), "", kCyan, items);
    switch (chosen < 0 ? '\0' : items[chosen].key) {
        case 'Q':
            return false;
        case 'U':
            upload_toggle();
            break;
        case 'D':
            capture_toggle();
            break;
        case 'K': {
            session::TerminalSwitches& sw = st_.standby.terminal;
            sw.click = !sw.click;
            frame::notice(kCyan, 100, sjc("受信音は%sです"), sw.click ? "ON" : "OFF");
            break;
        }
        case 'R':
            atl(false);
            break;
        case 'T':
            atl(true);
            break;
        default:  // C, ESC: back to the terminal
            break;
    }
    return true;
}

bool Terminal::ask(const char* title, std::string& text) {
    return ui::prompt_input(st_.toolkit, 40, 12, text, 63, title, kCyan, kWhite) && !text.empty();
}

std::unique_ptr<platform::File> Terminal::file_open(const std::string& path, bool append) {
    auto f = std::make_unique<platform::File>(st_.platform.files);
    if ((append ? f->open_append(path) : f->open_read(path)) != 0) return nullptr;
    return f;
}

void Terminal::upload_toggle() {
    if (upload_) {
        frame::notice(kYellow, 100, sjc("アップロード(%s)を中止します"), upload_name_.c_str());
        upload_.reset();
        return;
    }
    std::string name;
    if (!ask(sjc("アップロードファイル名"), name)) return;
    upload_ = file_open(platform::path_map(name), false);
    if (!upload_) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), name.c_str());
        return;
    }
    upload_name_ = name;
    uploaded_ = 0;
}

void Terminal::capture_toggle() {
    if (capture_) {
        frame::notice(kYellow, 100, sjc("ダウンロード(%s)中止します"), capture_name_.c_str());
        capture_.reset();
        return;
    }
    std::string name = platform::path_map(st_.config.temp_dir) + "ZABU.DWN";
    if (!ask(sjc("ダウンロードファイル名"), name)) return;
    capture_ = file_open(platform::path_map(name), true);
    if (!capture_) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), name.c_str());
        return;
    }
    capture_name_ = name;
}

void Terminal::atl(bool trace) {
    std::string name;
    if (!ask("ATL FILE NAME", name)) return;
    homebbs::BbsTypeTable types;
    atl::LinkHost host(p_, st_.platform.processes, st_.platform.buzzer,
                       {st_.services, st_.comm, st_.services, types});
    atl::atl_run(host, st_.config.path, name, trace);
    // A script's PORT leaves the terminal, and a caller it chats with, where
    // they were.
    p_.set_current_port(port_);
    frame::notice(kCyan, 100, "%s", sjc("ATL終了"));
}

void Terminal::modem_status() {
    unsigned s = p_.port_status(port_);
    std::string text;
    const std::pair<const char*, unsigned> lines[] = {{"CD", link::kStatusCd},
                                                      {"CTS", link::kStatusCts},
                                                      {"DSR", link::kStatusDsr},
                                                      {"CI", link::kStatusCi}};
    for (const auto& [name, bit] : lines)
        text += string_printf("%s:%s", name, s & bit ? "ON  " : "OFF ");
    st_.toolkit.print_at(2, 23, kStatusAttr, text);
}

void Terminal::receive() {
    std::uint8_t buf[512];
    int n = p_.port_read(port_, buf, sizeof buf);
    if (n <= 0) return;
    const bool click = st_.standby.terminal.click;
    if (click) st_.platform.buzzer.on();
    std::string shown;
    std::string captured;
    for (int i = 0; i < n; ++i) {
        char c = static_cast<char>(buf[i]);
        if (c == '\n') continue;  // CR is the line end on the air
        shown += c == '\r' ? '\n' : c;
        // The file's lines end in CR LF, as in every text file the station keeps.
        if (capture_) captured += c == '\r' ? std::string("\r\n") : std::string(1, c);
    }
    if (capture_ && !captured.empty()) capture_write(captured);
    st_.comm.show(kWhite, shown);
    if (click) st_.platform.buzzer.off();
}

// Keys go into a line of their own in the window; the line goes out on RET
// while received text goes on being shown.
void Terminal::keys() {
    ui::Toolkit& tk = st_.toolkit;
    for (int k; (k = tk.key_poll()) >= 0;) {
        // A GRPH press that came after the loop looked for it opens the menu
        // all the same; the keys after it are the menu's.
        if (platform::key_scan(k) == platform::kScanGrph) {
            menu_asked_ = true;
            return;
        }
        int c = k & 0xFF;
        if (c == 0) continue;  // function keys have no character
        if (c == 0x03) {       // break: the TNC's command mode
            link::tnc_escape(p_, port_);
            continue;
        }
        if (c == '\r' || c == '\n') {
            st_.comm.show(kYellow, "\n");
            const bool echo = p_.echo();
            p_.set_echo(false);
            p_.port_send_text(port_, typed_);
            p_.port_send_char(port_, '\r');
            p_.set_echo(echo);
            typed_.clear();
            activity_ = now();
        } else if (c == 0x08 || c == 0x7F) {
            if (!typed_.empty()) {
                typed_.pop_back();
                st_.comm.show(kYellow, "\b \b");
            }
        } else if (c >= 0x20 && typed_.size() < 255) {
            typed_ += static_cast<char>(c);
            st_.comm.show(kYellow, std::string(1, static_cast<char>(c)));
        }
    }
}

// A capture that cannot be written stops, so the operator never takes a file
// with a gap for the whole text; what the failed write put there is taken back.
void Terminal::capture_write(const std::string& text) {
    if (int e = platform::file_append_whole(*capture_, text); e != 0) {
        frame::notice(kRed, 100, sjc("ダウンロード(%s)の書き込みに失敗したので中止します"),
                      capture_name_.c_str());
        frame::log_event("ERR", 1, "terminal: %s cannot be written (%s); the capture stopped",
                         capture_name_.c_str(), std::strerror(e));
        capture_.reset();
    }
}

void Terminal::upload_step() {
    activity_ = now();
    char buf[kUploadPerPass];
    long got = upload_->read_at(uploaded_, buf, sizeof buf);
    if (got < 0) {
        // Stopped, not told as sent: the far end has only a part of the file.
        frame::notice(kRed, 100, sjc("アップロード(%s)の読み込みに失敗したので中止します"),
                      upload_name_.c_str());
        frame::log_event("ERR", 1, "terminal: %s cannot be read (%s); the upload stopped",
                         upload_name_.c_str(), std::strerror(upload_->error()));
        upload_.reset();
        return;
    }
    if (got == 0) {
        st_.toolkit.error_beep(6);  // the short beep
        frame::notice(kCyan, 100, sjc("%lu バイトのファイルをアップロードしました"), uploaded_);
        upload_.reset();
        return;
    }
    uploaded_ += static_cast<unsigned long>(got);
    std::string shown;
    for (long i = 0; i < got; ++i) {
        char c = buf[i];
        if (c == '\r') continue;  // a CR LF file sends one CR
        if (c == '\n') c = '\r';
        p_.port_send_char(port_, static_cast<std::uint8_t>(c));
        shown += c == '\r' ? '\n' : c;
    }
    st_.comm.show(kWhite, shown);
}

}  // namespace

int simple_terminal(Station& st, bool chat) { return Terminal(st, chat).run(); }

void chat_take(Station& st) {
    if (st.config.ext_chat_term) {
        link::terminal_launch(st.ports, st.platform.processes);
        // The program was given the TNC in command mode and may leave it so;
        // the caller's session goes on in converse mode.
        link::tnc_converse(st.ports, st.ports.current_port());
        return;
    }
    simple_terminal(st, true);
}

void terminal_menu(Station& st) {
    link::Ports& p = st.ports;
    auto on_port = [&st, &p](int port) {
        return [&st, &p, port] {
            if (!p.in_use(port)) {
                frame::notice(kRed, 100, "Port %c is not in use", link::port_letter(port));
                return;
            }
            const int before = p.current_port();
            p.set_current_port(port);
            simple_terminal(st, false);
            p.set_current_port(before);
        };
    };
    std::vector<ui::FunctionMenuItem> items = {
        {'A', kYellow, sj("Ａ Port"), kWhite, on_port(0), true},
        {'B', kYellow, sj("Ｂ Port"), kWhite, on_port(1), true},
        {'C', kYellow, sj("Ｃ Port"), kWhite, on_port(2), true},
        {'X', kYellow, sj("  外部 "), kWhite,
         [&st, &p] { link::terminal_launch(p, st.platform.processes); }, true},
    };
    ui::function_menu(st.toolkit, 30, 8, 20, static_cast<int>(items.size()), sj("ターミナル"), "",
                      kCyan, items);
}

}  // namespace zabu::standby
