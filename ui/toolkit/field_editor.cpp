// The field editor getsf, the one-line prompt and forms of fields.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/sjis.h"
#include "common/text.h"
#include "platform/keys.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::ui {

namespace k = platform;

unsigned char_classes(unsigned char b) {
    unsigned c = 0;
    bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    bool digit = b >= '0' && b <= '9';
    if (letter || b == ' ') c |= kClassLetter;
    if (digit) c |= kClassDigit;
    if (b >= 0x21 && b <= 0x7E && !letter && !digit) c |= kClassPunct;
    if ((b >= 0x01 && b <= 0x1F) || b == 0x7F || b == 0xA0) c |= kClassControl;
    if ((b >= 0x80 && b <= 0x9F) || b >= 0xE0) c |= kClassLead;
    if (b >= 0xA1 && b <= 0xDF) c |= kClassKana;
    if (b == '!' || b == '*' || b == '?') c |= kClassWild;
    if (letter || digit) c |= kClassCall | kClassRoute | kClassBid;
    if (b == '#' || b == '.' || b == '_') c |= kClassRoute;
    if (b == '-' || b == '.' || b == '_') c |= kClassBid;
    if (std::strchr("BPTbpt", b) && b != 0) c |= kClassType;
    return c;
}

namespace {

// Draws the field at (col, row) of the window and puts the cursor after
// the text (at the right end for a right-aligned field).
void field_draw(Toolkit& tk, int slot, int col, int row, int colour, const std::string& text,
                int max_len, unsigned flags, std::size_t& drawn) {
    const Window* w = tk.window(slot);
    if (!w) return;
    auto max = static_cast<std::size_t>(max_len);
    std::size_t offset = 0;  // bytes of the text left of the window
    if (flags & kDrawTail) {
        const auto room = static_cast<std::size_t>(std::max(w->width - col - 1, 1));
        while (text.size() - offset > room) offset += sjis_char_len(text, offset);
    }
    auto len = text.size() - offset;
    const std::string visible = (flags & kDrawSecret) ? std::string(len, '*') : text.substr(offset);
    std::string shown;
    if (flags & kDrawRight) {
        shown = std::string(max > len ? max - len : 0, ' ') + visible;
    } else if (flags & kDrawPadLeft) {
        shown = visible + std::string(max > len ? max - len : 0, ' ');
    } else {
        shown = visible + std::string(drawn > len ? drawn - len : 0, ' ');
    }
    drawn = std::max(drawn, shown.size());
    bool wrap = w->wrap;
    tk.win_set_wrap(slot, false);
    tk.win_goto(slot, col, row);
    tk.win_print(slot, colour, shown);
    tk.win_set_wrap(slot, wrap);
    int cursor = col + static_cast<int>((flags & kDrawRight) ? std::max(len, max) : len);
    tk.win_goto(slot, col, row);
    if (tk.top_window() != slot) tk.win_refresh(slot);
    tk.cursor_place(w->left + std::min(cursor, w->width - 1), w->top + row);
}

}  // namespace

int getsf(Toolkit& tk, int slot, int edit_colour, int max_len, unsigned type, unsigned flags,
          std::string& text) {
    if (max_len < 0) std::abort();  // a caller's bug, not an operator's error
    const Window* w = tk.window(slot);
    if (!w) return kEndEsc;
    const int col = w->col, row = w->row;
    text = width_cut(text, static_cast<std::size_t>(max_len));
    auto max = static_cast<std::size_t>(max_len);
    std::size_t drawn = text.size();
    bool cleared = false;
    tk.cursor_show();
    field_draw(tk, slot, col, row, edit_colour, text, max_len, flags, drawn);
    auto beep = [&] { tk.error_beep(2); };
    for (;;) {
        int key = tk.key_wait();
        int scan = k::key_scan(key);
        auto ch = static_cast<unsigned char>(k::key_char(key));
        if (key == k::kKeyEsc) return kEndEsc;
        int end = 0;
        if (scan == k::kScanCr) end = kEndCr;
        if (scan == k::kScanUp) end = kEndUp;
        if (scan == k::kScanDown) end = kEndDown;
        if (scan == k::kScanRight) end = kEndRight;
        if (scan == k::kScanLeft) end = kEndLeft;
        if (end) {
            if (!text.empty() || (type & kTypeEmptyOk)) return end;
            continue;
        }
        if (ch == 0) {
            if ((flags & kDrawClearKey) && !cleared) {
                text.clear();
                cleared = true;
            }
        } else if (flags & kDrawOnOff) {
            if (scan == k::kScanSpace)
                text = text == "ON " ? "OFF" : "ON ";
            else
                beep();
        } else if (ch == 0x08) {
            if (text.empty()) {
                beep();
            } else {
                std::size_t last = 0;
                for (std::size_t i = 0; i < text.size(); i += sjis_char_len(text, i)) last = i;
                text.resize(last);
            }
        } else if (char_classes(ch) & kClassLead) {
            // The second byte is read either way: a refused character must
            // not leave its trail byte to be taken as a character of its own.
            int second = k::key_char(tk.key_wait());
            if ((type & kClassLead) && text.size() + 1 < max && second != 0) {
                text.push_back(static_cast<char>(ch));
                text.push_back(static_cast<char>(second));
            } else {
                beep();
            }
        } else if ((char_classes(ch) & kClassControl) && ch != '\t') {
            if ((type & kClassControl) && text.size() < max)
                text.push_back(static_cast<char>(ch));
            else
                beep();
        } else if (text.size() >= max) {
            beep();
        } else if (char_classes(ch) & type & 0x0FFF) {
            if ((type & kTypeUpper) && ch >= 'a' && ch <= 'z')
                ch = static_cast<unsigned char>(ch - 32);
            text.push_back(static_cast<char>(ch));
        } else {
            beep();
        }
        field_draw(tk, slot, col, row, edit_colour, text, max_len, flags, drawn);
    }
}

bool prompt_input(Toolkit& tk, int centre_col, int row, std::string& text, int max_len,
                  std::string_view prompt, int frame_colour, int text_colour) {
    int left = std::max(centre_col - max_len / 2 - 1, 1);
    int right = std::min(centre_col + max_len / 2 + 1, 78);
    int slot = tk.win_open(left, row, right, row, true, 8, text_colour, frame_colour, "", prompt);
    if (slot < 0) return false;
    tk.win_show(slot);
    getsf(tk, slot, text_colour, max_len, kTypePrompt, kDrawPadLeft, text);
    tk.win_hide(slot);
    tk.win_close(slot);
    return true;
}

int form_edit(Toolkit& tk, int left, int top, int width, int height, std::string_view title,
              std::string_view bottom_text, int frame_colour, int text_colour,
              std::span<Field> fields, int first) {
    int slot = tk.win_open(left, top, left + width, top + height, true, 8, text_colour,
                           frame_colour, bottom_text, title);
    if (slot < 0) return -1;
    tk.win_set_wrap(slot, false);
    tk.win_show(slot);
    auto draw_value = [&](const Field& f) {
        std::size_t drawn = f.value.size();
        std::string v = width_cut(f.value, static_cast<std::size_t>(f.max_len));
        field_draw(tk, slot, f.value_col, f.value_row, f.value_colour, v, f.max_len, f.flags,
                   drawn);
    };
    for (const Field& f : fields) {
        tk.win_goto(slot, f.label_col, f.label_row);
        tk.win_print(slot, f.label_colour, f.label);
        draw_value(f);
    }
    const int n = static_cast<int>(fields.size());
    int cur = std::clamp(first, 0, std::max(n - 1, 0));
    int result = 1;
    while (n > 0) {
        Field& f = fields[static_cast<std::size_t>(cur)];
        tk.win_goto(slot, f.value_col, f.value_row);
        int end = getsf(tk, slot, f.edit_colour, f.max_len, f.type, f.flags, f.value);
        draw_value(f);
        int next = cur;
        if (end == kEndEsc) break;
        if (end == kEndUp) next = f.up;
        if (end == kEndDown) next = f.down;
        if (end == kEndLeft) next = f.left;
        if (end == kEndRight) next = f.right;
        if (end == kEndCr) {
            bool missing = std::any_of(fields.begin(), fields.end(), [](const Field& g) {
                return g.value.empty() && !(g.type & kTypeEmptyOk);
            });
            if (!missing) {
                result = 0;
                break;
            }
            tk.error_beep(3);
            tk.notice_hold(65, 50, sj("空データの項目があります"));
            next = std::clamp(first, 0, n - 1);
        }
        if (next >= 0 && next < n) cur = next;
    }
    tk.win_hide(slot);
    tk.win_close(slot);
    return result;
}

}  // namespace zabu::ui
