#include "ui/screens/store_screens.h"

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "frame/report.h"
#include "store/folder_space.h"
#include "ui/template/macro_text.h"
#include "ui/template/template_lines.h"
#include "ui/template/template_store.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {

void free_space_show(session::Station& st) {
    st.toolkit.print_at(
        70, 0, kWhite | kReverse,
        string_printf("%5.5sB", ui::free_space_text(store::folder_free_bytes(st.config)).c_str()));
    st.toolkit.flush();
}

bool ReorgProgress::open(const std::string& title) {
    // Without a terminal the lines go to the communication window's log.
    to_comm_ = !st_.platform.screen.interactive();
    if (to_comm_) st_.comm.show(kCyan, title + "\n");
    slot_ = st_.toolkit.win_open(1, 1, 78, 22, false, 8, kWhite, kCyan, "", title);
    if (slot_ < 0) return false;
    st_.toolkit.win_set_wrap(slot_, false);
    st_.toolkit.win_show(slot_);
    st_.toolkit.flush();
    return true;
}

void ReorgProgress::line(int attr, const store::IndexRecord& r) {
    ui::UserStation user = session::station_user(st_);  // the context keeps a reference
    ui::TemplateContext ctx = ui::template_context(st_.index, st_.services, r, user, 'A');
    std::string text = width_cut(ui::list_line_expand(ctx, st_.config.pmb_list_format), 78);
    if (to_comm_) st_.comm.show(attr, text + "\n");
    if (slot_ < 0) return;
    // Each line on a row of its own: the interior scrolls at the bottom.
    st_.toolkit.win_print(slot_, attr, "\n" + text);
    st_.toolkit.win_refresh(slot_);
    st_.toolkit.flush();
}

void ReorgProgress::close() {
    if (slot_ < 0) return;
    st_.toolkit.win_close(slot_);
    slot_ = -1;
}

std::optional<store::ReorgChoice> ReorgForm::choose(const std::string& title,
                                                    const std::array<std::string, 4>& labels) {
    std::array<ui::Field, 4> f;
    for (int i = 0; i < 4; ++i) {
        ui::Field& x = f[static_cast<std::size_t>(i)];
        x.label_col = 1;
        x.label_row = i;
        x.label = labels[static_cast<std::size_t>(i)];
        x.value_col = 16;
        x.value_row = i;
        x.value = "OFF";
        x.max_len = 3;
        x.flags = ui::kDrawOnOff;
        x.up = i == 0 ? 3 : i - 1;
        x.down = i == 3 ? 0 : i + 1;
        x.left = x.right = i;
    }
    if (ui::form_edit(st_.toolkit, 28, 8, 22, 3, title, "", kCyan, kWhite, f, 0) != 0)
        return std::nullopt;
    auto on = [&](int i) { return f[static_cast<std::size_t>(i)].value.starts_with("ON"); };
    store::ReorgChoice c;
    c.quick = on(0);
    c.file_check = on(1);
    c.silent = on(2);
    c.renumber = on(3);
    return c;
}

std::string ReorgForm::ask_number(const std::string& prompt) {
    std::string text;
    ui::prompt_input(st_.toolkit, 40, 12, text, 5, prompt, kCyan, kWhite);
    return text;
}

void reorganise_run(session::Station& st) {
    ReorgProgress window(st);
    ReorgForm form(st);
    store::Reorganiser reorg(st.index, window, st.services);
    reorg.reorganise_dialog(form);
    free_space_show(st);
}

}  // namespace zabu::screens
