// The operator's review of the hold list: marked lines go to the download
// list, the priority list, back to the hold list or away.
#include <cstdint>
#include <limits>

#include "common/colors.h"
#include "common/pattern.h"
#include "common/sjis.h"
#include "common/text.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "homebbs/message_list.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/keys.h"
#include "session/station.h"
#include "ui/screens/reading.h"
#include "ui/screens/station_poll.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {

namespace {

namespace k = platform;

constexpr std::size_t kReviewMax = 1000;
constexpr int kRows = 22;

enum Mark : std::uint16_t { kNone = 0, kSelect = 1, kPriority = 2, kHold = 4 };

const std::vector<ui::KeyHelpEntry>& review_help() {
    static const std::vector<ui::KeyHelpEntry> help = {
        {169, "[\x1E\x1F] ", 233, sj("スクロール")},
        {161, "[CR] ", 225, sj("選択（ダウンロード）")},
        {161, "[SPC]", 225, sj("選択解除")},
        {169, " [P] ", 233, sj("最優先（ダウンロード）")},
        {169, " [S] ", 233, sj("検索")},
        {161, "[ESC]", 225, sj("終了")},
        {161, " [R] ", 225, sj("保留（次回XFへ持ち越し）")},
        {65, " [A] ", 65, sj("中止")},
    };
    return help;
}

class Review {
  public:
    Review(session::Station& st, std::vector<std::string> lines)
        : st_(st), tk_(st.toolkit), lines_(std::move(lines)), marks_(lines_.size(), kNone) {}

    // false: the marks are not to be written as they stand (abort).
    void run() {
        slot_ =
            tk_.win_open(0, 1, 79, 22, false, 8, kWhite, st_.config.color_xf_frame | kReverse, "",
                         sj("\x1E\x1F:スクロール [CR]:選択 [R]:保留 [P]:最優先 [SP]:解除 "
                            "[ESC]:終了 [A]:中止"));
        if (slot_ < 0) frame::fatal_error(1);
        tk_.win_set_wrap(slot_, false);
        draw_all();
        tk_.win_show(slot_);
        for (;;) {
            tk_.key_flush();
            int key = key_wait_polling(st_);
            tk_.key_flush();
            if (st_.quit.pending()) key = k::key_f(2);  // an outside end keeps the list held
            int scan = k::key_scan(key), ch = k::key_char(key);
            if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
            bool command = scan != k::kScanText && ch != 0;
            if (scan == k::kScanUp) {
                up();
            } else if (scan == k::kScanDown) {
                down();
            } else if (scan == k::kScanCr || key == k::key_f(6)) {
                mark(kSelect);
                down();
            } else if ((command && ch == 'P') || key == k::key_f(7)) {
                mark(kPriority);
            } else if ((command && ch == 'R') || key == k::key_f(8)) {
                mark(kHold);
            } else if (scan == k::kScanSpace || key == k::key_f(10)) {
                mark(kNone);
            } else if ((command && ch == 'S') || key == k::key_f(9)) {
                search();
            } else if (scan == k::kScanHelp) {
                ui::key_help(tk_, review_help());
            } else if (key == k::kKeyEsc || key == k::key_f(1)) {
                break;
            } else if ((command && ch == 'A') || key == k::key_f(2)) {
                std::fill(marks_.begin(), marks_.end(), kHold);
                break;
            }
            tk_.print_at(74, 0, 165, string_printf("[%04u]", static_cast<unsigned>(cursor())));
        }
        tk_.win_hide(slot_);
        tk_.win_close(slot_);
    }

    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<std::uint16_t>& marks() const { return marks_; }

  private:
    std::size_t cursor() const { return top_ + static_cast<std::size_t>(row_); }

    int colour_of(std::size_t i) const {
        const config::Config& cfg = st_.config;
        std::uint16_t m = marks_[i];
        if (m & kSelect) return cfg.color_xf_select;
        if (m & kPriority) return cfg.color_xf_priority;
        if (m & kHold) return cfg.color_xf_reservation;
        return cfg.color_xf_normal;
    }
    void draw_row(int row) {
        std::size_t i = top_ + static_cast<std::size_t>(row);
        tk_.win_goto(slot_, 0, row);
        if (i >= lines_.size()) {
            tk_.win_print(slot_, kWhite, std::string(80, ' '));
            return;
        }
        std::string text = width_cut(lines_[i], 79);
        text.resize(79, ' ');
        tk_.win_print(slot_, colour_of(i) | (row == row_ ? kReverse : 0), text);
    }
    void draw_all() {
        for (int r = 0; r < kRows; ++r) draw_row(r);
        tk_.win_refresh(slot_);
    }
    void refresh() { tk_.win_refresh(slot_); }

    void up() {
        if (cursor() == 0) {
            tk_.error_beep(6);
            return;
        }
        if (row_ == 0) {
            --top_;
            tk_.win_scroll_down(slot_);
            draw_row(0);
            draw_row(1);
        } else {
            --row_;
            draw_row(row_ + 1);
            draw_row(row_);
        }
        refresh();
    }
    void down() {
        if (cursor() + 1 >= lines_.size()) {
            tk_.error_beep(6);
            return;
        }
        if (row_ == kRows - 1) {
            ++top_;
            tk_.win_scroll_up(slot_);
            draw_row(kRows - 2);
            draw_row(kRows - 1);
        } else {
            ++row_;
            draw_row(row_ - 1);
            draw_row(row_);
        }
        refresh();
    }
    void mark(Mark m) {
        marks_[cursor()] = m;
        draw_row(row_);
        refresh();
    }

    void search() {
        std::string pattern;
        ui::prompt_input(tk_, 40, 13, pattern, 60, sj("検索文字列（正規表現）"), 193, 229);
        if (pattern.empty()) return;
        std::string reason;
        if (pattern_match_raw(pattern, "", &reason) == PatternResult::kBadPattern) {
            frame::pattern_match(pattern, "");  // its notice, once
            return;
        }
        const std::size_t n = lines_.size();
        auto counter = [n](std::size_t i) {
            return string_printf(sjc("検索中[%03u/%03u]"), static_cast<unsigned>(i),
                                 static_cast<unsigned>(n));
        };
        int w = tk_.message_window_open(40, 13, counter(n), "", "", 161, 229);
        for (std::size_t i = 0; i < n; ++i) {
            if (w >= 0) {
                tk_.win_goto(w, 0, 0);
                tk_.win_print(w, 0, counter(i));
                tk_.win_refresh(w);
            }
            if (pattern_match_raw(pattern, lines_[i]) == PatternResult::kMatch) marks_[i] = kSelect;
        }
        tk_.message_window_close(w);
        draw_all();
    }

    session::Station& st_;
    ui::Toolkit& tk_;
    std::vector<std::string> lines_;
    std::vector<std::uint16_t> marks_;
    int slot_ = -1;
    std::size_t top_ = 0;
    int row_ = 0;
};

// Appends the lines to path; false (after the notice) when that failed.
bool append_or_report(platform::FileSystem& files, const std::string& path,
                      const std::vector<std::string>& lines) {
    if (lines.empty() || homebbs::list_append(files, path, lines)) return true;
    frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), path.c_str());
    return false;
}

}  // namespace

int hold_list_review(session::Station& st) {
    ui::Toolkit& tk = st.toolkit;
    const config::Config& cfg = st.config;
    const homebbs::ListPaths paths(cfg, st.platform.files);
    const int labels_before = tk.fkey_set();
    tk.fkey_labels(ui::kLabelsSelect);

    if (!platform::file_exists(paths.files, paths.bml))
        frame::notice(kRed, 100, sjc(" ファイル(%s)が見つかりません "), paths.bml.c_str());
    // Every line is read: those past the 1000th are not reviewed but stay in
    // the hold list.
    std::vector<std::string> all =
        homebbs::list_load(paths.files, paths.bml, std::numeric_limits<std::size_t>::max());
    if (all.size() >= kReviewMax) frame::notice(kRed, 100, "%s", sjc("メッセージ数が多すぎます"));
    if (all.empty()) {
        frame::notice(kGreen, 100, "%s", sjc("処理するメッセージ・リストはありません"));
        tk.fkey_labels(labels_before);
        return 0;
    }
    const std::size_t reviewed = std::min(all.size(), kReviewMax);
    Review review(st,
                  std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(reviewed)));
    review.run();

    int busy = tk.message_window_open(40, 13, sj("処理中につきしばらくお待ちください"), "", "",
                                      kGreen, 229);
    const auto& lines = review.lines();
    const auto& marks = review.marks();
    std::vector<std::string> select, priority, dismissed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (marks[i] & kSelect)
            select.push_back(lines[i]);
        else if (marks[i] & kHold)
            continue;
        else if (marks[i] & kPriority)
            priority.push_back(lines[i]);
        else
            dismissed.push_back(lines[i]);
    }
    // The lists are appended before the hold list is replaced, so a failure
    // leaves a line in two lists at worst, never in none; a line whose list
    // could not be written stays held.
    const std::string nml = platform::path_map(cfg.folder_dir) + "ZABU.NML";
    const bool select_ok = append_or_report(paths.files, paths.oml, select);
    const bool priority_ok = append_or_report(paths.files, paths.pml, priority);
    const bool dismissed_ok = !cfg.rec_nml || append_or_report(paths.files, nml, dismissed);
    std::vector<std::string> held;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::uint16_t m = marks[i];
        bool keep = (m & kSelect)     ? !select_ok
                    : (m & kHold)     ? true
                    : (m & kPriority) ? !priority_ok
                                      : !dismissed_ok;
        if (keep) held.push_back(lines[i]);
    }
    held.insert(held.end(), all.begin() + static_cast<long>(reviewed), all.end());
    if (!homebbs::list_replace(paths.files, paths.bml, held))
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), paths.bml.c_str());
    tk.message_window_close(busy);
    tk.fkey_labels(labels_before);
    return 0;
}

}  // namespace zabu::screens
