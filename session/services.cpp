#include "session/services.h"

#include "common/colors.h"
#include "session/station.h"
#include "store/folder_space.h"
#include "ui/template/template.h"
#include "ui/template/template_lines.h"
#include "ui/template/template_store.h"

namespace zabu::session {
ui::UserStation station_user(const Station& st) {
    ui::UserStation user;
    user.callsign = st.link.user_station.empty() ? st.config.mycall : st.link.user_station;
    user.previous_access = st.run_start;
    return user;
}

void StationServices::ports_close() {
    if (st_.ports.ports_opened()) st_.ports.fatal_close();
}

void StationServices::screen_restore() {
    // What the communication window holds goes out before the report.
    st_.comm.flush();
    st_.platform.screen.suspend();
}

void StationServices::log_write(const std::string& text) {
    st_.log.write("ERR", 1, text);
    st_.log.close();
}

std::string StationServices::text_expand(std::string_view text) {
    store::IndexRecord none{};
    ui::UserStation user = station_user(st_);
    ui::TemplateContext ctx{st_.config, none, st_.env.block(), st_.platform.clock, user, *this};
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

std::string StationServices::mail_header(const store::IndexRecord& r) {
    ui::UserStation user = station_user(st_);  // the context keeps a reference
    ui::TemplateContext ctx = ui::template_context(st_.index, *this, r, user, 'A');
    return ui::lines_text(ctx, st_.config.mail_header);
}

std::string StationServices::mail_signature(const store::IndexRecord& r) {
    ui::UserStation user = station_user(st_);  // the context keeps a reference
    ui::TemplateContext ctx = ui::template_context(st_.index, *this, r, user, 'A');
    return ui::signature_text(ctx);
}

void StationServices::log_rotate() {
    store::log_rotate(st_.log, st_.index, st_.link.forward_id, *this);
}

std::optional<std::uint16_t> StationServices::first_message_number() {
    if (!st_.index.is_open()) return ui::NoIndexStore(st_.config).first_message_number();
    return ui::IndexStore(st_.index).first_message_number();
}

std::string StationServices::body_path(std::uint16_t message_number) {
    if (!st_.index.is_open()) return ui::NoIndexStore(st_.config).body_path(message_number);
    return ui::IndexStore(st_.index).body_path(message_number);
}

std::int64_t StationServices::free_bytes() { return store::folder_free_bytes(st_.config); }

}  // namespace zabu::session
