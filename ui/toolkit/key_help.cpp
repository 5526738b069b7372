// The Key-Help pop-up: one column up to 21 entries, two columns from 22.
#include <algorithm>

#include "common/text.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::ui {

void key_help(Toolkit& tk, std::span<const KeyHelpEntry> entries) {
    const int n = static_cast<int>(entries.size());
    if (n == 0) return;
    int w = 0;
    for (const auto& e : entries) w = std::max(w, static_cast<int>(e.key.size() + e.desc.size()));
    int left, right, top, rows;
    const bool two = n >= 22;
    if (!two) {
        int c = 40 - w / 2;
        left = c - 1;
        right = c + w + 1;
        top = 12 - n / 2;
        rows = n;
    } else {
        left = 40 - w - 1;
        right = 40 + w + 1;
        top = 12 - n / 4;
        rows = (n + 1) / 2;
    }
    int slot = tk.win_open(left, top, right, top + rows - 1, false, 4, 225, 129, "", "Key-Help");
    if (slot < 0) return;
    tk.win_set_wrap(slot, false);
    tk.win_show(slot);
    for (int i = 0; i < n; ++i) {
        const KeyHelpEntry& e = entries[static_cast<std::size_t>(i)];
        int col = 0, row = i;
        if (two && i >= rows) {
            col = w + 1;
            row = i - rows;
        }
        tk.win_goto(slot, col, row);
        if (col > 0) tk.win_print(slot, 225, " ");
        tk.win_print(slot, e.key_colour, e.key);
        int colon = 225;
        if ((e.key_colour & 4) && (e.desc_colour & 4)) colon |= 4;
        tk.win_print(slot, colon, ":");
        tk.win_print(slot, e.desc_colour, string_printf("%-79.79s", e.desc.c_str()));
    }
    // The mark goes when the help does: what stood under it comes back.
    platform::Cell under[4];
    for (int c = 0; c < 4; ++c) under[c] = tk.screen().get(1 + c, 0);
    tk.print_at(1, 0, 199, "WAIT");
    tk.hub().frame_wait_key(2000);
    tk.win_hide(slot);
    tk.win_close(slot);
    tk.screen().put_run(1, 0, under);
    tk.flush();
    tk.key_flush();
}

}  // namespace zabu::ui
