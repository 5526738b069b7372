// The text-file viewer: a file cut into display lines of the window width.
#include <algorithm>

#include "common/sjis.h"
#include "common/text.h"
#include "platform/file.h"
#include "platform/keys.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::ui {

namespace {
constexpr std::size_t kMaxViewLines = 1024;
}

std::vector<std::string> text_view_lines(std::string_view bytes, int width, int tab) {
    std::vector<std::string> lines;
    if (width <= 0) return lines;
    if (tab <= 0) tab = 8;
    auto w = static_cast<std::size_t>(width);
    std::size_t i = 0;
    while (i < bytes.size() && lines.size() < kMaxViewLines) {
        std::string line;
        while (i < bytes.size()) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == '\n') {
                ++i;
                break;
            }
            if (b == '\r') {
                ++i;
                continue;
            }
            if (line.size() >= w) break;  // cut: the rest continues on the next line
            if (b == '\t') {
                std::size_t stop = std::min((line.size() / static_cast<std::size_t>(tab) + 1) *
                                                static_cast<std::size_t>(tab),
                                            w);
                line.resize(stop, ' ');
                ++i;
                continue;
            }
            if (sjis_lead(b) && i + 1 < bytes.size()) {
                if (line.size() + 2 > w) break;  // pushed back to begin the next line
                line.append(bytes.substr(i, 2));
                i += 2;
                continue;
            }
            line.push_back(static_cast<char>(b));
            ++i;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

int view_text_file(Toolkit& tk, platform::FileSystem& files, const TextView& view) {
    // A file read only in part is not shown as if it were the whole.
    std::string bytes;
    if (platform::file_read_all(files, view.path, bytes) != 0) return -1;
    int slot = tk.win_open(view.left, view.top, view.right, view.bottom, false, view.tab,
                           view.text_colour, view.frame_colour, view.bottom_text, view.title);
    if (slot < 0) return -1;
    const Window* w = tk.window(slot);
    const int width = w->width, height = w->height;
    std::vector<std::string> lines = text_view_lines(bytes, width, view.tab);
    const int n = static_cast<int>(lines.size());
    tk.win_set_wrap(slot, false);
    auto draw_line = [&](int row, int index) {
        tk.win_goto(slot, 0, row);
        std::string s = index < n ? lines[static_cast<std::size_t>(index)] : std::string();
        s.resize(static_cast<std::size_t>(width), ' ');
        tk.win_print(slot, 0, s);
    };
    int top = 0;
    for (int r = 0; r < height; ++r) draw_line(r, r);
    tk.win_show(slot);
    static const std::vector<KeyHelpEntry> kHelp = {
        {161, "[\x1E\x1F]", 225, sj("スクロール")},
        {161, "[ESC]", 225, sj("終了")},
    };
    for (;;) {
        tk.key_flush();
        int key = tk.key_wait();
        int scan = platform::key_scan(key);
        if (key == platform::kKeyEsc) break;
        if (scan == platform::kScanDown && top + height < n) {
            ++top;
            tk.win_scroll_up(slot);
            draw_line(height - 1, top + height - 1);
        } else if (scan == platform::kScanUp && top > 0) {
            --top;
            tk.win_scroll_down(slot);
            draw_line(0, top);
        } else if (scan == platform::kScanHelp) {
            key_help(tk, kHelp);
        }
    }
    tk.win_hide(slot);
    tk.win_close(slot);
    return 0;
}

}  // namespace zabu::ui
