#include "ui/screens/list_screen.h"

#include <filesystem>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "config/reader.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "frame/version.h"
#include "mailbox/operator.h"
#include "platform/fs.h"
#include "platform/keys.h"
#include "session/mail_services.h"
#include "session/status_extras.h"
#include "standby/sound_check.h"
#include "standby/station_message.h"
#include "standby/terminal.h"
#include "store/file_post.h"
#include "store/folder_space.h"
#include "store/index.h"
#include "store/text_field.h"
#include "ui/screens/extended_menu.h"
#include "ui/screens/station_poll.h"
#include "ui/screens/store_screens.h"
#include "ui/template/macro_text.h"
#include "ui/template/template_lines.h"
#include "ui/template/template_store.h"
#include "ui/toolkit/child_runner.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {
namespace {

namespace k = platform;
using store::field_get;

constexpr const char* kNoActive = "アクティブなメッセージはありません";

std::string pad(std::string s, std::size_t width) {
    s = width_cut(s, width);
    s.resize(width, ' ');
    return s;
}

}  // namespace

MailWriter& MessageList::writer() {
    if (!writer_) writer_ = std::make_unique<MailWriter>(*st_, mail_.hooks);
    return *writer_;
}

int MessageList::frame_colour() const {
    return mode == 1 ? st_->config.color_vl_frame_active : st_->config.color_vl_frame_all;
}

bool MessageList::pager_fast() const { return st_ && st_->config.pager_fast != 0; }

unsigned MessageList::line_count() {
    unsigned count = st_->index.count();
    return mode == 2 ? count : st_->env.active_count(count);
}

unsigned MessageList::position_record(unsigned n, bool notify) {
    unsigned count = st_->index.count();
    if (mode == 2) {
        if (n < count) return order == 1 ? n + 1 : count - n;
    } else {
        unsigned seen = 0;
        for (unsigned i = 0; i < count; ++i) {
            unsigned r = order == 1 ? i + 1 : count - i;
            if (!st_->env.active_get(r)) continue;
            if (seen++ == n) return r;
        }
    }
    if (notify) frame::notice(kRed, 60, "%s", sjc(kNoActive));
    return count ? 1 : 0;
}

unsigned MessageList::cursor_record() { return position_record(static_cast<unsigned>(top + row)); }

std::string MessageList::line_for(const store::IndexRecord& r) {
    ui::UserStation user = session::station_user(*st_);
    user.callsign = st_->config.mycall;
    ui::TemplateContext ctx = ui::template_context(st_->index, st_->services, r, user, 'A');
    return pad(ui::list_line_expand(ctx, st_->config.pmb_list_format), kListWidth);
}

std::string MessageList::line_text() { return cache_[static_cast<std::size_t>(row)]; }

void MessageList::draw() {
    ui::Toolkit& tk = st_->toolkit;
    unsigned lines = line_count();
    store::IndexRecord r;
    for (int i = 0; i < kListRows; ++i) {
        unsigned pos = static_cast<unsigned>(top + i);
        std::string text(kListWidth, ' ');
        int colour = kWhite;
        if (pos < lines) {
            unsigned rec = position_record(pos, false);
            if (st_->index.record_read(rec, r) == 0) {
                text = line_for(r);
                colour = st_->env.active_get(rec) ? st_->config.color_vl_active
                                                  : st_->config.color_vl_sleep;
            } else {
                text = cache_[static_cast<std::size_t>(i)];
            }
        }
        cache_[static_cast<std::size_t>(i)] = text;
        if (i == row && pos < lines) colour |= kReverse;
        tk.win_goto(slot_, 0, i);
        tk.win_print(slot_, colour, text);
    }
    draw_status();
    tk.win_refresh(slot_);
}

void MessageList::draw_status() {
    ui::Toolkit& tk = st_->toolkit;
    std::string free_text = ui::free_space_text(store::folder_free_bytes(st_->config));
    unsigned count = st_->index.count();
    tk.print_at(
        62, 0, frame_colour() | kReverse,
        string_printf("%5.5sB[%4u/%4u]", free_text.c_str(), st_->env.active_count(count), count));
}

void MessageList::open() {
    ui::Toolkit& tk = st_->toolkit;
    st_->link.user_station = st_->config.mycall;
    if (out_file.empty()) out_file = platform::path_map(st_->config.temp_dir) + "ZABU.OUT";
    if (st_->env.active_count(st_->index.count()) == 0) mode = 2;
    std::string bottom =
        "[\x1e\x1f" + sj("]:移動  [CR]:読む  [K]:削除  [E]:編集  [HELP]:ヘルプ  [ESC]:終了");
    slot_ = tk.win_open(1, 1, 78, 22, false, 8, kWhite, frame_colour(), bottom,
                        string_printf("ZABU Version %s R%u (%s)", frame::kVersion,
                                      static_cast<unsigned>(frame::kRevision), frame::kBuildDate));
    if (slot_ < 0) frame::fatal_error(1);
    tk.win_set_wrap(slot_, false);
    tk.win_show(slot_);
    tk.fkey_labels(ui::kLabelsList);
}

void MessageList::close() {
    if (slot_ >= 0) st_->toolkit.win_close(slot_);
    slot_ = -1;
}

int MessageList::wait_key() {
    platform::InputHub& hub = st_->hub;
    platform::Keyboard& kb = hub.keyboard();
    std::int64_t last = hub.clock().monotonic_us();
    for (;;) {
        if (st_->quit.pending()) return -1;
        if (kb.key_waiting()) return kb.key_read();
        if (kb.key_closed()) return -2;
        // A port with more lines waiting is read again before any wait; the
        // clock and the time-out still go on.
        const bool more = station_messages_poll(*st_);
        std::int64_t now = hub.clock().monotonic_us();
        if (st_->env.block().clock_switch) {
            st_->toolkit.print_at(0, 0, frame_colour() | kReverse,
                                  time_text("[%H:%M:%S]", hub.clock().unix_time()));
            st_->toolkit.flush();
            if (now - last >=
                static_cast<std::int64_t>(st_->config.commandmode_timeout) * 1000000) {
                frame::notice(kYellow, 60, "Time Over");
                return -3;
            }
        }
        if (!more) hub.wait_until(now + 1'000'000);
    }
}

session::LoopResult MessageList::list_run(session::Station& st) {
    st_ = &st;
    open();
    result = session::LoopResult::kNext;
    for (;;) {
        if (st.index.count() == 0) {
            information_write();
            top = row = 0;
        }
        if (st.ports.echo()) {
            frame::notice(kYellow, 60, "Warning: line_monitor is ON");
            st.ports.set_echo(false);
        }
        draw();
        int k = wait_key();
        if (k == -1) {
            result = session::LoopResult::kQuit;
            break;
        }
        if (k == -2 || k == -3) {
            result = session::LoopResult::kNext;
            break;
        }
        if (!key(k)) break;
    }
    close();
    return result;
}

void MessageList::information_write() {
    std::string path = platform::path_map(st_->config.temp_dir) + "ZABU.$$$";
    if (st_->env.status_report(path, "w", session::status_extras(*st_)) != 0) return;
    store::store_file_as_message(st_->index, path, "ZABU Information", st_->config.mycall,
                                 st_->services);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void MessageList::move(int lines) {
    int total = static_cast<int>(line_count());
    if (total == 0) {
        top = row = 0;
        return;
    }
    int pos = std::clamp(top + row + lines, 0, total - 1);
    if (pos < top) top = pos;
    if (pos >= top + kListRows) top = pos - kListRows + 1;
    row = pos - top;
}

bool MessageList::step(int direction) {
    int before = top + row;
    move(direction);
    if (top + row == before) return false;
    draw();
    return true;
}

void MessageList::output_menu() {
    std::vector<ui::KeyMenuItem> items = {{'V', kYellow, sj("ページャ"), kWhite, kOutPager},
                                          {'F', kYellow, sj("ファイル"), kWhite, kOutFile},
                                          {'P', kYellow, sj("プリンタ"), kWhite, kOutPrinter},
                                          {'A', kYellow, sj("補助出力"), kWhite, kOutAux}};
    int v = ui::key_menu(st_->toolkit, 30, 8, 16, 4, sj("出 力 先"), "", kCyan, items);
    if (v < 0) return;
    if (v == kOutFile) {
        std::string name = out_file;
        if (!ui::prompt_input(st_->toolkit, 40, 12, name, 63, sj("出力ファイル名"), kCyan,
                              kWhite) ||
            name.empty())
            return;
        out_file = name;
    }
    out_kind = v;
}

void MessageList::auto_move_menu() {
    std::vector<ui::KeyMenuItem> items = {{'A', kYellow, sj("自動設定"), kWhite, 16},
                                          {'U', kYellow, sj("上に移動"), kWhite, 1},
                                          {'D', kYellow, sj("下に移動"), kWhite, 2},
                                          {'N', kYellow, sj("移動なし"), kWhite, 0}};
    int v = ui::key_menu(st_->toolkit, 30, 8, 16, 4, sj("移動方向"), "", kCyan, items);
    if (v < 0) return;
    if (v == 16)
        auto_move |= 16;
    else
        auto_move = v;
}

void MessageList::key_help() {
    static const char* const kHelp[][2] = {{"[ESC][f1]", "待機モードへ"},
                                           {"[f2]", "プログラム終了"},
                                           {"[\x1e\x1f]", "移動"},
                                           {"[ROLL]", "22行移動"},
                                           {"[CR]", "メッセージを読む"},
                                           {"[E]", "編集"},
                                           {"[R]", "リプライ"},
                                           {"[F]", "フォローアップ"},
                                           {"[T]", "フィールド編集"},
                                           {"[S]", "スペシャル"},
                                           {"[H]", "ホールド"},
                                           {"[U]", "転送制限解除"},
                                           {"[K]", "削除マーク"},
                                           {"[D]", "メッセージ消去"},
                                           {"[A]", "アクティブ切替"},
                                           {"[@][f3]", "ファイルサーバ"},
                                           {"[I]", "メッセージ情報"},
                                           {"[C]", "ファイルコピー"},
                                           {"[M]", "移動方向"},
                                           {"[O]", "出力先"},
                                           {"[TAB]", "表示モード切替"},
                                           {"[INS]", "表示順切替"},
                                           {"[0]", "内蔵ページャーモード"},
                                           {"[^]", "時計"},
                                           {"[1][2][7][8]", "検索"},
                                           {"[f4]", "未選択メッセージ選択"},
                                           {"[f5]", "フィールド検索"},
                                           {"[f6][f7]", "手紙・投稿"},
                                           {"[f8]", "ターミナル"},
                                           {"[f9]", "拡張メニュー"},
                                           {"[f10]", "フラグ初期化"}};
    std::vector<ui::KeyHelpEntry> entries;
    for (const auto& h : kHelp) {
        std::string key = h[0];
        entries.push_back({kYellow, key, kWhite, sj(h[1])});
    }
    ui::key_help(st_->toolkit, entries);
}

void MessageList::terminal_menu() { standby::terminal_menu(*st_); }

void MessageList::log_delete() {
    st_->log.close();
    std::error_code ec;
    std::filesystem::remove(st_->log.path(), ec);
    frame::notice(kCyan, 100, sjc("ログファイル(%s)を削除しました"), st_->log.path().c_str());
}

// The notice callers of the mailbox read.
void MessageList::information_edit() {
    store::EnvBlock& e = st_->env.block();
    std::string text = field_get(e.information);
    if (!ui::prompt_input(st_->toolkit, 40, 12, text, 80,
                          sj("Personal Mail Box アクセス局へのお知らせ"), kCyan, kWhite))
        return;
    store::field_set(e.information, text);
    e.information_time = static_cast<std::uint32_t>(st_->platform.clock.unix_time());
    st_->env.env_write();
}

// The last message number read from the home BBS, as the next access starts from.
void MessageList::homebbs_number_edit() {
    store::EnvBlock& e = st_->env.block();
    std::string text = std::to_string(e.homebbs_last_number);
    if (!ui::prompt_input(st_->toolkit, 40, 12, text, 10, sj("最終番号"), kCyan, kWhite)) return;
    e.homebbs_last_number = static_cast<std::uint32_t>(parse_decimal(text));
    st_->env.env_write();
}

// A pattern tried on a text, as the rules would match it.
void MessageList::pattern_try() {
    std::string pat, text;
    if (!ui::prompt_input(st_->toolkit, 40, 10, pat, 60, "Pattern", kCyan, kWhite) ||
        !ui::prompt_input(st_->toolkit, 40, 12, text, 60, "Text", kCyan, kWhite))
        return;
    frame::notice(kCyan, 100, "%s", frame::pattern_match(pat, text) ? "TRUE" : "FALSE");
}

// Every held message that is not killed is held no more.
void MessageList::holds_release() {
    int released = 0;
    store::IndexRecord r;
    for (unsigned n = 1; n <= st_->index.count(); ++n) {
        if (st_->index.record_read(n, r) != 0) continue;
        if ((r.status & store::kStatusKilled) || !(r.status & store::kStatusHeld)) continue;
        r.status &= static_cast<std::uint8_t>(~store::kStatusHeld);
        st_->index.record_write(n, r);
        ++released;
    }
    frame::notice(kCyan, 100, sjc("%d個のホールドを解除しました"), released);
}

void MessageList::about_show() {
    std::vector<std::string> lines = {
        sj("ＺＡＢＵ for PC-9801"), "Packet Radio Communication Tool",
        string_printf("Version %s", frame::kVersion),
        string_printf("Revision %u (%s)", static_cast<unsigned>(frame::kRevision),
                      frame::kBuildDate)};
    st_->toolkit.box_show("About ZABU", lines, 300);
}

void MessageList::system_information_show() {
    std::string path = platform::path_map(st_->config.temp_dir) + "ZABU.$$$";
    if (st_->env.status_report(path, "w", session::status_extras(*st_)) != 0) return;
    ui::TextView v;
    v.path = path;
    v.title = "ZABU System Information";
    ui::view_text_file(st_->toolkit, st_->platform.files, v);
}

void MessageList::extended_menu() {
    ui::Toolkit& tk = st_->toolkit;
    auto with = [this](void (*tool)(session::Station&)) { return [this, tool] { tool(*st_); }; };
    auto pager_file = [this](const char* name) {
        return [this, name] {
            std::string path = platform::path_map(st_->config.system_dir) + name;
            run_external(*st_, st_->config.pager_path, path);
        };
    };
    std::vector<ui::FunctionMenuItem> items = {
        {'E', kYellow, sj("メッセージファイル整理"), kWhite,
         [this] {
             reorganise_run(*st_);
             top = row = 0;
         },
         true},
        {'L', kYellow, sj("ログファイル閲覧"), kWhite,
         [this] { run_external(*st_, st_->config.pager_path, st_->log.path()); }, true},
        {'D', kYellow, sj("ログファイル削除"), kWhite, [this] { log_delete(); }, true},
        {'O', kYellow, sj("ダウンロード予定メッセージ一覧"), kWhite, pager_file("ZABU.OML"), true},
        {'B', kYellow, sj("未選択メッセージ一覧"), kWhite, pager_file("ZABU.BML"), true},
        {'I', kYellow, sj("Information変更"), kWhite, [this] { information_edit(); }, true},
        {'M', kYellow, sj("ファイル編集"), kWhite, [this] { station_file_edit(*st_, writer()); },
         true},
        {'F', kYellow, sj("お友達データベース起動"), kWhite,
         [this] { mail_.friends.friend_edit(); }, true},
        {'N', kYellow, sj("H-BBS最終番号変更"), kWhite, [this] { homebbs_number_edit(); }, true},
        {'R', kYellow, sj("正規表現確認"), kWhite, [this] { pattern_try(); }, true},
        {'J', kYellow, sj("HOLD一斉解除"), kWhite, [this] { holds_release(); }, true},
        {'V', kYellow, sj("ＺＡＢＵについて"), kWhite, [this] { about_show(); }, true},
        {'%', kYellow, "System Information", kWhite, [this] { system_information_show(); }, true},
        {'2', kYellow, sj("RS232C入出力記録"), kWhite, with(line_log_switch), true},
        {'X', kYellow, sj("外部アクセスユーザ編集"), kWhite,
         [this] { mailbox::user_edit(*st_, mail_.users); }, true},
        {'P', kYellow, "using _heapfree()", kWhite, with(memory_menu), true},
        {'C', kYellow, sj("チャイルドプロセス"), kWhite,
         [this] { ui::child_process_menu(st_->toolkit, st_->platform.processes); }, true},
        {'A', kYellow, sj("ファイル解析入力"), kWhite,
         [this] {
             mail_.files.analyse_capture();
             top = row = 0;
         },
         true},
        {'U', kYellow, sj("緊急メッセージ解除"), kWhite, with(standby::urgent_clear), true},
        {'G', kYellow, "Mail/Bulletin Import", kWhite,
         [this] {
             mail_.files.interactive_import();
             top = row = 0;
         },
         true},
        {'$', kYellow, sj("設定ファイル出力"), kWhite,
         [this] { config::settings_dump(st_->platform.files, st_->config); }, true},
        {'Y', kYellow, sj("セキュリティーファイル作成"), kWhite,
         with(mailbox::security_file_create), true},
        {'!', kYellow, sj("VC2動作試験"), kWhite, with(standby::speech_test), true},
        {' ', kYellow, sj("BeepSound試験"), kWhite, with(standby::beep_sound_test), true},
        {' ', kYellow, sj("ChatRequestSound試験"), kWhite, with(standby::chat_request_sound_test),
         true},
    };
    tk.fkey_labels(ui::kLabelsNone);
    ui::function_menu(tk, 20, 1, 40, 21, sj("拡張メニュー"), "", kCyan, items);
    tk.fkey_labels(ui::kLabelsList);
}

// The function keys f3 to f10 (f1 and f2 leave the list).
const MessageList::FunctionRow MessageList::kFunctionKeys[] = {
    {3,
     [](MessageList& l) {
         PostHooks& hooks = l.mail_.hooks;
         // Messages the rules import on the way are not run again.
         const unsigned count = l.st_->index.count();
         for (unsigned n = 1; n <= count; ++n)
             if (l.st_->env.active_get(n)) hooks.file_server(n);
     }},
    {4, [](MessageList& l) { l.tools_.hold_list_review(*l.st_); }},
    {5,
     [](MessageList& l) {
         int active = l.tools_.field_search(*l.st_);
         if (active == 0) {
             l.mode = 2;
             frame::notice(kYellow, 100, "%s", sjc("該当するメッセージはありません"));
         }
         if (active >= 0) l.reopen();
     }},
    {6, [](MessageList& l) { l.writer().write_personal_mail(); }},
    {7, [](MessageList& l) { l.writer().write_bulletin(); }},
    {8, [](MessageList& l) { l.terminal_menu(); }},
    {9, [](MessageList& l) { l.extended_menu(); }},
    {10,
     [](MessageList& l) {
         ui::Toolkit& tk = l.st_->toolkit;
         int w = tk.message_window_open(40, 12, sj("フラグ初期化中"), "", "", kCyan, kWhite);
         for (unsigned n = 1; n <= l.st_->index.count(); ++n) l.st_->env.active_set(n, true);
         l.st_->env.env_write();
         if (w >= 0) tk.message_window_close(w);
         if (l.mode == 1) l.top = l.row = 0;
     }},
};

// The letter keys (upper case) and Return. An action that returns true is
// followed by the list: the cursor kept on its message, the list redrawn.
const MessageList::LetterRow MessageList::kLetterKeys[] = {
    {'\r',
     [](MessageList& l) {
         if (unsigned rec = l.cursor_record()) l.output_message(rec);
         return true;
     }},
    {'E',
     [](MessageList& l) {
         l.edit_message();
         return true;
     }},
    {'R',
     [](MessageList& l) {
         l.reply(0);
         return true;
     }},
    {'F',
     [](MessageList& l) {
         l.reply(1);
         return true;
     }},
    {'T',
     [](MessageList& l) {
         if (unsigned rec = l.cursor_record()) l.tools_.record_edit(*l.st_, rec);
         return false;
     }},
    {'S', [](MessageList& l) { return l.flag_toggle(store::kStatusSaved), true; }},
    {'H', [](MessageList& l) { return l.flag_toggle(store::kStatusHeld), true; }},
    {'U', [](MessageList& l) { return l.flag_toggle(store::kStatusUnread), true; }},
    {'K', [](MessageList& l) { return l.flag_toggle(store::kStatusKilled), true; }},
    {'D', [](MessageList& l) { return l.flag_delete(), true; }},
    {'A', [](MessageList& l) { return l.active_toggle(); }},
    {'@',
     [](MessageList& l) {
         if (unsigned rec = l.cursor_record()) l.mail_.hooks.file_server(rec);
         return false;
     }},
    {'I',
     [](MessageList& l) {
         store::IndexRecord r;
         if (unsigned rec = l.cursor_record(); rec && l.st_->index.record_read(rec, r) == 0)
             l.message_info(r);
         return false;
     }},
    {'C', [](MessageList& l) { return l.body_copy(); }},
    {'M', [](MessageList& l) { return l.auto_move_menu(), false; }},
    {'O', [](MessageList& l) { return l.output_menu(), false; }},
    {'0',
     [](MessageList& l) {
         config::Config& cfg = l.st_->config;
         cfg.pager_fast = cfg.pager_fast ? 0 : 1;
         frame::notice(kCyan, 60, sjc("内蔵ページャー%sモード"),
                       cfg.pager_fast ? sjc("高速") : sjc("通常"));
         return false;
     }},
    {'^',
     [](MessageList& l) {
         l.st_->env.block().clock_switch = l.st_->env.block().clock_switch ? 0 : 1;
         l.st_->env.env_write();
         l.st_->toolkit.win_close(l.slot_);
         l.open();
         return false;
     }},
    {'1', [](MessageList& l) { return l.list_search('1'), false; }},
    {'2', [](MessageList& l) { return l.list_search('2'), false; }},
    {'7', [](MessageList& l) { return l.list_search('7'), false; }},
    {'8', [](MessageList& l) { return l.list_search('8'), false; }},
};

// The list again from its top, in the mode now set.
void MessageList::reopen() {
    top = row = 0;
    st_->toolkit.win_close(slot_);
    open();
}

// A: the cursor's message in or out of the active ones (not in the mode that
// lists only those).
bool MessageList::active_toggle() {
    if (mode == 1) {
        frame::notice(kRed, 60, "%s", sjc("この表示モードでは利用できません"));
        return false;
    }
    if (unsigned rec = cursor_record()) {
        st_->env.active_set(rec, !st_->env.active_get(rec));
        st_->env.env_write();
    }
    return true;
}

// C: the cursor's message body copied to a file the operator names.
bool MessageList::body_copy() {
    store::IndexRecord r;
    unsigned rec = cursor_record();
    if (rec == 0 || st_->index.record_read(rec, r) != 0) return false;
    std::string dest;
    if (ui::prompt_input(st_->toolkit, 40, 12, dest, 63, sj("コピー先ファイル名"), kCyan, kWhite) &&
        !dest.empty())
        copy_to(r, st_->index.body_path(r.message_number), dest);
    return true;
}

// 1 and 2 search on down the list, 7 and 8 up; 1 and 7 from the next line.
void MessageList::list_search(int ch) {
    tools_.list_search(*st_, *this, ch <= '2' ? 1 : -1, ch == '1' || ch == '7');
}

// Keys that leave the list: true when the key was one (result then set);
// open_on tells whether the list stays.
bool MessageList::leave_key(int key, int scan, bool& open_on) {
    // Without a TNC there is no standby: it would hand the list straight
    // back, and ESC and f1 would seem dead. ESC ends the program, as the
    // list's hint says; f1 says why it stays.
    const bool no_standby = st_->options.non_tnc;
    open_on = false;
    if (scan == k::kScanF1 && no_standby) {
        frame::notice(kRed, 100, "%s", sjc("非ＴＮＣモードでは待機モードに入れません([f2]:終了)"));
        open_on = true;
        return true;
    }
    if ((key == k::kKeyEsc || scan == k::kScanF1) && !no_standby) {
        result = session::LoopResult::kNext;
        return true;
    }
    if (key == k::kKeyEsc || scan == k::kScanF1 + 1) {
        st_->quit.request(session::QuitCause::kOperator);
        result = session::LoopResult::kQuit;
        return true;
    }
    return false;
}

// The cursor, paging, mode, order and help keys; false for any other key.
bool MessageList::cursor_key(int scan) {
    if (scan == k::kScanUp || scan == k::kScanDown) {
        int dir = scan == k::kScanUp ? -1 : 1;
        if (auto_move & 16) auto_move = (auto_move & ~3) | (dir < 0 ? 1 : 2);
        move(dir);
    } else if (scan == k::kScanRollUp) {
        move(kListRows);
    } else if (scan == k::kScanRollDown) {
        move(-kListRows);
    } else if (scan == k::kScanTab) {
        if (mode == 2 && st_->env.active_count(st_->index.count()) == 0) {
            frame::notice(kRed, 60, "%s", sjc(kNoActive));
        } else {
            mode = mode == 1 ? 2 : 1;
            reopen();
        }
    } else if (scan == k::kScanIns) {
        order = order ? 0 : 1;
        top = row = 0;
    } else if (scan == k::kScanHelp) {
        key_help();
    } else {
        return false;
    }
    return true;
}

bool MessageList::key(int key) {
    ui::Toolkit& tk = st_->toolkit;
    int scan = k::key_scan(key);
    int ch = k::key_char(key);
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    added_ = false;
    if (bool open_on; leave_key(key, scan, open_on)) return open_on;
    if (cursor_key(scan)) return true;
    if (scan >= k::kScanF1 && scan <= k::kScanF10) {
        tk.fkey_labels(ui::kLabelsNone);
        for (const FunctionRow& f : kFunctionKeys)
            if (f.number == scan - k::kScanF1 + 1) f.act(*this);
        tk.fkey_labels(ui::kLabelsList);
        return true;
    }
    const LetterRow* letter = nullptr;
    for (const LetterRow& l : kLetterKeys)
        if (l.ch == ch) letter = &l;
    if (!letter || !letter->act(*this)) return true;
    if (added_) {
        // The new message lands above in newest-first order: keep the cursor
        // on the message it was on.
        if (row < kListRows - 1 && static_cast<unsigned>(top + row + 1) < line_count()) ++row;
    }
    after_action();
    return true;
}

}  // namespace zabu::screens
