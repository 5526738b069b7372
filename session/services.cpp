#include "session/services.h"

#include "common/colors.h"
#include "session/station.h"
#include "ui/template/template.h"

namespace zabu::session {

std::string StationServices::text_expand(std::string_view text) {
    store::IndexRecord none{};
    store::EnvBlock env = st_.env ? st_.env->block() : store::EnvBlock{};
    ui::UserStation user;
    user.callsign = st_.link.user_station;
    ui::TemplateContext ctx{st_.config, none, env, st_.platform.clock, user};
    ctx.port_letter = link::port_letter(st_.link.port);
    return ui::template_expand(ctx, text, ui::kTitleTextMax);
}

void StationServices::wait_show(std::string_view title, std::string_view heading,
                                std::string_view text) {
    ui::Toolkit& tk = st_.toolkit;
    if (wait_slot_ < 0 || !tk.window(wait_slot_)) {
        wait_slot_ = tk.win_open(25, 9, 54, 12, false, 8, kWhite, kCyan, heading, title);
        if (wait_slot_ < 0) return;
        tk.win_show(wait_slot_);
    }
    tk.win_clear(wait_slot_);
    tk.win_print(wait_slot_, 0, text);
    tk.win_refresh(wait_slot_);
}

void StationServices::wait_close() {
    if (wait_slot_ < 0) return;
    st_.toolkit.win_close(wait_slot_);
    wait_slot_ = -1;
}

void StationServices::open(const std::string& text) {
    close();
    ui::Toolkit& tk = st_.toolkit;
    busy_slot_ = tk.win_open(30, 11, 49, 13, false, 8, kWhite, kCyan, "", "");
    if (busy_slot_ < 0) return;
    tk.win_show(busy_slot_);
    tk.win_print(busy_slot_, 0, text);
    tk.win_refresh(busy_slot_);
}

void StationServices::close() {
    if (busy_slot_ < 0) return;
    st_.toolkit.win_close(busy_slot_);
    busy_slot_ = -1;
}

}  // namespace zabu::session
