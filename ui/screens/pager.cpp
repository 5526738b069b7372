// The built-in pager and the reference browser.
#include "ui/screens/pager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "frame/report.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "session/station.h"
#include "store/body_text.h"
#include "store/text_field.h"
#include "ui/screens/reading.h"
#include "ui/template/template.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {

namespace k = platform;

bool DisplayLines::store(std::string line, bool last) {
    line.resize(kPagerCols, ' ');
    lines_.push_back(std::move(line));
    if (last) {
        final_blank_ = true;
        finished_ = true;
        return false;
    }
    if (lines_.size() >= kPagerLineMax) {
        finished_ = true;
        overflow_ = in_.peek() != std::char_traits<char>::eof();
        return false;
    }
    return true;
}

bool DisplayLines::load_one() {
    if (finished_) return false;
    if (pending_blank_) return store({}, true);
    std::string line;
    std::size_t col = 0;
    for (;;) {
        int c = in_.get();
        if (c == std::char_traits<char>::eof()) {
            // The read that meets the end still stores its line; a last text
            // line without a line end gets the blank line after it.
            if (col == 0) return store(std::move(line), true);
            pending_blank_ = true;
            break;
        }
        auto b = static_cast<unsigned char>(c);
        if (b == '\r') continue;
        if (b == '\n') break;
        if (b == '\t') {
            std::size_t stop = std::min<std::size_t>((col / 8 + 1) * 8, kPagerCols);
            line.append(stop - col, ' ');
            col = stop;
        } else if (sjis_lead(b)) {
            if (col + 1 >= kPagerCols) {
                in_.unget();
                break;
            }
            line.push_back(static_cast<char>(b));
            int t = in_.get();
            if (t != std::char_traits<char>::eof()) line.push_back(static_cast<char>(t));
            col += 2;
        } else {
            line.push_back(static_cast<char>(b));
            ++col;
        }
        if (col >= kPagerCols) {
            // A text line of exactly 80 columns ends here, not with an
            // empty display line after it.
            while (in_.peek() == '\r') in_.get();
            if (in_.peek() == '\n') in_.get();
            break;
        }
    }
    return store(std::move(line), false);
}

void DisplayLines::load_screenful() {
    int plain = 0;
    while (plain < kPagerRows && load_one())
        plain = lines_.back().starts_with("R:") ? 0 : plain + 1;
}

std::size_t DisplayLines::scroll_limit() const {
    // While lines still come (or after a cut at 1000) there is no final
    // blank line to keep out of view.
    return final_blank_ ? lines_.size() : lines_.size() + 1;
}

std::size_t first_shown_line(const DisplayLines& d) {
    const auto& lines = d.lines();
    std::size_t n = d.scroll_limit();
    if (n < 24) return 0;
    std::size_t i = 0;
    while (i + kPagerRows < n - 1 && (lines[i].starts_with("R:") || lines[i].starts_with("Path:")))
        ++i;
    return i;
}

// --- references -------------------------------------------------------------

namespace {

bool field_char(unsigned char c, const std::string& allow) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && allow.find(static_cast<char>(c)) != std::string::npos);
}

bool starts_reference_block(std::string_view line) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos) return false;
    std::string_view rest = line.substr(at);
    std::string_view word = rest.substr(0, rest.find_first_of(" \t"));
    return ascii_iequal(word, "Reference:") || ascii_iequal(word, "References:");
}

bool angle_pair(std::string_view line) {
    std::size_t lt = line.find('<');
    return lt != std::string_view::npos && line.find('>', lt + 1) != std::string_view::npos;
}

Reference reference_of(std::string_view line, const std::string& allow) {
    std::string_view text;
    std::size_t lt = line.find('<');
    std::size_t gt = lt == std::string_view::npos ? lt : line.find('>', lt + 1);
    if (gt != std::string_view::npos) {
        text = line.substr(lt + 1, gt - lt - 1);
    } else {
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            text = line.substr(colon + 1);
            text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
            text = text.substr(0, text.find_first_of("<> ("));
        }
    }
    Reference ref;
    for (const std::string& word : split_words(text, "<,> \t")) {
        std::size_t at = word.find('@');
        if (word.starts_with("BID:")) {
            ref.bid = word.substr(4);
        } else if (at != std::string::npos) {
            ref.origin_number = static_cast<unsigned>(parse_decimal(word.substr(0, at)) & 0xFFFF);
            ref.from_bbs.clear();
            for (std::size_t i = at + 1; i < word.size() && ref.from_bbs.size() < 6; ++i) {
                if (!field_char(static_cast<unsigned char>(word[i]), allow)) break;
                ref.from_bbs.push_back(word[i]);
            }
        } else if (ref.bid.empty()) {
            ref.bid = word;
        }
    }
    return ref;
}

int g_depth = 0;

struct DepthScope {
    DepthScope() { ++g_depth; }
    ~DepthScope() { --g_depth; }
};

}  // namespace

std::vector<Reference> references_scan(std::istream& in, const std::string& allow_chars) {
    std::vector<Reference> refs;
    std::string line;
    bool in_block = false;
    while (std::getline(in, line)) {
        line = strip_crlf(line);
        if (starts_reference_block(line))
            in_block = true;
        else if (!(in_block && angle_pair(line)))
            in_block = false;
        if (in_block) refs.push_back(reference_of(line, allow_chars));
    }
    return refs;
}

std::vector<unsigned> references_find(store::Index& index, const std::vector<Reference>& refs) {
    constexpr std::size_t kMaxFound = 20;
    std::vector<unsigned> first(refs.size(), 0);
    store::IndexRecord r;
    for (unsigned n = 1; n <= index.count(); ++n) {
        if (index.record_read(n, r) != 0) continue;
        std::string bbs = store::field_get(r.from_bbs), bid = store::field_get(r.bid);
        bool open = false;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            if (first[i]) continue;
            open = true;
            const Reference& ref = refs[i];
            bool pair = !ref.from_bbs.empty() && r.origin_number == ref.origin_number &&
                        ascii_iequal(bbs, ref.from_bbs);
            if (pair || (!ref.bid.empty() && bid == ref.bid)) first[i] = n;
        }
        if (!open) break;
    }
    std::vector<unsigned> found;
    for (unsigned n : first) {
        if (n && std::find(found.begin(), found.end(), n) == found.end()) found.push_back(n);
        if (found.size() >= kMaxFound) break;
    }
    return found;
}

int reference_depth() { return g_depth; }

int free_window_slots(const ui::Toolkit& tk) {
    int n = 0;
    for (int s = 0; s < ui::kWindowSlots; ++s)
        if (!tk.window(s)) ++n;
    return n;
}

void browse_references(session::Station& st, ListServices& list, store::IndexRecord& current) {
    ui::Toolkit& tk = st.toolkit;
    if (free_window_slots(tk) < kBrowserSlotReserve) {
        frame::notice(kYellow, 100, sjc("これ以上参照をたどれません(参照深さ%d)"), g_depth);
        return;
    }
    DepthScope depth;
    const store::IndexRecord saved = current;
    const store::IndexRecord saved_buffer = st.index.buffer();
    std::vector<unsigned> found;
    {
        int busy = tk.message_window_open(40, 12, sj("検索中"), "", "", kCyan, kWhite);
        std::string body;
        if (platform::file_read_all(st.platform.files, st.index.body_path(current.message_number),
                                    body) == 0) {
            std::istringstream in(store::body_text_for_showing(body, current));
            found = references_find(st.index, references_scan(in, st.config.allow_field_char));
        }
        tk.message_window_close(busy);
    }
    if (found.empty()) {
        frame::notice(kYellow, 100, "%s", sjc("参照記事はディスク内にありません"));
    } else if (found.size() == 1) {
        list.output_message(found.front());
    } else {
        std::vector<std::string> items;
        store::IndexRecord r;
        for (unsigned n : found) {
            if (st.index.record_read(n, r) != 0) continue;
            items.push_back(string_printf(
                "%5u %s@%s %u@%s %-13.13s %s", static_cast<unsigned>(r.message_number),
                store::field_get(r.to).c_str(), store::field_get(r.to_bbs).c_str(),
                static_cast<unsigned>(r.origin_number), store::field_get(r.from_bbs).c_str(),
                store::field_get(r.bid).c_str(), store::field_get(r.subject).c_str()));
        }
        std::string title =
            string_printf(sjc("参照記事一覧（参照深さ%d) [ESC]:元記事に戻る"), g_depth);
        const int rows = std::min<int>(static_cast<int>(items.size()), 16);
        for (;;) {
            int chosen = ui::list_menu(tk, 2, 4, 75, rows, title, items);
            if (chosen < 0 || st.quit.pending()) break;
            list.output_message(found[static_cast<std::size_t>(chosen)]);
        }
    }
    current = saved;
    st.index.buffer() = saved_buffer;
}

// --- the pager ----------------------------------------------------------------

namespace {

const std::vector<ui::KeyHelpEntry>& pager_help() {
    static const std::vector<ui::KeyHelpEntry> help = {
        {kCyan, "[CR]", kWhite, sj("終了")},
        {kCyan, "[\x1E\x1F]", kWhite, sj("スクロール")},
        {kCyan, "[K] ", kWhite, sj("メッセージ削除")},
        {kCyan, "[S] ", kWhite, sj("スペシャルメッセージ")},
        {kCyan, "[F] ", kWhite, sj("メッセージ・フォローアップ")},
        {kCyan, "[R] ", kWhite, sj("メッセージ・リプライ")},
        {kCyan, "[I] ", kWhite, sj("インフォメーション")},
        {kCyan, "[P] ", kWhite, sj("プリント・アウト")},
        {kCyan, "[E] ", kWhite, sj("編集")},
        {kCyan, "[C] ", kWhite, sj("ファイル・コピー")},
        {kCyan, "[J] ", kWhite, sj("補助出力(@AUXOUT)")},
        {kCyan, "[^] ", kWhite, sj("その場参照（再帰呼出）")},
        {kCyan, "[-] ", kWhite, sj("Overload参照")},
    };
    return help;
}

// The action a closing key asks for, or -1 for a key that does not close.
int closing_action(int key) {
    int scan = k::key_scan(key);
    if (key == k::kKeyEsc || scan == k::kScanCr || key == k::key_f(1)) return kActionNone;
    if (scan == k::kScanKpMinus) return kActionReferences;
    // clang-format off
    struct { char ch; int fkey; int action; } const table[] = {
        {'P', 3, kActionPrint},   {'J', 8, kActionAux},     {'R', 6, kActionReply},
        {'F', 7, kActionFollow},  {'S', 4, kActionSpecial}, {'K', 2, kActionDelete},
        {'E', 5, kActionEdit},    {'C', 10, kActionCopy},
    };
    // clang-format on
    int ch = k::key_char(key);
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    // A byte of typed Japanese text is no command key.
    bool command = scan != k::kScanText && ch != 0;
    for (const auto& t : table)
        if ((command && ch == t.ch) || key == k::key_f(t.fkey)) return t.action;
    if (command && ch == '-') return kActionReferences;
    return -1;
}

class Pager {
  public:
    Pager(session::Station& st, ListServices& list, store::IndexRecord& current,
          DisplayLines& lines, bool fast)
        : st_(st), tk_(st.toolkit), list_(list), current_(current), d_(lines), fast_(fast) {}

    int run(const std::string& name) {
        if (fast_)
            d_.load_screenful();
        else
            d_.load_all();
        if (d_.overflow()) overflow_notice(name);
        open();
        top_ = first_shown_line(d_);
        draw_all();
        int action = -1;
        while (action < 0) {
            position();
            int key = next_key(name);
            action = st_.quit.pending() ? kActionNone : closing_action(key);
            if (action >= 0) break;
            int scan = k::key_scan(key), ch = k::key_char(key);
            bool command = scan != k::kScanText;
            if (scan == k::kScanDown) {
                down(name);
            } else if (scan == k::kScanUp) {
                up();
            } else if (ch == '^' && command) {
                browse_references(st_, list_, current_);
            } else if (key == k::key_f(9) || (command && (ch == 'I' || ch == 'i'))) {
                list_.message_info(current_);
            } else if ((command && (ch == 'H' || ch == 'h')) || scan == k::kScanHelp ||
                       (scan >= k::kScanVf1 && scan <= k::kScanVf1 + 2)) {
                ui::key_help(tk_, pager_help());
            }
        }
        close();
        return action;
    }

  private:
    void open() {
        ui::UserStation user = session::station_user(st_);
        ui::TemplateContext ctx{st_.config,         current_, st_.env.block(),
                                st_.platform.clock, user,     st_.services};
        ctx.record_count = st_.index.count();
        ctx.active_count = st_.env.active_count(st_.index.count());
        std::string bottom = ui::template_expand(ctx, st_.config.pager_bottom);
        slot_ =
            tk_.win_open(0, 1, 79, 22, false, 8, st_.config.color_pager_text,
                         st_.config.color_pager_frame, bottom, store::field_get(current_.subject));
        if (slot_ < 0) frame::fatal_error(1);
        tk_.win_set_wrap(slot_, false);
        labels_before_ = tk_.fkey_set();
        tk_.fkey_labels(ui::kLabelsPager);
        tk_.win_show(slot_);
    }

    void close() {
        tk_.win_hide(slot_);
        tk_.win_close(slot_);
        tk_.fkey_labels(labels_before_);
        bool own = current_.type == 'P' &&
                   ascii_iequal(store::field_get(current_.to), st_.link.user_station);
        if (current_.type == 'B' || own) current_.status |= store::kStatusRead;
        if (current_.record_number >= 1 && current_.record_number <= st_.index.count())
            st_.index.record_write(current_.record_number, current_);
    }

    void draw_line(int row, std::size_t index) {
        tk_.win_goto(slot_, 0, row);
        const auto& lines = d_.lines();
        tk_.win_print(slot_, 0, index < lines.size() ? lines[index] : std::string(kPagerCols, ' '));
    }
    void draw_all() {
        for (int r = 0; r < kPagerRows; ++r) draw_line(r, top_ + static_cast<std::size_t>(r));
        tk_.win_refresh(slot_);
    }

    void position() {
        if (fast_)
            tk_.print_at(69, 0, kCyan | kReverse,
                         string_printf("[%04u/%04d]", static_cast<unsigned>(top_),
                                       static_cast<int>(d_.lines().size())));
        else
            tk_.print_at(74, 0, kCyan | kReverse,
                         string_printf("[%04u]", static_cast<unsigned>(top_)));
    }

    // Fast mode reads on, a line at a time, until a key comes.
    int next_key(const std::string& name) {
        while (fast_ && !d_.finished() && !tk_.key_waiting()) {
            load_more(name);
            position();
            tk_.hub().wait_until(tk_.hub().clock().monotonic_us());
        }
        return tk_.key_wait();
    }

    void load_more(const std::string& name) {
        std::size_t before = d_.lines().size();
        d_.load_one();
        if (d_.overflow()) overflow_notice(name);
        // A line that has just come into the window's reach is drawn.
        for (std::size_t i = before; i < d_.lines().size(); ++i)
            if (i >= top_ && i < top_ + kPagerRows) draw_line(static_cast<int>(i - top_), i);
    }

    void down(const std::string& name) {
        while (top_ + kPagerRows >= d_.scroll_limit() - 1 && !d_.finished()) load_more(name);
        if (top_ + kPagerRows >= d_.scroll_limit() - 1) return;
        ++top_;
        tk_.win_scroll_up(slot_);
        draw_line(kPagerRows - 1, top_ + kPagerRows - 1);
        tk_.win_refresh(slot_);
    }
    void up() {
        if (top_ == 0) return;
        --top_;
        tk_.win_scroll_down(slot_);
        draw_line(0, top_);
        tk_.win_refresh(slot_);
    }

    void overflow_notice(const std::string& name) {
        if (overflow_shown_) return;
        overflow_shown_ = true;
        frame::notice(kRed, 100, sjc("最大表示行数を超えました(%s)"), name.c_str());
    }

    session::Station& st_;
    ui::Toolkit& tk_;
    ListServices& list_;
    store::IndexRecord& current_;
    DisplayLines& d_;
    bool fast_;
    int slot_ = -1;
    int labels_before_ = ui::kLabelsList;
    std::size_t top_ = 0;
    bool overflow_shown_ = false;
};

}  // namespace

int page(session::Station& st, ListServices& list, const std::string& path,
         store::IndexRecord& current) {
    std::string text;
    if (int e = platform::file_read_all(st.platform.files, path, text); e != 0) {
        // What a failed read left is not the message: nothing is shown.
        if (e == ENOENT)
            frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), path.c_str());
        else
            frame::notice(kRed, 100, sjc(" ファイル(%s)が読めません: %s "), path.c_str(),
                          std::strerror(e));
        return -1;
    }
    std::istringstream in(store::body_text_for_showing(text, current));
    DisplayLines lines(in);
    Pager pager(st, list, current, lines, list.pager_fast());
    return pager.run(path);
}

}  // namespace zabu::screens
