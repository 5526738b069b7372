#include "forward/module.h"

#include "common/colors.h"
#include "forward/home_forwarding.h"
#include "homebbs/headers.h"
#include "session/mail_services.h"
#include "session/station_sound.h"
#include "store/text_field.h"
#include "ui/template/template.h"

namespace zabu::forward {

using store::field_get;

ForwardModule::ForwardModule(session::Station& st) : st_(&st) {}
ForwardModule::~ForwardModule() = default;

homebbs::Forwarding& ForwardModule::forwarding_for(homebbs::HomeBbs& home,
                                                   homebbs::ScriptRunner& scripts) {
    ForwardServices& s = services(*st_);
    home_ = std::make_unique<HomeForwarding>(*st_, s, *distribution_, home, scripts);
    return *home_;
}

void ForwardModule::sections_read(session::Station& st) {
    st_ = &st;
    swaps_ = SwapList::load(st.config.path);
    distribution_ = std::make_unique<Distribution>(Distribution::load(st.config.path));
}

const std::vector<homebbs::SelectionRule>& ForwardModule::rules() {
    if (auto* owner = session::service<homebbs::SelectionRules>(*st_))
        return owner->selection_rules();
    if (!own_rules_) own_rules_ = homebbs::selection_rules_load(st_->config);
    return *own_rules_;
}

ForwardServices& ForwardModule::services(session::Station& st) {
    st_ = &st;
    if (!distribution_) sections_read(st);
    if (!services_) {
        bids_ = std::make_unique<StoreBids>(*st.bid);
        services_ = std::make_unique<ForwardServices>(
            ForwardServices{st.config, *st.index, st.platform.clock, *distribution_, swaps_,
                            friend_homes(st), *bids_, *this, *this, *this, *this, *this});
    }
    return *services_;
}

bool ForwardModule::receive_accept(const store::IndexRecord& r) {
    return homebbs::receive_choice(st_->config, rules(), field_get(r.to), field_get(r.to_bbs),
                                   field_get(r.from), field_get(r.bid));
}

void ForwardModule::route_line_parse(store::IndexRecord& r, std::string_view line) {
    homebbs::parse_route(r, line, st_->config,
                         static_cast<std::uint32_t>(st_->platform.clock.unix_time()));
}

namespace {
std::string expand(session::Station& st, const store::IndexRecord& r, std::string_view text) {
    store::EnvBlock env = st.env ? st.env->block() : store::EnvBlock{};
    ui::UserStation user = session::station_user(st);
    ui::TemplateContext ctx{st.config, r, env, st.platform.clock, user, st.services};
    ctx.port_letter = link::port_letter(st.link.port);
    if (st.index) ctx.record_count = st.index->count();
    return ui::template_expand(ctx, text);
}
}  // namespace

std::string ForwardModule::route_header(const store::IndexRecord& r) {
    return ui::template_line(expand(*st_, r, st_->config.my_routeheader));
}

std::vector<std::string> ForwardModule::mail_header(const store::IndexRecord& r) {
    std::vector<std::string> out;
    for (const std::string& l : st_->config.mail_header) out.push_back(expand(*st_, r, l));
    return out;
}

FriendHomes& ForwardModule::friend_homes(session::Station& st) {
    auto* f = session::service<FriendHomes>(st);
    return f ? *f : friends_;
}

// Played before the subject is read: the partner's lines wait in the port.
void ForwardModule::message_accepted(const store::IndexRecord& r) {
    if (!st_->ports) return;
    sound::Sound& s = session::station_sound(*st_);
    bool queued = s.mail_sound(field_get(r.to), sound::MailDirection::kTo) == 0;
    queued = s.mail_sound(field_get(r.from), sound::MailDirection::kFrom) == 0 || queued;
    if (queued) s.play_wait(st_->hub);
}
void ForwardModule::message_stored(const store::IndexRecord& r) {
    if (auto* f = session::service<session::FriendService>(*st_))
        f->friend_note_received(r, st_->index->body_path(r.message_number));
    if (auto* s = session::service<session::FileServerService>(*st_)) {
        store::IndexRecord current = r;
        s->file_server_run(current);
    }
}

void ForwardModule::open(const std::string& title) { st_->comm.show(kCyan, title + "\n"); }
void ForwardModule::title(const std::string& text) { st_->comm.show(kCyan, text + "\n"); }
void ForwardModule::show(const std::string& text) {
    st_->comm.show(kWhite, text.empty() || text.back() != '\n' ? text + "\n" : text);
}

ForwardModule* forward_module(session::Station& st) {
    for (auto& m : st.modules)
        if (auto* f = dynamic_cast<ForwardModule*>(m.get())) return f;
    return nullptr;
}

namespace {

void install(session::Installer& in) {
    auto& m = in.keep<ForwardModule>(in.station());
    in.steps().at_start(session::StartPoint::kSpecialSections,
                        session::section_order::kDistributionSwap, "[distribution-swap]",
                        [&m](session::Station& st) { m.sections_read(st); });
}

}  // namespace
}  // namespace zabu::forward

ZABU_SESSION_MODULE(forward, zabu::forward::install)
