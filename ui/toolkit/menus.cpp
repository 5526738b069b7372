// List menu with searches, check list, key menu and function menu.
// All discard keys typed ahead before each key, so a held-down key does not
// race through a list.
#include <algorithm>

#include "common/sjis.h"
#include "common/text.h"
#include "platform/keys.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::ui {

namespace k = platform;

namespace {

// Cursor and first shown item of a scrolling list.
struct ListView {
    int count, rows, top = 0, cursor = 0;
    ListView(int n, int r) : count(n), rows(std::max(r, 1)) {}
    void go(int index) {
        cursor = std::clamp(index, 0, std::max(count - 1, 0));
        if (cursor < top) top = cursor;
        if (cursor >= top + rows) top = cursor - rows + 1;
    }
};

// "%-*.*s" of the width, never splitting a double-byte character.
std::string cell_text(std::string_view text, int width) {
    std::string s = width_cut(text, static_cast<std::size_t>(width));
    s.resize(static_cast<std::size_t>(width), ' ');
    return s;
}

// Whether text contains needle, comparing at character starts only.
bool sjis_contains(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    for (std::size_t i = 0; i + needle.size() <= text.size(); i += sjis_char_len(text, i))
        if (text.compare(i, needle.size(), needle) == 0) return true;
    return false;
}

const std::vector<KeyHelpEntry>& list_help() {
    static const std::vector<KeyHelpEntry> kHelp = {
        {161, "[\x1E\x1F]", 225, sj("カーソル移動")},
        {161, "[CR] ", 225, sj("選択")},
        {161, "[ESC]", 225, sj("中止")},
        {169, "[7]/[8]", 233, sj("上方検索／再検索（テンキー）")},
        {169, "[1]/[2]", 233, sj("下方検索／再検索（テンキー）")},
    };
    return kHelp;
}

const std::vector<KeyHelpEntry>& check_help() {
    static const std::vector<KeyHelpEntry> kHelp = {
        {161, "[\x1E\x1F]", 225, sj("カーソル移動")},
        {161, "[SPC]", 225, sj("選択／解除")},
        {161, "[CR] ", 225, sj("選択して終了")},
        {161, "[ESC]", 225, sj("中止")},
    };
    return kHelp;
}

// A key that leaves a list window open.
constexpr int kStayOpen = -2;

// Opens a window over n items and runs it until a key closes it: ESC gives -1,
// the cursor keys move, any other key goes to on_key(key, view), which returns
// the result that closes the window or kStayOpen. draw_item(slot, i, at_cursor)
// paints item i from its row's start.
template <typename DrawItem, typename OnKey>
int list_window_run(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
                    std::string_view bottom_text, int frame_colour, int n, DrawItem draw_item,
                    OnKey on_key) {
    if (n == 0) return -1;
    int slot = tk.win_open(left, top, left + width - 1, top + rows - 1, false, 8, 225, frame_colour,
                           bottom_text, title);
    if (slot < 0) return -1;
    tk.win_set_wrap(slot, false);
    // Type-ahead goes before the window shows and after each key is done,
    // never once it is on the screen: a key pressed at the sight of the
    // menu is the menu's, however slow the drawing.
    tk.key_flush();
    tk.win_show(slot);
    ListView v(n, rows);
    int result = -1;
    for (;;) {
        for (int r = 0; r < rows; ++r) {
            int i = v.top + r;
            tk.win_goto(slot, 0, r);
            if (i < n)
                draw_item(slot, i, i == v.cursor);
            else
                tk.win_print(slot, 225, std::string(static_cast<std::size_t>(width), ' '));
        }
        int key = tk.key_wait();
        int scan = k::key_scan(key);
        if (key == k::kKeyEsc) break;
        if (scan == k::kScanUp) {
            v.go(v.cursor - 1);
        } else if (scan == k::kScanDown) {
            v.go(v.cursor + 1);
        } else if (int closing = on_key(key, v); closing != kStayOpen) {
            result = closing;
            break;
        }
        tk.key_flush();
    }
    tk.win_hide(slot);
    tk.win_close(slot);
    return result;
}

// The item after from, stepping by step, that holds search; the last one
// stepped to when none does, and from itself when search is empty.
int search_step(std::span<const std::string> items, std::string_view search, int from, int step) {
    if (search.empty()) return from;
    const int n = static_cast<int>(items.size());
    int i = from;
    while (i + step >= 0 && i + step < n) {
        i += step;
        if (sjis_contains(items[static_cast<std::size_t>(i)], search)) break;
    }
    return i;
}

}  // namespace

int list_menu(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
              std::span<const std::string> items) {
    std::string search;
    return list_window_run(
        tk, left, top, width, rows, title, "", 161, static_cast<int>(items.size()),
        [&](int slot, int i, bool at_cursor) {
            tk.win_print(slot, at_cursor ? 197 : 225,
                         cell_text(items[static_cast<std::size_t>(i)], width));
        },
        [&](int key, ListView& v) {
            int scan = k::key_scan(key);
            if (scan == k::kScanCr) return v.cursor;
            if (scan == k::kScanHelp) key_help(tk, list_help());
            int step = 0;
            if (scan == k::kScanKp7 || scan == k::kScanKp8) step = -1;
            if (scan == k::kScanKp1 || scan == k::kScanKp2) step = 1;
            if (scan == k::kScanKp7) prompt_input(tk, 40, 10, search, 19, sj("上方検索"), 129, 229);
            if (scan == k::kScanKp1) prompt_input(tk, 40, 10, search, 19, sj("下方検索"), 129, 229);
            if (step != 0) v.go(search_step(items, search, v.cursor, step));
            return kStayOpen;
        });
}

int check_list(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
               std::span<const std::string> items, std::span<std::uint16_t> flags) {
    return list_window_run(
        tk, left, top, width, rows, title, "", 161,
        static_cast<int>(std::min(items.size(), flags.size())),
        [&](int slot, int i, bool at_cursor) {
            int colour = flags[static_cast<std::size_t>(i)] ? 195 : 225;
            if (at_cursor) colour |= 4;
            tk.win_print(slot, colour, cell_text(items[static_cast<std::size_t>(i)], width));
        },
        [&](int key, ListView& v) {
            int scan = k::key_scan(key);
            auto& flag = flags[static_cast<std::size_t>(v.cursor)];
            if (scan == k::kScanCr) {
                flag = 1;
                return 0;
            }
            if (scan == k::kScanSpace) flag = flag ? 0 : 1;
            if (scan == k::kScanHelp) key_help(tk, check_help());
            return kStayOpen;
        });
}

namespace {

struct MenuLine {
    char key;
    int key_colour;
    const std::string* label;
    int label_colour;
};

// Runs the shared loop of the key and function menus; choose() gets the
// index of a chosen item and says whether the menu closes.
template <typename Choose>
int menu_loop(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
              std::string_view bottom_text, int frame_colour, const std::vector<MenuLine>& lines,
              Choose choose) {
    const int n = static_cast<int>(lines.size());
    return list_window_run(
        tk, left, top, width, rows, title, bottom_text, frame_colour, n,
        [&](int slot, int i, bool at_cursor) {
            const MenuLine& m = lines[static_cast<std::size_t>(i)];
            int x = at_cursor ? 4 : 0;
            tk.win_print(slot, m.key_colour ^ x, std::string(1, m.key));
            tk.win_print(slot, 225 ^ x, ":");
            std::string label =
                width_cut(*m.label, static_cast<std::size_t>(std::max(width - 2, 0)));
            tk.win_print(slot, m.label_colour ^ x, label);
            int pad = width - 2 - static_cast<int>(label.size());
            if (pad > 0)
                tk.win_print(slot, 225 ^ x, std::string(static_cast<std::size_t>(pad), ' '));
        },
        [&](int key, ListView& v) {
            int scan = k::key_scan(key);
            int ch = k::key_char(key);
            int chosen = -1;
            if (scan == k::kScanCr) {
                chosen = v.cursor;
            } else if (ch != 0) {
                if (ch >= 'a' && ch <= 'z') ch -= 32;
                for (int i = 0; i < n; ++i) {
                    if (static_cast<unsigned char>(lines[static_cast<std::size_t>(i)].key) == ch) {
                        chosen = i;
                        break;
                    }
                }
            }
            if (chosen < 0) return kStayOpen;
            v.go(chosen);
            return choose(chosen) ? chosen : kStayOpen;
        });
}

}  // namespace

int key_menu(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
             std::string_view bottom_text, int frame_colour, std::span<const KeyMenuItem> items) {
    std::vector<MenuLine> lines;
    for (const auto& it : items)
        lines.push_back({it.key, it.key_colour, &it.label, it.label_colour});
    int chosen = menu_loop(tk, left, top, width, rows, title, bottom_text, frame_colour, lines,
                           [](int) { return true; });
    return chosen < 0 ? -1 : items[static_cast<std::size_t>(chosen)].value;
}

int function_menu(Toolkit& tk, int left, int top, int width, int rows, std::string_view title,
                  std::string_view bottom_text, int frame_colour,
                  std::span<const FunctionMenuItem> items) {
    std::vector<MenuLine> lines;
    for (const auto& it : items)
        lines.push_back({it.key, it.key_colour, &it.label, it.label_colour});
    return menu_loop(tk, left, top, width, rows, title, bottom_text, frame_colour, lines,
                     [&](int i) {
                         const FunctionMenuItem& it = items[static_cast<std::size_t>(i)];
                         if (!it.action) return true;
                         it.action();
                         tk.redraw_all();
                         return it.close;
                     });
}

}  // namespace zabu::ui
