/*
 * Runs the outgoing calls: an access run picks a forward-ID filter and walks the schedule, and
 * each entry goes either to the forwarding provider or to a home-BBS session. That session links
 * by script, waits for the prompt, logs in, settles entries left by an earlier run, fetches the
 * list into a file, selects from it and downloads the plan. Received lines pass through read_line,
 * which handles silence and paging. The BBS type, security flag and FBB flag are cleared for each
 * entry and filled during log-in, so commands that depend on them must come after the first
 * prompt.
 */
#include "homebbs/home_bbs.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "common/wildcard.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "homebbs/bbs_table.h"
#include "link/identify.h"
#include "link/tnc.h"
#include "platform/file.h"
#include "store/text_field.h"

namespace zabu::homebbs {
namespace {

constexpr std::int64_t kSilenceUs = 180'000'000;  // no data for this long drops the link

// The selection shows its lines, coloured by outcome, in the access window.
class SelectionLines : public LineView {
  public:
    explicit SelectionLines(AccessView& view) : view_(view) {}
    void show(int attr, std::string_view line) override {
        view_.window_text(attr, std::string(line) + "\n");
    }

  private:
    // Borrowed: the view has to outlive this object, which home_session keeps as a local for the
    // selection.
    AccessView& view_;
};

}  // namespace

// bbs_type is bound to the link session's own field, so setting it here changes it for everyone
// who reads the session; the ports must therefore outlive this object. The forwarding provider
// receives *this during construction, when the members declared earlier are already set up.
HomeBbs::HomeBbs(HomeDeps deps, std::vector<SelectionRule> rules)
    : bbs_type(deps.ports.session().bbs_type),
      d_(deps),
      rules_(std::move(rules)),
      paths_(deps.cfg, deps.index.files()),
      forwarding_(deps.forwarding.forwarding_for(*this, deps.scripts)) {}

std::uint32_t HomeBbs::now() const {
    return static_cast<std::uint32_t>(d_.ports.hub().clock().unix_time());
}

// Local time, because schedule letters, the same-hour guard and the list command go by the
// station's own hour.
int HomeBbs::hour_now() const { return local_tm(d_.ports.hub().clock().unix_time()).tm_hour; }

// ---- access run -------------------------------------------------------

bool HomeBbs::access_run(AccessKind kind, const std::string& one_station) {
    // Checks that may refuse the run come first. After them the window, the status messages and
    // the TNC reset are always paired, even when nothing is walked, and such a run returns true.
    const AccessKindInfo& info = access_kind_info(kind);
    auto& kb = d_.ports.hub().keyboard();
    if (kind == AccessKind::kTemporary) {
        // The Shift key is sampled at this moment and decides, with the time, what the guard
        // answers.
        auto v = temporary.check(d_.ports.hub().clock().unix_time(), kb.key_held(link::kScanShift));
        if (v == TemporaryAccessGuard::Verdict::kRefused) {
            // A refused run ends before failures_ is cleared, so failures() still tells about the
            // run before it.
            d_.sounds.fanfare();
            frame::notice(kRed, 200, "%s", sjc("何度も続けて[F.6]を押したらダメ！"));
            return false;
        }
        if (v == TemporaryAccessGuard::Verdict::kForced) {
            auto& e = d_.env.block();
            // Counted and written at once, so the count is kept even if the run does not finish.
            ++e.forced_access_count;
            d_.env.env_write();
            frame::notice(kYellow, 200, sjc("これは秘密ですよ!![%d]"),
                          static_cast<int>(e.forced_access_count));
            // The extra remark needs more than five forced runs and over a third as many as
            // write_mail: with 6 forced runs it appears at 17 (18 > 17) but not at 18.
            if (e.forced_access_count > 5 && e.forced_access_count * 3u > e.write_mail)
                frame::notice(kYellow, 200, "%s", sjc("ちょっと使いすぎじゃない？"));
        }
    }
    // A kind with a filter of its own ignores the station that was passed in.
    std::string filter = info.forward_filter ? info.forward_filter : one_station;
    failures_.clear();
    bool walk = true;
    if (kind == AccessKind::kOneStation) {
        // Asks the operator only when the caller gave no ID; a cancelled question leaves the
        // filter empty, which ends in no walk.
        if (filter.empty()) filter = d_.view.forward_id_ask().value_or("");
        if (filter.size() > 31) filter.resize(31);
        if (ascii_iequal(filter, "HOME")) {
            frame::notice(kRed, 200, "%s", sjc("HOMEは指定できません"));
            walk = false;
        }
        // Nothing typed: nothing to call.
        if (filter.empty()) walk = false;
    }
    const std::string& title = sj(info.title);
    frame::log_event("ACS", 8, "%s", title.c_str());
    d_.view.window_open(title);
    const bool announce = d_.cfg.async_msg_acc_status;
    if (announce) d_.status.status_send(info.code);
    bool ok = true;
    if (walk) ok = schedule_walk(filter, info.filter);
    // Done after the walk whatever its result, and also when there was no walk.
    link::tnc_setup(d_.ports, link::SetupPhase::kSessionEnd);
    d_.view.window_close();
    frame::log_event("ACS", 8, "%s", sjc("自動アクセス終了"));
    if (announce) d_.status.status_send("AC");
    return ok;
}

// Goes through all entries even after one fails; the result is false if at least one failed or the
// section is missing.
bool HomeBbs::schedule_walk(const std::string& forward_filter, ListFilter filter) {
    auto entries = schedule_read(d_.cfg);
    if (!entries) {
        frame::notice(kRed, 200, sjc("Section %s が見つかりません"), "[access]");
        return false;
    }
    bool ok = true;
    // Taken once, so a long run that passes into the next hour still uses the letters of the hour
    // it began in.
    const int hour = hour_now();
    for (const auto& e : *entries) {
        char letter = access_letter(e, hour);
        // Logged before the filter is applied, so entries that are passed over appear in the log
        // too.
        frame::log_event("ACS", 16, sjc("アクセス (%s/%s/%c)"), e.forward_id.c_str(), e.atl.c_str(),
                         letter ? letter : ' ');
        if (!forward_id_passes(e.forward_id, forward_filter)) continue;
        // File forwarding needs no access session. Its failure makes the result false but adds no
        // text to failures_.
        if (letter == 'Z') {
            if (forwarding_.file_forward(e.forward_id) != session::SessionResult::kDone) ok = false;
            continue;
        }
        if (!access_session(e, letter, filter)) {
            ok = false;
            // The letter is never 0 here, since access_session returns true for an entry outside
            // its hours.
            std::string failed = string_printf(sjc("アクセス (%s/%s/%c) は完了しませんでした"),
                                               e.forward_id.c_str(), e.atl.c_str(), letter);
            // The reason is added only when the port reports one, so a failure without line
            // trouble keeps the plain text.
            const std::string& why = d_.ports.line_trouble(d_.ports.session().port);
            if (!why.empty()) failed += ": " + why;
            frame::log_event("ERR", 8, "%s", failed.c_str());
            failures_.push_back(std::move(failed));
        }
    }
    return ok;
}

bool HomeBbs::access_session(const AccessEntry& e, char letter, ListFilter filter) {
    d_.view.window_open(sj("アクセス開始"));
    d_.view.window_text(kWhite,
                        string_printf(sjc("転送ID:%s  転送種類:%c  制御ファイル:%s\n"),
                                      e.forward_id.c_str(), letter ? letter : ' ', e.atl.c_str()));
    // Clears what the previous entry's BBS left behind; otherwise its type or FBB mode would shape
    // the commands sent to this one.
    bbs_type = kBbsUnknown;
    peer_security = fbb_mode = false;
    d_.ports.session().forward_id = e.forward_id;
    bool ok = true;
    // Letter 0 is tested by itself because it means no access this hour. An entry outside its
    // hours is cancelled without counting as a failure.
    if (letter == 0 || std::string_view("BHFENRSWUZ").find(letter) == std::string_view::npos) {
        d_.view.window_text(kWhite, sj("指定時間外ですので、キャンセルします"));
    } else if (home_letter(letter)) {
        // Only a B access that is not limited to personal mail is held to the hourly guard; for
        // others pass() is not called at all. A refusal here leaves ok true.
        bool guarded = letter == 'B' && !filter.personal_only;
        if (guarded && !same_hour.pass(hour_now())) {
            frame::notice(kRed, 200, "%s", sjc("規定回数を超えましたので、キャンセルします"));
        } else {
            ok = home_session(e.atl, letter, filter);
        }
    } else {
        ok = forwarding_.forward_session(e.forward_id, e.atl, letter) ==
             session::SessionResult::kDone;
    }
    // Reached after success and failure alike. The port is checked to be in use before its record
    // is read, and RTS is lowered only on the FBB serial kind.
    const int port = d_.ports.current_port();
    if (d_.ports.in_use(port) && d_.ports.record(port).tnc == link::kTncSerialFbb)
        d_.ports.port_set_rts(port, false);
    d_.view.window_close();
    return ok;
}

// ---- home-BBS session -------------------------------------------------

bool HomeBbs::home_session(const std::string& atl, char letter, ListFilter filter) {
    auto& ports = d_.ports;
    // Input left from earlier traffic must not be read as an answer by the script that follows.
    link::tnc_drain(ports, ports.current_port());
    // The script did not link, so there is no link to drop.
    if (d_.scripts.run(atl) != ScriptResult::kLinked) return false;
    bbs_type = d_.scripts.bbs_type();
    const std::string station = ports.session().linked_station;
    frame::log_event("ATC", 8, sjc("HOMEBBS(%s)に接続成功"), station.c_str());
    d_.handoff.qso_open(station, "ZABU (ZABU method Download)");
    ++d_.env.block().homebbs_access;
    d_.env.env_write();
    const int port = ports.current_port();
    // W is allowed only on a direct line, which can be tested only now that the script has settled
    // the port.
    if (letter == 'W' && !link::tnc_is_direct_line(ports.record(port).tnc)) {
        frame::notice(kRed, 200, "%s", sjc(" W指定はできません"));
        link::link_disconnect(ports);
        return false;
    }
    // This first wait also looks for the system ID line, which may replace the type the script
    // gave. The test for an unknown type therefore has to follow it.
    if (wait_prompt(true) != LinkResult::kDone) return false;
    if (bbs_type == kBbsUnknown) {
        frame::notice(kRed, 200, "%s", sjc("ホームBBSのタイプが不正です"));
        link::link_disconnect(ports);
        return false;
    }
    // The session lists and reads: an FBB system that saw F in our system ID
    // would take nothing but batch forwarding lines.
    fbb_mode = false;
    // A ZABU peer gets our ID whatever the setting says. With fbb_mode now false, finish_login
    // always goes through the security check, if one is due, and waits for the next prompt.
    if (d_.cfg.send_systemid || bbs_type == kBbsZabu) {
        ports.port_send_text(own_system_id(d_.cfg, false) + "\n");
        if (finish_login(ports.session().forward_id) != session::SessionResult::kDone) return false;
    }
    // Each command is followed by its own wait for the prompt, so its answer is not mistaken for
    // part of the message list.
    if (bbs_type == kBbsZabu) {
        ports.port_send_text("Auto Access\n");
        if (wait_prompt(false) != LinkResult::kDone) return false;
    }
    if (letter == 'W') {
        ports.port_send_text("@\n");
        if (wait_prompt(false) != LinkResult::kDone) return false;
    }
    // Recorded only after log-in is complete; an attempt that failed earlier leaves the old time
    // in place.
    d_.env.block().homebbs_last_access = now();
    d_.env.env_write();
    // Outgoing mail goes first, and if that fails nothing is listed or downloaded.
    if (d_.cfg.zabu_protocol_version < 900) {
        if (forwarding_.send_up("HOME") != session::SessionResult::kDone) return false;
    }
    // Before the list: a line it brings must not be taken for one of a
    // killed run's entries.
    inflight_recover();
    int listed = fetch_list(letter, filter);
    // A negative count is a failed fetch. Zero is valid and goes on through selection and
    // download.
    if (listed < 0) return false;
    d_.view.window_open(sj("メッセージ自動選択中"));
    SelectionLines shown(d_.view);
    SelectResult sel = select_messages(d_.cfg, rules_, paths_, bbs_type, filter, &shown);
    d_.view.window_close();
    // Runs after the selection has closed its window and before the plan is built, so the counters
    // are up to date even if the download fails.
    after_selection(d_.cfg, d_.env, counters, sel.lines, sel.highest, filter);
    DownloadPlan plan = plan_build(paths_, filter);
    // Only a download that ended with the link up is followed by the goodbye; otherwise there may
    // be no link left to say it on. The list file is removed either way.
    const bool ok = download(plan) == LinkResult::kDone;
    if (ok) end_session();
    paths_.files.remove(paths_.lst);
    frame::log_event("ATD", 8, "%s", sjc("HOMSBBSアクセス終了"));
    return ok;
}

// Returns the value of the link read, 0 or more, or else kLinkLost or kReadFailed. Callers never
// see a paging prompt.
int HomeBbs::read_line(std::string& line, std::size_t size) {
    auto& ports = d_.ports;
    const int port = ports.current_port();
    // A BBS that pages ends each page of a long answer with a prompt and no
    // line end, and waits; a line end goes on.
    //   bbs: "...\r\nENTER = continue, A = Abort, R/V # = Read message # ->"
    //   us:  "\r"
    const char* paging = bbs_row(bbs_type).paging_prompt;
    int n;
    for (;;) {
        // Set anew for each pass, so the three minutes count from the last page and not from the
        // start of a long answer.
        std::int64_t deadline = ports.hub().clock().monotonic_us() + kSilenceUs;
        n = link::line_read(ports, port, line, size + 2, true, deadline, paging);
        // Goes round again only if this BBS type has a paging prompt and the line matches it (0
        // means a match). The test for '>' rules out ordinary lines before the pattern is tried.
        if (!(paging && n >= 0 && line.ends_with('>') && wildcard_match(line, paging) == 0)) break;
        send_logged("\n");
    }
    // The link is dropped here, so callers get kLinkLost and need not disconnect themselves.
    if (n == link::kLineTimedOut) {
        d_.view.window_text(kRed, sj("時間切れです\n"));
        frame::log_event("ERR", 10, "%s", sjc("時間切れにより回線切断"));
        link::link_disconnect(ports);
        return kLinkLost;
    }
    if (n == link::kLineAborted) return kReadFailed;
    if (n < 0) return kReadFailed;
    // A blank line also gives 0 and an empty string; it means a lost link only when the port has
    // nothing more to deliver.
    if (n == 0 && line.empty() && ports.line_drained(port)) return kLinkLost;
    return n;
}

// Reads and discards lines until one ends in a prompt. There is no limit on their number, only the
// silence limit of each read.
LinkResult HomeBbs::wait_prompt(bool detect) {
    std::string line;
    for (;;) {
        int n = read_line(line, 256);
        if (n == kReadFailed) {
            // f10: the link is dropped already; a port gone cannot read.
            return d_.ports.in_use(d_.ports.current_port()) ? LinkResult::kLost
                                                            : LinkResult::kFailed;
        }
        if (n == kLinkLost) return LinkResult::kLost;
        // Only the first line starting with '[' is taken as the system ID; later ones cannot
        // change the type or flags.
        if (detect && !line.empty() && line[0] == '[') {
            system_id_received(line);
            detect = false;
        }
        // Checked before the prompt test, so a line that reports the end of the link is not
        // learned as a prompt.
        if (link::link_check(d_.ports, line) < 0) return LinkResult::kLost;
        if (prompt_line_ends(line)) {
            // The learned pattern is what is_prompt later uses to find the end of the list.
            prompt.learn(line);
            return LinkResult::kDone;
        }
    }
}

void HomeBbs::system_id_received(std::string_view line) {
    SystemId id = system_id_parse(line);
    bbs_type = id.type;
    peer_security = id.security;
    // With the protocol switched off fbb_mode keeps its value, which access_session set to false
    // before linking.
    if (d_.cfg.fbb_protocol) fbb_mode = id.fbb;
}

session::SessionResult HomeBbs::finish_login(const std::string& forward_id) {
    using session::SessionResult;
    // In FBB mode no further prompt is awaited, and the security exchange is left out as well.
    if (fbb_mode) return SessionResult::kDone;
    // A passed check is followed by the peer's next prompt like any log-in;
    // taken here, it cannot be read as the answer to the first command.
    if (peer_security && d_.cfg.security &&
        d_.security.exchange(forward_id) != SessionResult::kDone) {
        link::link_disconnect(d_.ports);
        return SessionResult::kFailed;
    }
    // A lost link and a failed read both come back as kFailed.
    return wait_prompt(false) == LinkResult::kDone ? SessionResult::kDone : SessionResult::kFailed;
}

void HomeBbs::end_session() { link::link_bye(d_.ports); }

bool HomeBbs::is_prompt(std::string_view line) const {
    return prompt.is_prompt(line, d_.cfg.homebbs_prompt);
}

void HomeBbs::send_logged(const std::string& commands) {
    d_.ports.port_send_text(commands);
    // One log line per command line: several may go out in one write.
    std::string_view rest = commands;
    // For "R 1\nR 2\n" the text goes out in one write and is logged as "R 1" and "R 2"; the final
    // line end leaves rest empty and adds no third entry. Since the test comes last, a lone "\n"
    // is still logged once, as an empty command.
    do {
        std::size_t end = rest.find('\n');
        std::string shown(rest.substr(0, end));
        rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
        frame::log_event("TX ", 8, "ZABU > %s : %s", d_.ports.session().linked_station.c_str(),
                         shown.c_str());
    } while (!rest.empty());
}

// ---- message list -----------------------------------------------------

int HomeBbs::fetch_list(char letter, ListFilter filter) {
    // Asks for the list relative to the last number kept in the environment block. The command is
    // sent before the file is opened, so a failure to create the file has to drop the link while
    // the answer is on its way.
    std::string command = list_command(d_.cfg, bbs_type, d_.env.block().homebbs_last_number, letter,
                                       hour_now(), filter);
    send_logged(command);
    d_.view.window_title(
        string_printf(sjc("メッセージリスト取得中 {%s}"), bbs_row(bbs_type).shown_name));
    platform::File f(paths_.files);
    if (int e = f.create_new(paths_.lst); e != 0) {
        frame::notice(kRed, 200, "%s: %s", paths_.lst.c_str(), std::strerror(e));
        link::link_disconnect(d_.ports);
        return kReadFailed;
    }
    std::uint64_t written = 0;
    int write_error = 0;
    int count = 0;
    int result = 0;
    std::string line;
    // The list is kept in Shift-JIS, so the selection's patterns and the
    // records made from it see the characters the BBS meant.
    const Charset set = link::partner_charset(d_.ports);
    for (;;) {
        int n = read_line(line, 1024);
        // link_check sees the line only when one was really read; a negative result has no line to
        // judge.
        bool lost = n == kLinkLost || (n >= 0 && link::link_check(d_.ports, line) < 0);
        if (n == kReadFailed || lost) {
            frame::log_event("ERR", 8, "%s", sjc("リスト取得途中で回線切断されました"));
            // Only a failed read still needs the disconnect; on a lost link there is nothing left
            // to drop.
            if (n == kReadFailed) link::link_disconnect(d_.ports);
            result = n == kReadFailed ? kReadFailed : kLinkLost;
            break;
        }
        // The prompt ends the list and must be tested first, because a prompt without a message
        // number would be skipped by the next test.
        if (is_prompt(line)) break;
        if (list_line_number(line) == 0) continue;
        const std::string text = text_to_sjis(line, set).text + "\r\n";
        // After the first write error nothing more is written, but reading goes on to the prompt
        // so the answer is fully taken before the error is handled.
        if (write_error == 0 &&
            f.write_at(written, text.data(), text.size()) != static_cast<long>(text.size()))
            write_error = f.error();
        written += text.size();
        ++count;
    }
    f.close();
    // A list the file did not take whole would select from a part.
    if (write_error != 0 && result == 0) {
        frame::notice(kRed, 200, "%s: %s", paths_.lst.c_str(),
                      frame::file_error_text(write_error).c_str());
        link::link_disconnect(d_.ports);
        return kReadFailed;
    }
    if (result != 0) return result;
    if (count > 0) {
        auto& e = d_.env.block();
        // The total is kept in 16 bits and wraps: 65530 plus 10 is stored as 4.
        e.download_list = static_cast<std::uint16_t>(e.download_list + count);
        frame::log_event("   ", 8, sjc("%d個のリスト取得（総計%u個）"), count,
                         unsigned{e.download_list});
        d_.env.env_write();
    }
    return count;
}

}  // namespace zabu::homebbs
