#include "forward/module.h"

#include "common/colors.h"
#include "forward/home_forwarding.h"
#include "homebbs/headers.h"
#include "session/station_sound.h"
#include "store/text_field.h"
#include "ui/template/template.h"

namespace zabu::forward {

using store::field_get;

ForwardModule::ForwardModule(session::Station& st, ForwardLinks links) : st_(st), links_(links) {}
ForwardModule::~ForwardModule() = default;

void ForwardModule::steps_add(session::RunSteps& steps) {
    steps.at_start(session::StartPoint::kSpecialSections, session::section_order::kDistributionSwap,
                   "[distribution-swap]", [this](session::Station&) { sections_read(); });
}

homebbs::Forwarding& ForwardModule::forwarding_for(homebbs::HomeBbs& home,
                                                   homebbs::ScriptRunner& scripts) {
    ForwardServices& s = services();
    home_ = std::make_unique<HomeForwarding>(st_, s, *distribution_, home, scripts, links_.qso);
    return *home_;
}

void ForwardModule::sections_read() {
    swaps_ = SwapList::load(st_.config.path);
    distribution_ = std::make_unique<Distribution>(Distribution::load(st_.config.path));
}

ForwardServices& ForwardModule::services() {
    if (!distribution_) sections_read();
    if (!services_) {
        bids_ = std::make_unique<StoreBids>(st_.bid);
        services_ = std::make_unique<ForwardServices>(
            ForwardServices{st_.config, st_.index, st_.platform.clock, *distribution_, swaps_,
                            links_.homes, *bids_, *this, *this, *this, *this, *this});
    }
    return *services_;
}

bool ForwardModule::receive_accept(const store::IndexRecord& r) {
    return homebbs::receive_choice(st_.config, links_.rules.selection_rules(), field_get(r.to),
                                   field_get(r.to_bbs), field_get(r.from), field_get(r.bid));
}

void ForwardModule::route_line_parse(store::IndexRecord& r, std::string_view line) {
    homebbs::parse_route(r, line, st_.config,
                         static_cast<std::uint32_t>(st_.platform.clock.unix_time()));
}

namespace {
std::string expand(session::Station& st, const store::IndexRecord& r, std::string_view text) {
    ui::UserStation user = session::station_user(st);
    ui::TemplateContext ctx{st.config, r, st.env.block(), st.platform.clock, user, st.services};
    ctx.port_letter = link::port_letter(st.link.port);
    ctx.record_count = st.index.count();
    return ui::template_expand(ctx, text);
}
}  // namespace

std::string ForwardModule::route_header(const store::IndexRecord& r) {
    return ui::template_line(expand(st_, r, st_.config.my_routeheader));
}

std::vector<std::string> ForwardModule::mail_header(const store::IndexRecord& r) {
    std::vector<std::string> out;
    for (const std::string& l : st_.config.mail_header) out.push_back(expand(st_, r, l));
    return out;
}

// Played before the subject is read: the partner's lines wait in the port.
void ForwardModule::message_accepted(const store::IndexRecord& r) {
    sound::Sound& s = session::station_sound(st_);
    bool queued = s.mail_sound(field_get(r.to), sound::MailDirection::kTo) == 0;
    queued = s.mail_sound(field_get(r.from), sound::MailDirection::kFrom) == 0 || queued;
    if (queued) s.play_wait(st_.hub);
}
void ForwardModule::message_stored(const store::IndexRecord& r) {
    links_.friends.friend_note_received(r, st_.index.body_path(r.message_number));
    store::IndexRecord current = r;
    links_.files.file_server_run(current);
}

void ForwardModule::open(const std::string& title) { st_.comm.show(kCyan, title + "\n"); }
void ForwardModule::title(const std::string& text) { st_.comm.show(kCyan, text + "\n"); }
void ForwardModule::show(const std::string& text) {
    st_.comm.show(kWhite, text.empty() || text.back() != '\n' ? text + "\n" : text);
}

}  // namespace zabu::forward
