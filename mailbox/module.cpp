#include "mailbox/module.h"

#include "common/colors.h"
#include "common/text.h"
#include "config/reader.h"
#include "forward/fbb.h"
#include "forward/forwarder.h"
#include "forward/ports_link.h"
#include "frame/report.h"
#include "link/tnc.h"
#include "session/station_sound.h"
#include "session/status_extras.h"
#include "store/folder_space.h"
#include "store/reorganise.h"

namespace zabu::mailbox {

StationHost::StationHost(session::Station& st, session::QsoLog& qso) : st_(st), qso_(qso) {}

void StationHost::window_open(std::string_view title) {
    st_.comm.show(kCyan, "\n[" + std::string(title) + "]\n");
}
void StationHost::window_title(std::string_view title) {
    st_.comm.show(kCyan, "[" + std::string(title) + "]\n");
}
void StationHost::window_show(std::string_view text) {
    st_.comm.show(kWhite, std::string(text) + "\n");
}

// The session's HAMLOG line.
void StationHost::qso_open(std::string_view station, std::string_view remark) {
    qso_.qso_open();
    qso_.qso_set(station, st_.link.port, remark, "");
}
void StationHost::qso_close(std::int64_t seconds) {
    long s = static_cast<long>(seconds < 0 ? 0 : seconds);
    qso_.qso_set("", -1, "",
                 string_printf(sjc("%4ld時間 %02ld分 %02ld秒"), s / 3600, s / 60 % 60, s % 60));
    qso_.qso_write();
}

// Played by the waits that follow (the caller wait steps the sound): the
// caller does not wait on the local speaker for the prompt.
void StationHost::morse_announce(std::string_view callsign) {
    session::station_sound(st_).announce(callsign);
}

void StationHost::urgent_alert() {
    sound::Sound& sound = session::station_sound(st_);
    sound.tune_play("T150L16O5CEG>C");
    sound.play_wait(st_.hub);
}

// The caller is the station on the link (st.link.linked_station).
bool StationHost::chat_request(std::string_view) { return st_.handoffs.caller->chat_request(st_); }

void StationHost::reorganise() {
    store::NoReorgWindow unseen;  // the caller is sent nothing; the station shows no window
    store::Reorganiser(st_.index, unseen, st_.services).reorganise_auto();
}

bool StationHost::status_report(const std::string& path) {
    return st_.env.status_report(path, "w", session::status_extras(st_)) >= 0;
}

std::vector<std::string> StationHost::help_lines() {
    std::vector<std::string> v;
    auto section = config::section_open(st_.config.path, "[help-mailbox]");
    if (!section) return v;
    while (auto line = section->next_line()) v.push_back(strip_crlf(*line));
    return v;
}

std::int64_t StationHost::free_bytes() { return store::folder_free_bytes(st_.config); }

session::SessionResult StationForwarding::receive_entry(std::string_view line,
                                                        forward::LinkState& state) {
    OperatorWaitLink link(st_, link_);
    forward::Forwarder f(forwarding_.services(), link, state);
    return f.receive_entry(line);
}

session::SessionResult StationForwarding::send_up(forward::LinkState& state) {
    forward::Forwarder f(forwarding_.services(), link_, state);
    return f.send_up();
}

void StationForwarding::fbb_slave(forward::LinkState& state) {
    forward::FbbDialogue(forwarding_.services(), link_, state).run(false);
}

forward::ReadStatus OperatorWaitLink::read_line(std::string& out, int seconds) {
    if (st_.handoffs.caller->caller_wait(st_) < 0) return forward::ReadStatus::kTimeout;
    return link_.read_line(out, seconds);
}

forward::ReadStatus PlainCallerWait::caller_wait(std::string& line, int seconds) {
    if (st_.handoffs.caller->caller_wait(st_) < 0) return forward::ReadStatus::kTimeout;
    const bool echo = ports_.echo();
    ports_.set_echo(false);
    ports_.line_log().set_received_filter([](std::string_view l) { return command_masked(l); });
    forward::ReadStatus r = link_.read_line(line, seconds);
    ports_.line_log().set_received_filter({});
    ports_.set_echo(echo);
    return r;
}

session::LoopResult MailboxModule::mailbox_run(session::Station& st) {
    if (!host_) host_ = std::make_unique<StationHost>(st, forwarding_.qso());
    link::Ports& ports = st.ports;
    forward::PortsLink link(ports, st.quit);
    PlainCallerWait wait(ports, link, st);
    StationForwarding forwarding(st, forwarding_, link);
    std::vector<homebbs::AccessEntry> access;
    if (auto entries = homebbs::schedule_read(st.config)) access = std::move(*entries);
    MailboxParts parts{st.config,        st.index, st.platform.clock, users_, link,
                       st.link,          wait,     forwarding,        *host_, random_,
                       std::move(access)};
    parts.port_letter = link::port_letter(ports.current_port());
    MailboxSession session(parts, st.link.linked_station, st.link.forward_id);
    std::string user = st.link.user_station;
    st.link.user_station = st.link.linked_station;
    session::LoopResult r = session.run();
    st.link.user_station = user;
    st.link.partner_mode = st.link.plain_user = false;
    return r;
}

session::SessionResult MailboxModule::exchange(const std::string& forward_id) {
    forward::PortsLink link(st_.ports, st_.quit);
    std::string path = session::sid_path(st_.config, forward_id);
    std::optional<session::SidTable> table = session::sid_load(st_.platform.files, path);
    if (!table) {
        frame::log_event("SEC", 2, sjc("セキュリティーIDファイル(%s)がありません"), path.c_str());
        return session::SessionResult::kFailed;
    }
    SidPartnerLine line(link);
    if (session::sid_respond(line, table, random_)) return session::SessionResult::kDone;
    frame::log_event("SEC", 2, "%s", sjc("セキュリティーID応答失敗"));
    return session::SessionResult::kFailed;
}

void MailboxModule::steps_add(session::RunSteps& steps) {
    steps.at_start(session::StartPoint::kExternalUsers, 0, "ZABU.EUR",
                   [this](session::Station& st) {
                       users_open();
                       st.handoffs.mailbox = this;
                   });
    steps.at_end(session::EndPoint::kFilesClose, 0, "ZABU.EUR",
                 [this](session::Station&) { users_close(); });
}

}  // namespace zabu::mailbox
