#include "homebbs/home_bbs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "homebbs/bbs_table.h"
#include "homebbs/budget.h"
#include "homebbs/headers.h"
#include "homebbs/read_decoration.h"
#include "link/tnc.h"
#include "platform/file.h"
#include "store/text_field.h"

namespace zabu::homebbs {
namespace {

using store::field_get;
using store::field_set;

// A message file that cannot be written (a full disk) ends the run with the
// write error. The part written goes first, so its room is free again and
// no body lies without its record; the entry stays on its list (the journal
// names it as not stored) and the next access reads it again.
[[noreturn]] void body_write_failed(platform::File& out, const std::string& body) {
    const int e = out.error();
    out.close();
    out.file_system().remove(body);
    frame::notice(kRed, 200, "%s: %s", body.c_str(), std::strerror(e));
    frame::fatal_file_error(42, body, e);
}

constexpr std::int64_t kSilenceUs = 180'000'000;  // no data for this long drops the link

// The selection shows its lines, coloured by outcome, in the access window.
class SelectionLines : public LineView {
  public:
    explicit SelectionLines(AccessView& view) : view_(view) {}
    void show(int attr, std::string_view line) override {
        view_.window_text(attr, std::string(line) + "\n");
    }

  private:
    AccessView& view_;
};

}  // namespace

HomeBbs::HomeBbs(HomeDeps deps, std::vector<SelectionRule> rules)
    : bbs_type(deps.ports.session().bbs_type),
      d_(deps),
      rules_(std::move(rules)),
      paths_(deps.cfg, deps.index.files()),
      forwarding_(deps.forwarding.forwarding_for(*this, deps.scripts)) {}

std::uint32_t HomeBbs::now() const {
    return static_cast<std::uint32_t>(d_.ports.hub().clock().unix_time());
}

int HomeBbs::hour_now() const {
    std::time_t t = static_cast<std::time_t>(d_.ports.hub().clock().unix_time());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_hour;
}

// ---- access run -------------------------------------------------------

bool HomeBbs::access_run(AccessKind kind, const std::string& one_station) {
    const AccessKindInfo& info = access_kind_info(kind);
    auto& kb = d_.ports.hub().keyboard();
    if (kind == AccessKind::kTemporary) {
        auto v = temporary.check(d_.ports.hub().clock().unix_time(), kb.key_held(link::kScanShift));
        if (v == TemporaryAccessGuard::Verdict::kRefused) {
            d_.sounds.fanfare();
            frame::notice(kRed, 200, "%s", sjc("何度も続けて[F.6]を押したらダメ！"));
            return false;
        }
        if (v == TemporaryAccessGuard::Verdict::kForced) {
            auto& e = d_.env.block();
            ++e.forced_access_count;
            d_.env.env_write();
            frame::notice(kYellow, 200, sjc("これは秘密ですよ!![%d]"),
                          static_cast<int>(e.forced_access_count));
            if (e.forced_access_count > 5 && e.forced_access_count * 3u > e.write_mail)
                frame::notice(kYellow, 200, "%s", sjc("ちょっと使いすぎじゃない？"));
        }
    }
    std::string filter = info.forward_filter ? info.forward_filter : one_station;
    failures_.clear();
    bool walk = true;
    if (kind == AccessKind::kOneStation) {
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
    link::tnc_setup(d_.ports, link::SetupPhase::kSessionEnd);
    d_.view.window_close();
    frame::log_event("ACS", 8, "%s", sjc("自動アクセス終了"));
    if (announce) d_.status.status_send("AC");
    return ok;
}

bool HomeBbs::schedule_walk(const std::string& forward_filter, ListFilter filter) {
    auto entries = schedule_read(d_.cfg);
    if (!entries) {
        frame::notice(kRed, 200, sjc("Section %s が見つかりません"), "[access]");
        return false;
    }
    bool ok = true;
    const int hour = hour_now();
    for (const auto& e : *entries) {
        char letter = access_letter(e, hour);
        frame::log_event("ACS", 16, sjc("アクセス (%s/%s/%c)"), e.forward_id.c_str(), e.atl.c_str(),
                         letter ? letter : ' ');
        if (!forward_id_passes(e.forward_id, forward_filter)) continue;
        if (letter == 'Z') {
            if (forwarding_.file_forward(e.forward_id) != session::SessionResult::kDone) ok = false;
            continue;
        }
        if (!access_session(e, letter, filter)) {
            ok = false;
            std::string failed = string_printf(sjc("アクセス (%s/%s/%c) は完了しませんでした"),
                                               e.forward_id.c_str(), e.atl.c_str(), letter);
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
    bbs_type = kBbsUnknown;
    peer_security = fbb_mode = false;
    d_.ports.session().forward_id = e.forward_id;
    bool ok = true;
    if (letter == 0 || std::string_view("BHFENRSWUZ").find(letter) == std::string_view::npos) {
        d_.view.window_text(kWhite, sj("指定時間外ですので、キャンセルします"));
    } else if (home_letter(letter)) {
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
    const int port = d_.ports.current_port();
    if (d_.ports.in_use(port) && d_.ports.record(port).tnc == link::kTncSerialFbb)
        d_.ports.port_set_rts(port, false);
    d_.view.window_close();
    return ok;
}

// ---- home-BBS session -------------------------------------------------

bool HomeBbs::home_session(const std::string& atl, char letter, ListFilter filter) {
    auto& ports = d_.ports;
    link::tnc_drain(ports, ports.current_port());
    if (d_.scripts.run(atl) != ScriptResult::kLinked) return false;
    bbs_type = d_.scripts.bbs_type();
    const std::string station = ports.session().linked_station;
    frame::log_event("ATC", 8, sjc("HOMEBBS(%s)に接続成功"), station.c_str());
    d_.handoff.qso_open(station, "ZABU (ZABU method Download)");
    ++d_.env.block().homebbs_access;
    d_.env.env_write();
    const int port = ports.current_port();
    if (letter == 'W' && !link::tnc_is_direct_line(ports.record(port).tnc)) {
        frame::notice(kRed, 200, "%s", sjc(" W指定はできません"));
        link::link_disconnect(ports);
        return false;
    }
    if (wait_prompt(true) != LinkResult::kDone) return false;
    if (bbs_type == kBbsUnknown) {
        frame::notice(kRed, 200, "%s", sjc("ホームBBSのタイプが不正です"));
        link::link_disconnect(ports);
        return false;
    }
    // The session lists and reads: an FBB system that saw F in our system ID
    // would take nothing but batch forwarding lines.
    fbb_mode = false;
    if (d_.cfg.send_systemid || bbs_type == kBbsZabu) {
        ports.port_send_text(own_system_id(d_.cfg, false) + "\n");
        if (finish_login(ports.session().forward_id) != session::SessionResult::kDone) return false;
    }
    if (bbs_type == kBbsZabu) {
        ports.port_send_text("Auto Access\n");
        if (wait_prompt(false) != LinkResult::kDone) return false;
    }
    if (letter == 'W') {
        ports.port_send_text("@\n");
        if (wait_prompt(false) != LinkResult::kDone) return false;
    }
    d_.env.block().homebbs_last_access = now();
    d_.env.env_write();
    if (d_.cfg.zabu_protocol_version < 900) {
        if (forwarding_.send_up("HOME") != session::SessionResult::kDone) return false;
    }
    // Before the list: a line it brings must not be taken for one of a
    // killed run's entries.
    inflight_recover();
    int listed = fetch_list(letter, filter);
    if (listed < 0) return false;
    d_.view.window_open(sj("メッセージ自動選択中"));
    SelectionLines shown(d_.view);
    SelectResult sel = select_messages(d_.cfg, rules_, paths_, bbs_type, filter, &shown);
    d_.view.window_close();
    after_selection(d_.cfg, d_.env, counters, sel.lines, sel.highest, filter);
    DownloadPlan plan = plan_build(paths_, filter);
    const bool ok = download(plan) == LinkResult::kDone;
    if (ok) end_session();
    paths_.files.remove(paths_.lst);
    frame::log_event("ATD", 8, "%s", sjc("HOMSBBSアクセス終了"));
    return ok;
}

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
        std::int64_t deadline = ports.hub().clock().monotonic_us() + kSilenceUs;
        n = link::line_read(ports, port, line, size + 2, true, deadline, paging);
        if (!(paging && n >= 0 && line.ends_with('>') && wildcard_match(line, paging) == 0)) break;
        send_logged("\n");
    }
    if (n == link::kLineTimedOut) {
        d_.view.window_text(kRed, sj("時間切れです\n"));
        frame::log_event("ERR", 10, "%s", sjc("時間切れにより回線切断"));
        link::link_disconnect(ports);
        return kLinkLost;
    }
    if (n == link::kLineAborted) return kReadFailed;
    if (n < 0) return kReadFailed;
    if (n == 0 && line.empty() && ports.line_drained(port)) return kLinkLost;
    return n;
}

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
        if (detect && !line.empty() && line[0] == '[') {
            system_id_received(line);
            detect = false;
        }
        if (link::link_check(d_.ports, line) < 0) return LinkResult::kLost;
        if (prompt_line_ends(line)) {
            prompt.learn(line);
            return LinkResult::kDone;
        }
    }
}

void HomeBbs::system_id_received(std::string_view line) {
    SystemId id = system_id_parse(line);
    bbs_type = id.type;
    peer_security = id.security;
    if (d_.cfg.fbb_protocol) fbb_mode = id.fbb;
}

session::SessionResult HomeBbs::finish_login(const std::string& forward_id) {
    using session::SessionResult;
    if (fbb_mode) return SessionResult::kDone;
    // A passed check is followed by the peer's next prompt like any log-in;
    // taken here, it cannot be read as the answer to the first command.
    if (peer_security && d_.cfg.security &&
        d_.security.exchange(forward_id) != SessionResult::kDone) {
        link::link_disconnect(d_.ports);
        return SessionResult::kFailed;
    }
    return wait_prompt(false) == LinkResult::kDone ? SessionResult::kDone : SessionResult::kFailed;
}

void HomeBbs::end_session() { link::link_bye(d_.ports); }

bool HomeBbs::is_prompt(std::string_view line) const {
    return prompt.is_prompt(line, d_.cfg.homebbs_prompt);
}

void HomeBbs::send_logged(const std::string& command) {
    d_.ports.port_send_text(command);
    std::string shown = command;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    frame::log_event("TX ", 8, "ZABU > %s : %s", d_.ports.session().linked_station.c_str(),
                     shown.c_str());
}

// ---- message list -----------------------------------------------------

int HomeBbs::fetch_list(char letter, ListFilter filter) {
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
    for (;;) {
        int n = read_line(line, 1024);
        bool lost = n == kLinkLost || (n >= 0 && link::link_check(d_.ports, line) < 0);
        if (n == kReadFailed || lost) {
            frame::log_event("ERR", 8, "%s", sjc("リスト取得途中で回線切断されました"));
            if (n == kReadFailed) link::link_disconnect(d_.ports);
            result = n == kReadFailed ? kReadFailed : kLinkLost;
            break;
        }
        if (is_prompt(line)) break;
        if (list_line_number(line) == 0) continue;
        const std::string text = line + "\r\n";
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
        e.download_list = static_cast<std::uint16_t>(e.download_list + count);
        frame::log_event("   ", 8, sjc("%d個のリスト取得（総計%u個）"), count,
                         unsigned{e.download_list});
        d_.env.env_write();
    }
    return count;
}

// ---- download ---------------------------------------------------------

bool journal_settle(const ListPaths& paths, store::Index& index, std::vector<std::string> done,
                    const std::vector<std::string>& rest) {
    for (const auto& e : inflight_read(paths)) {
        // A message stored killed was put back on purpose.
        bool committed = e.storage_number != 0 && index.record_find(e.storage_number) == 0 &&
                         index.buffer().receive_date == e.receive_date &&
                         !(index.buffer().status & store::kStatusKilled);
        if (e.storage_number == 0 || committed) done.push_back(e.line);
    }
    if (!plan_settle(paths, done, rest)) return false;
    inflight_end(paths);
    return true;
}

bool HomeBbs::plan_settle_from_journal(const std::vector<std::string>& done,
                                       const std::vector<std::string>& rest) {
    return journal_settle(paths_, d_.index, done, rest);
}

void HomeBbs::inflight_recover() { plan_settle_from_journal({}, {}); }

LinkResult HomeBbs::download(const DownloadPlan& plan) {
    const int port = d_.ports.current_port();
    DownloadRun run;
    run.timed = deadline_applies(d_.ports.record(port).tnc);
    run.deadline = d_.ports.hub().clock().monotonic_us() +
                   std::int64_t{download_budget(d_.cfg, hour_now())} * 1'000'000;
    const std::size_t n = plan.lines.size();
    std::size_t handled = 0;
    LinkResult result = LinkResult::kDone;
    // What this run did, should the journal be unreadable by the end.
    std::vector<std::string> done;
    for (std::size_t k = 0; k < n; ++k) {
        const std::string* next = k + 1 < n ? &plan.lines[k + 1] : nullptr;
        Outcome o = download_one(plan.lines[k], k, n, next, run);
        if (o.done) {
            handled = k + 1;
            done.push_back(plan.lines[k]);
        }
        if (o.stop) {
            result = *o.stop;
            break;
        }
        // A command already out is answered whatever the clock says.
        if (run.next_sent_us < 0 && run.past_deadline(d_.ports.hub().clock()) && next) {
            frame::notice(kYellow, 200, "%s", sjc("アクセス時間が制限時間を超えました"));
            frame::notice(kYellow, 200, "%s", sjc("  残りは次回のお楽しみ･････  "));
            break;
        }
    }
    std::vector<std::string> rest(plan.lines.begin() + static_cast<std::ptrdiff_t>(handled),
                                  plan.lines.end());
    if (!plan_settle_from_journal(done, rest) && !rest.empty()) link::link_disconnect(d_.ports);
    return result;
}

bool HomeBbs::DownloadRun::past_deadline(platform::Clock& clock) const {
    return timed && clock.monotonic_us() > deadline;
}

std::string HomeBbs::read_command(const ListFields& f) const {
    const bool own = ascii_iequal(f.to, d_.cfg.mycall);
    const char* read = (d_.cfg.dl_routeheader || own) ? bbs_row(bbs_type).read_command : "R";
    return string_printf("%s %lu\n", read, static_cast<unsigned long>(f.number));
}

HomeBbs::Outcome HomeBbs::download_one(const std::string& line, std::size_t k, std::size_t n,
                                       const std::string* next, DownloadRun& run) {
    const config::Config& cfg = d_.cfg;
    auto& ports = d_.ports;
    auto& clock = ports.hub().clock();
    const std::int64_t deadline = run.deadline;
    std::uint32_t& total = run.total;
    // The previous message sent this entry's command before it was committed.
    const std::int64_t sent_us = run.next_sent_us;
    run.next_sent_us = -1;
    store::IndexRecord r;
    d_.index.record_new(r, ports.session().linked_station);
    if (r.record_number > store::kMaxRecords) {
        frame::notice(kRed, 200, "%s", sjc("メール数が最大処理数を超えました"));
        return {false, LinkResult::kDone};
    }
    ListFields f = list_fields(line, bbs_type, cfg.allow_field_char);
    field_set(r.to, f.to);
    if (f.type) r.type = f.type;
    if (!f.from.empty()) field_set(r.from, f.from);
    field_set(r.to_bbs, f.bbs);
    field_set(r.subject, width_cut(f.subject, store::kSubjectWidth - 2));
    r.size = static_cast<std::uint16_t>(f.size > 0xFFFF ? 0xFFFF : f.size);
    // FBB names the origin only in R: lines; FBB 7 prints none for mail
    // entered at the home BBS itself, which is then the origin.
    if (bbs_type == kBbsF6fbb) field_set(r.from_bbs, "");
    if (bbs_type == kBbsFbb7) field_set(r.from_bbs, ports.session().linked_station);
    const bool route_lines = bbs_type == kBbsF6fbb || bbs_type == kBbsFbb7;
    const bool own = ascii_iequal(f.to, cfg.mycall);

    d_.view.window_title(string_printf(sjc("ダウンロード中 [%u/%u]  格納番号:%u {%s}"),
                                       static_cast<unsigned>(k + 1), static_cast<unsigned>(n),
                                       unsigned{r.message_number}, bbs_row(bbs_type).shown_name));
    d_.view.window_text(kWhite, line + "\n");
    d_.sounds.mail_sounds(f.to, f.from);
    TransferStatus status;
    status.list_size = f.size;
    status.total_bytes = total;
    auto show_status = [&](std::uint32_t bytes, std::int64_t first_us, bool done = false) {
        status.done = done;
        std::int64_t t = clock.monotonic_us();
        status.remaining_s = (deadline - t) / 1'000'000;
        status.this_bytes = bytes;
        status.total_bytes = total + bytes;
        std::int64_t secs = first_us < 0 ? 0 : (t - first_us) / 1'000'000;
        status.rate = secs > 0 ? static_cast<int>(bytes / secs) : -1;
        d_.view.transfer_status(status);
    };
    show_status(0, -1);
    // In the journal before its record can be, so a run killed from here on
    // knows whether this entry's record was committed. (When its command went
    // out early, the record comes only after this message is read.)
    if (!inflight_begin(paths_, {r.message_number, r.receive_date, line})) {
        // Unnamed, its record could be stored again after a kill: nothing
        // more is read (a message already coming is dropped with the link).
        const int err = errno;
        frame::notice(kRed, 200, "%s: %s", paths_.inflight.c_str(),
                      frame::file_error_text(err).c_str());
        frame::log_event("ERR", 8, "%s: %s", paths_.inflight.c_str(), std::strerror(err));
        link::link_disconnect(ports);
        return {false, LinkResult::kFailed};
    }
    const std::int64_t started = sent_us >= 0 ? sent_us : clock.monotonic_us();
    if (sent_us < 0) send_logged(read_command(f));

    const std::string body = d_.index.body_path(r.message_number);
    platform::File out(d_.index.files());
    if (int e = out.create_new(body); e != 0) {
        frame::notice(kRed, 200, "%s: %s", body.c_str(), std::strerror(e));
        frame::fatal_file_error(12, body, e);
    }
    std::uint64_t written = 0;
    const BbsRow& row = bbs_row(bbs_type);
    unsigned flags = 0;
    std::string text;
    std::int64_t first_us = -1;
    std::uint32_t bytes = 0;
    auto fail_header = [&](LinkResult stop) {
        out.close();
        d_.index.files().remove(body);
        return Outcome{false, stop};
    };
    // The header block.
    for (;;) {
        int got = read_line(text, 1023);
        if (first_us < 0) first_us = clock.monotonic_us();
        if (got == kReadFailed) {
            link::link_disconnect(ports);
            return fail_header(LinkResult::kFailed);
        }
        if (got == kLinkLost || link::link_check(ports, text) < 0) {
            frame::log_event("ERR", 8, "%s", sjc("メッセージを待つ途中で回線が切断されました"));
            return fail_header(LinkResult::kLost);
        }
        if (is_prompt(text)) {
            frame::log_event("ERR", 8, sjc("ダウンロード失敗 fail code is %04x"), flags);
            frame::log_event("ERR", 8, "%s", line.c_str());
            out.close();
            d_.index.files().remove(body);
            inflight_skipped(paths_, line);
            return {true, std::nullopt};
        }
        if (text.empty()) break;
        char mark = 0;
        if (wildcard_match(text, row.patterns[kHeaderId]) == 0) {
            parse_message_id(r, text);
            flags |= 1;
            mark = 'M';
        } else if (wildcard_match(text, row.patterns[kHeaderDate]) == 0) {
            parse_date(r, text, now());
            flags |= 4;
            mark = 'D';
        } else if (wildcard_match(text, row.patterns[kHeaderFrom]) == 0) {
            parse_from(r, text, cfg);
            flags |= 2;
            mark = 'F';
        } else if (wildcard_match(text, row.patterns[kHeaderSubject]) == 0) {
            parse_subject(r, text);
            flags |= 8;
            mark = 'S';
        } else if (wildcard_match(text, row.patterns[kHeaderTo]) == 0) {
            parse_to(r, text, cfg);
            flags |= 16;
            mark = 'T';
        } else if (wildcard_match(text, row.bid_pattern) == 0) {
            parse_bulletin_id(r, text);
            mark = 'B';
        }
        if (mark) d_.view.header_mark(mark);
        bytes += static_cast<std::uint32_t>(text.size() + 2);
        show_status(bytes, first_us);
        if ((flags & 30) == 30) break;
    }
    if ((flags & 30) == 30) d_.view.header_mark('*');
    if ((flags & 30) != 30) {
        frame::notice(kRed, 200, "%s", sjc("メッセージヘッダーが正常に受信できていません"));
        auto ok = [&](unsigned bit) { return (flags & bit) ? "OK" : "FAIL"; };
        frame::log_event("ERR", 8, "Message-ID: %s", ok(1));
        frame::log_event("ERR", 8, "From: %s", ok(2));
        frame::log_event("ERR", 8, "Date: %s", ok(4));
        frame::log_event("ERR", 8, "Subject: %s", ok(8));
        frame::log_event("ERR", 8, "To: %s", ok(16));
    }
    // The body, up to the prompt. A block that ended complete may still have
    // its blank separator line to come; it is not part of the body.
    bool separator = (flags & 30) == 30 && !text.empty();
    LinkResult stop = LinkResult::kDone;
    bool killed = false;
    std::uint32_t body_bytes = 0;
    std::optional<ReadDecoration> decoration;
    if (bbs_type == kBbsFbb7) decoration.emplace(f.number);
    std::vector<std::string> pieces;
    // A BBS that lies about the size must not fill the disk: past the bound
    // the rest is read to the prompt and dropped, and the message is killed.
    const std::uint64_t bound = body_bound(f.size);
    bool overrun = false;
    for (;;) {
        int got = read_line(text, 1023);
        if (got == kReadFailed) {
            frame::log_event("cmd", 8, "%s", sjc("強制中止"));
            link::link_disconnect(ports);
            killed = true;
            stop = LinkResult::kFailed;
            break;
        }
        if (got == kLinkLost || link::link_check(ports, text) < 0) {
            frame::log_event("ERR", 8, "%s", sjc("ダウンロードの途中で回線が切れました"));
            killed = true;
            stop = LinkResult::kLost;
            break;
        }
        if (is_prompt(text)) break;
        if (separator) {
            separator = false;
            if (text.empty()) continue;
        }
        pieces.clear();
        if (decoration)
            decoration->take(text, pieces);
        else
            pieces.push_back(text);
        if (!overrun && body_bytes + text.size() + 2 > bound) {
            overrun = true;
            frame::notice(kRed, 200, sjc("メッセージが一覧の大きさ(%lu)を大きく超えたので捨てます"),
                          static_cast<unsigned long>(f.size));
            frame::log_event("ERR", 8, "message %lu: the body passed %llu bytes (listed at %lu)",
                             static_cast<unsigned long>(f.number),
                             static_cast<unsigned long long>(bound),
                             static_cast<unsigned long>(f.size));
        }
        if (overrun) pieces.clear();
        for (const auto& piece : pieces) {
            const std::string piece_line = piece + "\r\n";
            if (out.write_at(written, piece_line.data(), piece_line.size()) !=
                static_cast<long>(piece_line.size()))
                body_write_failed(out, body);
            written += piece_line.size();
            if (route_lines) parse_route(r, piece, cfg, now());
            body_bytes += static_cast<std::uint32_t>(piece.size() + 2);
        }
        bytes += static_cast<std::uint32_t>(text.size() + 2);
        show_status(bytes, first_us);
    }
    show_status(bytes, first_us, true);
    if (overrun) killed = true;
    // The line would stand idle while this message is committed (the syncs
    // take longer than the command's round trip): the next command goes out
    // first and the commit runs while the BBS sends. Nothing durable depends
    // on the command; this entry leaves the lists only after its commit is on
    // disk, so a kill before then reads it again. Not when this message is
    // killed on the BBS after the commit, nor past the deadline or the last
    // free index record.
    if (next && !killed && !(cfg.kill_after_dl_mymail && own) &&
        r.record_number < store::kMaxRecords && !run.past_deadline(clock)) {
        run.next_sent_us = clock.monotonic_us();
        send_logged(read_command(list_fields(*next, bbs_type, cfg.allow_field_char)));
    }
    if (out.sync() != 0) body_write_failed(out, body);
    out.close();
    r.size = static_cast<std::uint16_t>(written > 0xFFFF ? 0xFFFF : written);
    if (killed) r.status |= store::kStatusKilled;
    if (!killed) {
        r.slots = {};
        field_set(r.slots[0].station, ports.session().forward_id);
        r.slots[0].state = store::kSlotReceivedFrom;
    }
    // The counters ride on the environment write of the append itself: one
    // write fewer per message, and record and counters reach the disk together.
    auto& e = d_.env.block();
    ++e.download_message;
    ++e.hourly_downloads[static_cast<std::size_t>(hour_now())];
    e.download_time += static_cast<std::uint32_t>((clock.monotonic_us() - started) / 1'000'000);
    e.download_size += body_bytes;
    d_.index.record_append(r, {.distribution = forwarding_, .program_called = true});
    total += bytes;
    // Read to its end, an overrun message is done with and the next one comes.
    if (overrun && stop == LinkResult::kDone) {
        record_downloaded(cfg, paths_, line);
        return {true, std::nullopt};
    }
    if (killed) return {false, stop};

    if (cfg.file_server) d_.handoff.file_server(r.message_number);
    Outcome o{true, std::nullopt};
    if (cfg.kill_after_dl_mymail && own) {
        send_logged(string_printf("K %lu\n", static_cast<unsigned long>(f.number)));
        for (;;) {
            int got = read_line(text, 1023);
            if (got == kReadFailed) {
                o.stop = LinkResult::kFailed;
                break;
            }
            if (got == kLinkLost || link::link_check(ports, text) < 0) {
                o.stop = LinkResult::kLost;
                break;
            }
            if (is_prompt(text)) break;
        }
    }
    if (own || cfg.friend_server) d_.handoff.friend_update(body);
    record_downloaded(cfg, paths_, line);
    return o;
}

}  // namespace zabu::homebbs
