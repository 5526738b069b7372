#include "ui/screens/extended_menu.h"

#include <optional>
#include <string>
#include <vector>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "link/line_log.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {

namespace {

std::optional<std::string> ask(session::Station& st, const std::string& prompt, int max_len,
                               std::string text = "") {
    if (!ui::prompt_input(st.toolkit, 40, 12, text, max_len, prompt, kCyan, kWhite) || text.empty())
        return std::nullopt;
    return text;
}

}  // namespace

void line_log_switch(session::Station& st) {
    std::vector<ui::KeyMenuItem> items;
    for (const link::LineLogChoice& c : link::kLineLogChoices)
        items.push_back({c.key, kYellow, sj(c.label), kWhite, c.key});
    int key = ui::key_menu(st.toolkit, 30, 8, 16, 2, link::kLineLogMenuName, "", kCyan, items);
    if (key < 0) return;
    link::line_log_menu(st.ports.line_log(), st.platform.files, static_cast<char>(key),
                        [&st](const std::string& prompt) { return ask(st, prompt, 63); });
}

void memory_menu(session::Station& st) {
    store::EnvBlock& e = st.env.block();
    std::vector<ui::KeyMenuItem> items = {{'Y', kYellow, sj("_heapfree()を使用する"), kWhite, 1},
                                          {'N', kYellow, sj("_heapfree()を使用しない"), kWhite, 0}};
    std::string now = e.heapfree ? sj("現在 ON") : sj("現在 OFF");
    int v = ui::key_menu(st.toolkit, 25, 9, 30, 2, sj("レベル３メモリ管理"), now, kCyan, items);
    if (v < 0) return;
    e.heapfree = static_cast<std::uint16_t>(v);
    st.env.env_write();
}

}  // namespace zabu::screens
