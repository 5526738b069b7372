/*
 * Runs one outgoing forwarding link, from the check for waiting mail to the end of the dialogue.
 * forward_session decides whether a call is worth making, connects, learns the partner's type,
 * waits for its prompt and logs in. Control then goes either to the batch dialogue or to a
 * Forwarder that sends the pending list, after which reverse_forward collects the partner's mail.
 * What is learned about the partner is put into the shared LinkState before the later stages use
 * it, so the order of the steps matters.
 */
#include "forward/session.h"

#include "common/colors.h"
#include "common/text.h"
#include "forward/fbb.h"
#include "forward/forwarder.h"
#include "forward/pending.h"
#include "frame/report.h"

namespace zabu::forward {

using session::SessionResult;

// Integer division cuts the fraction off at each step: 123456789 becomes 120563 (K), then 117 (M),
// shown as "117M".
std::string free_space_text(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    const char* units[] = {"", "K", "M", "G", "T"};
    std::size_t u = 0;
    // The second condition keeps u inside the table; at T the number may grow past four digits.
    while (bytes >= 10000 && u + 1 < std::size(units)) {
        bytes /= 1024;
        ++u;
    }
    return string_printf("%lld%s", static_cast<long long>(bytes), units[u]);
}

namespace {

// R is left out because it only collects mail.
bool sends(char letter) { return std::string_view("HEFNU").find(letter) != std::string_view::npos; }

// Each round sends one F> and takes one entry command, which receive_entry turns into a received
// message. The loop has no limit of its own; it ends when reading fails, when a line is no S
// command, or when receive_entry does not report kDone.
void reverse_forward(ForwardServices& s, LoginSteps& login, PartnerLink& link, LinkState& st) {
    Forwarder fwd(s, link, st);
    for (unsigned asked = 1;; ++asked) {
        s.view.show(string_printf("Request Reverse Forward[link to %s(%s)] (%u) {%s} %sByte Free",
                                  st.linked_station.c_str(), st.forward_id.c_str(), asked,
                                  st.bbs_name.c_str(),
                                  free_space_text(login.free_bytes()).c_str()));
        link.send("F>\n");
        std::string line;
        ReadStatus r;
        // Empty lines are skipped, which also guarantees that line[0] exists below.
        while ((r = link.read_line(line, kReceiveWait)) == ReadStatus::kLine && line.empty()) {
        }
        if (r != ReadStatus::kLine) {
            if (r == ReadStatus::kTimeout) link.drop();
            return;
        }
        frame::log_event("RX ", 16, "%s > ZABU : %s", st.linked_station.c_str(), line.c_str());
        // A bare prompt such as "QQ2BBS>" ends up here too, so this is also how a partner with no
        // more mail ends the exchange.
        if (line[0] != 'S' && line[0] != 's') {
            s.view.show(
                string_printf(sjc("不正なエントリーコマンド(%s)が送られてきました"), line.c_str()));
            link.drop();
            return;
        }
        if (fwd.receive_entry(line) != SessionResult::kDone) return;
    }
}

}  // namespace

SessionResult forward_session(ForwardServices& s, LoginSteps& login, PartnerLink& link,
                              LinkState& st, const std::string& atl, char letter) {
    const auto now = [&] { return static_cast<std::uint32_t>(s.clock.unix_time()); };
    std::size_t waiting = 0;
    if (letter != 'R') waiting = pending_list(s.index, st.forward_id, false, now()).size();
    // H, E and R go on with nothing waiting, because they can still collect mail; F, N and U
    // return before the script runs.
    if (waiting == 0 && (letter == 'F' || letter == 'N' || letter == 'U')) {
        frame::log_event("FWD", 16, sjc("転送すべきメールはない(%d)"), static_cast<int>(waiting));
        return SessionResult::kDone;
    }
    if (login.run_script(atl) != SessionResult::kDone) return SessionResult::kFailed;
    st.linked_station = login.linked_station();
    st.partner_mode = true;
    st.plain_user = false;
    s.view.show("Success Link.. Wait System-ID");
    login.qso_open(st.linked_station, "ZABU (FWD)");
    // Declared after a successful link, so each later return writes the QSO record and a failed
    // script writes none.
    struct QsoClose {
        LoginSteps& login;
        ~QsoClose() { login.qso_close(); }
    } qso_close{login};

    switch (link.wait_data(kFirstWordWait)) {
        case ReadStatus::kLine:
            break;
        case ReadStatus::kTimeout:
            s.view.show(sj("時間切れです 相手局がシステムダウンしているか、回線が混んでいます"));
            frame::log_event("ERR", 16, "%s", sjc("DISCONNECTED 相手局からの応答がありません"));
            link.drop();
            return SessionResult::kFailed;
        default:  // f10 held, or the link went
            s.view.show(sj("強制解除"));
            link.drop();
            return SessionResult::kFailed;
    }
    bool system = true;  // the partner forwards: it gets our system ID and F>
    // A type named by the script leaves system true and no line is read here. Otherwise the first
    // line decides: without a leading '[' the partner gets neither our system ID nor F>.
    if (login.bbs_type() < 0) {
        std::string first;
        if (link.read_line(first, kReceiveWait) != ReadStatus::kLine) return SessionResult::kFailed;
        system = !first.empty() && first[0] == '[';
        if (system) login.system_id_received(first);
    }
    st.bbs_type = login.bbs_type();
    st.bbs_name = login.bbs_name(st.bbs_type);
    s.view.show(string_printf("Wait BBS Prompt [Link to %s system]", st.bbs_name.c_str()));
    // A system ID before the prompt counts even when the script named the
    // type: only the ID tells whether the partner offers FBB forwarding.
    if (login.wait_prompt(true) != PromptResult::kPrompt) return SessionResult::kFailed;
    // Read again because wait_prompt may have met a system ID that changed the type.
    st.bbs_type = login.bbs_type();
    st.bbs_name = login.bbs_name(st.bbs_type);
    if (system && login.login(st.forward_id) != SessionResult::kDone) return SessionResult::kFailed;

    if (login.fbb_mode() && s.cfg.fbb_protocol) {
        FbbDialogue(s, link, st).run(true);
        return SessionResult::kDone;
    }
    if (sends(letter)) {
        // The list is built afresh after the log-in, so its size can differ from the count that
        // led to the call.
        auto list = pending_list(s.index, st.forward_id, false, now(), &s.view);
        if (list.empty())
            s.view.show(sj("転送メッセージはありません"));
        else
            s.view.show(string_printf(sjc("%u 個のメッセージ転送します"),
                                      static_cast<unsigned>(list.size())));
        Forwarder fwd(s, link, st);
        for (std::size_t k = 0; k < list.size(); ++k) {
            s.view.title(string_printf("Forwarding %u of %u [%s]", static_cast<unsigned>(k + 1),
                                       static_cast<unsigned>(list.size()), st.bbs_name.c_str()));
            if (fwd.send_message(list[k]) != SessionResult::kDone) {
                s.view.show(sj("異常終了"));
                return SessionResult::kFailed;
            }
        }
    }
    if (system && letter != 'U') {
        reverse_forward(s, login, link, st);
        return SessionResult::kDone;
    }
    link.drop();
    return SessionResult::kDone;
}

}  // namespace zabu::forward
