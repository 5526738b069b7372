// The download of the selected messages: one message at a time, from its
// list line to its record, the journal naming each entry before its record
// can be stored and the lists settled once the run ends.
#include <cerrno>
#include <cstring>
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
#include "homebbs/home_bbs.h"
#include "homebbs/read_decoration.h"
#include "link/identify.h"
#include "link/tnc.h"
#include "platform/file.h"
#include "store/text_field.h"

namespace zabu::homebbs {
namespace {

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

// The header lines a message starts with, in the order they are tried: the
// line's pattern, its bit in the flags and its mark in the access view.
struct HeaderLine {
    int pattern;
    unsigned bit;
    char mark;
    void (*parse)(store::IndexRecord& r, std::string_view line, const config::Config& cfg,
                  std::uint32_t now);
};
// clang-format off
constexpr HeaderLine kHeaderLines[] = {
    {kHeaderId, 1, 'M', [](auto& r, auto line, auto&, auto) { parse_message_id(r, line); }},
    {kHeaderDate, 4, 'D', [](auto& r, auto line, auto&, auto now) { parse_date(r, line, now); }},
    {kHeaderFrom, 2, 'F', [](auto& r, auto line, auto& cfg, auto) { parse_from(r, line, cfg); }},
    {kHeaderSubject, 8, 'S', [](auto& r, auto line, auto&, auto) { parse_subject(r, line); }},
    {kHeaderTo, 16, 'T', [](auto& r, auto line, auto& cfg, auto) { parse_to(r, line, cfg); }},
};
// clang-format on

}  // namespace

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

// One message on its way from the BBS to the index, carried from step to step.
struct HomeBbs::MessageRead {
    MessageRead(const std::string& list_line, platform::FileSystem& fs)
        : line(list_line), out(fs) {}
    const std::string& line;
    ListFields f;
    store::IndexRecord r;
    bool own = false;  // addressed to this station
    std::string body;
    platform::File out;
    std::string text;
    Charset set = Charset::kSjis;  // the partner's; kAuto is decided on the body
    std::string raw;               // the body as stored, kept for that decision
    unsigned flags = 0;            // the header lines seen: 1 ID, 2 From, 4 Date, 8 Subject, 16 To
    std::int64_t started = 0;
    std::int64_t first_us = -1;
    std::uint32_t bytes = 0;  // read for this message, header lines and all
    std::uint64_t written = 0;
    std::uint32_t body_bytes = 0;
    bool killed = false;
    bool overrun = false;
    LinkResult stop = LinkResult::kDone;
    TransferStatus status;

    bool header_complete() const { return (flags & 30) == 30; }
};

HomeBbs::Outcome HomeBbs::download_one(const std::string& line, std::size_t k, std::size_t n,
                                       const std::string* next, DownloadRun& run) {
    // The previous message sent this entry's command before it was committed.
    const std::int64_t sent_us = run.next_sent_us;
    run.next_sent_us = -1;
    MessageRead m(line, d_.index.files());
    m.set = link::partner_charset(d_.ports);
    if (!record_from_list_line(m)) return {false, LinkResult::kDone};
    download_announce(m, k, n, run);
    if (auto o = download_start(m, sent_us)) return *o;
    if (auto o = header_block_read(m, run)) return *o;
    header_block_report(m);
    body_read(m, run);
    if (next) next_command_early(m, *next, run);
    message_commit(m, run);
    return download_finish(m, next, run);
}

// The new record, filled from the list line; false when the index is full.
bool HomeBbs::record_from_list_line(MessageRead& m) {
    const config::Config& cfg = d_.cfg;
    auto& session = d_.ports.session();
    store::IndexRecord& r = m.r;
    d_.index.record_new(r, session.linked_station);
    if (r.record_number > store::kMaxRecords) {
        frame::notice(kRed, 200, "%s", sjc("メール数が最大処理数を超えました"));
        return false;
    }
    m.f = list_fields(m.line, bbs_type, cfg.allow_field_char);
    const ListFields& f = m.f;
    field_set(r.to, f.to);
    if (f.type) r.type = f.type;
    if (!f.from.empty()) field_set(r.from, f.from);
    field_set(r.to_bbs, f.bbs);
    field_set(r.subject, width_cut(f.subject, store::kSubjectWidth - 2));
    r.size = static_cast<std::uint16_t>(f.size > 0xFFFF ? 0xFFFF : f.size);
    // FBB names the origin only in R: lines; FBB 7 prints none for mail
    // entered at the home BBS itself, which is then the origin.
    if (bbs_type == kBbsF6fbb) field_set(r.from_bbs, "");
    if (bbs_type == kBbsFbb7) field_set(r.from_bbs, session.linked_station);
    m.own = ascii_iequal(f.to, cfg.mycall);
    return true;
}

void HomeBbs::download_announce(MessageRead& m, std::size_t k, std::size_t n,
                                const DownloadRun& run) {
    d_.view.window_title(string_printf(sjc("ダウンロード中 [%u/%u]  格納番号:%u {%s}"),
                                       static_cast<unsigned>(k + 1), static_cast<unsigned>(n),
                                       unsigned{m.r.message_number}, bbs_row(bbs_type).shown_name));
    d_.view.window_text(kWhite, m.line + "\n");
    d_.sounds.mail_sounds(m.f.to, m.f.from);
    m.status.list_size = m.f.size;
    m.status.total_bytes = run.total;
    transfer_show(m, run);
}

void HomeBbs::transfer_show(MessageRead& m, const DownloadRun& run, bool done) {
    TransferStatus& status = m.status;
    status.done = done;
    const std::int64_t t = d_.ports.hub().clock().monotonic_us();
    status.remaining_s = (run.deadline - t) / 1'000'000;
    status.this_bytes = m.bytes;
    status.total_bytes = run.total + m.bytes;
    const std::int64_t secs = m.first_us < 0 ? 0 : (t - m.first_us) / 1'000'000;
    status.rate = secs > 0 ? static_cast<int>(m.bytes / secs) : -1;
    d_.view.transfer_status(status);
}

// Names the entry in the journal, asks for the message (unless its command
// went out at sent_us) and opens its body file; an outcome when it cannot.
std::optional<HomeBbs::Outcome> HomeBbs::download_start(MessageRead& m, std::int64_t sent_us) {
    auto& clock = d_.ports.hub().clock();
    // In the journal before its record can be, so a run killed from here on
    // knows whether this entry's record was committed. (When its command went
    // out early, the record comes only after this message is read.)
    if (!inflight_begin(paths_, {m.r.message_number, m.r.receive_date, m.line})) {
        // Unnamed, its record could be stored again after a kill: nothing
        // more is read (a message already coming is dropped with the link).
        const int err = errno;
        frame::notice(kRed, 200, "%s: %s", paths_.inflight.c_str(),
                      frame::file_error_text(err).c_str());
        frame::log_event("ERR", 8, "%s: %s", paths_.inflight.c_str(), std::strerror(err));
        link::link_disconnect(d_.ports);
        return Outcome{false, LinkResult::kFailed};
    }
    m.started = sent_us >= 0 ? sent_us : clock.monotonic_us();
    if (sent_us < 0) send_logged(read_command(m.f));
    m.body = d_.index.body_path(m.r.message_number);
    if (int e = m.out.create_new(m.body); e != 0) {
        frame::notice(kRed, 200, "%s: %s", m.body.c_str(), std::strerror(e));
        frame::fatal_file_error(12, m.body, e);
    }
    return std::nullopt;
}

// The header lines up to the blank line or the last one needed; an outcome
// (with the body file gone) when the link ends or the BBS answers with its
// prompt instead.
std::optional<HomeBbs::Outcome> HomeBbs::header_block_read(MessageRead& m, const DownloadRun& run) {
    auto& clock = d_.ports.hub().clock();
    const BbsRow& row = bbs_row(bbs_type);
    auto fail = [&](LinkResult stop) {
        m.out.close();
        d_.index.files().remove(m.body);
        return Outcome{false, stop};
    };
    for (;;) {
        int got = read_line(m.text, 1023);
        if (m.first_us < 0) m.first_us = clock.monotonic_us();
        if (got == kReadFailed) {
            link::link_disconnect(d_.ports);
            return fail(LinkResult::kFailed);
        }
        if (got == kLinkLost || link::link_check(d_.ports, m.text) < 0) {
            frame::log_event("ERR", 8, "%s", sjc("メッセージを待つ途中で回線が切断されました"));
            return fail(LinkResult::kLost);
        }
        if (is_prompt(m.text)) {
            frame::log_event("ERR", 8, sjc("ダウンロード失敗 fail code is %04x"), m.flags);
            frame::log_event("ERR", 8, "%s", m.line.c_str());
            fail(LinkResult::kDone);
            inflight_skipped(paths_, m.line);
            return Outcome{true, std::nullopt};
        }
        if (m.text.empty()) break;
        char mark = 0;
        const std::string header = text_to_sjis(m.text, m.set).text;
        for (const HeaderLine& h : kHeaderLines) {
            if (wildcard_match(header, row.patterns[h.pattern]) != 0) continue;
            h.parse(m.r, header, d_.cfg, now());
            m.flags |= h.bit;
            mark = h.mark;
            break;
        }
        if (!mark && wildcard_match(header, row.bid_pattern) == 0) {
            parse_bulletin_id(m.r, header);
            mark = 'B';
        }
        if (mark) d_.view.header_mark(mark);
        m.bytes += static_cast<std::uint32_t>(m.text.size() + 2);
        transfer_show(m, run);
        if (m.header_complete()) break;
    }
    return std::nullopt;
}

void HomeBbs::header_block_report(const MessageRead& m) {
    if (m.header_complete()) {
        d_.view.header_mark('*');
        return;
    }
    frame::notice(kRed, 200, "%s", sjc("メッセージヘッダーが正常に受信できていません"));
    auto ok = [&](unsigned bit) { return (m.flags & bit) ? "OK" : "FAIL"; };
    frame::log_event("ERR", 8, "Message-ID: %s", ok(1));
    frame::log_event("ERR", 8, "From: %s", ok(2));
    frame::log_event("ERR", 8, "Date: %s", ok(4));
    frame::log_event("ERR", 8, "Subject: %s", ok(8));
    frame::log_event("ERR", 8, "To: %s", ok(16));
}

// The body, up to the prompt, into the body file; a link that ends on the
// way kills the message.
void HomeBbs::body_read(MessageRead& m, const DownloadRun& run) {
    const bool route_lines = bbs_type == kBbsF6fbb || bbs_type == kBbsFbb7;
    // A block that ended complete may still have its blank separator line to
    // come; it is not part of the body.
    bool separator = m.header_complete() && !m.text.empty();
    std::optional<ReadDecoration> decoration;
    if (bbs_type == kBbsFbb7) decoration.emplace(m.f.number);
    std::vector<std::string> pieces;
    // A BBS that lies about the size must not fill the disk: past the bound
    // the rest is read to the prompt and dropped, and the message is killed.
    const std::uint64_t bound = body_bound(m.f.size);
    for (;;) {
        int got = read_line(m.text, 1023);
        if (got == kReadFailed) {
            frame::log_event("cmd", 8, "%s", sjc("強制中止"));
            link::link_disconnect(d_.ports);
            m.killed = true;
            m.stop = LinkResult::kFailed;
            break;
        }
        if (got == kLinkLost || link::link_check(d_.ports, m.text) < 0) {
            frame::log_event("ERR", 8, "%s", sjc("ダウンロードの途中で回線が切れました"));
            m.killed = true;
            m.stop = LinkResult::kLost;
            break;
        }
        if (is_prompt(m.text)) break;
        if (separator) {
            separator = false;
            if (m.text.empty()) continue;
        }
        pieces.clear();
        if (decoration)
            decoration->take(m.text, pieces);
        else
            pieces.push_back(m.text);
        if (!m.overrun && m.body_bytes + m.text.size() + 2 > bound) body_overrun(m, bound);
        if (m.overrun) pieces.clear();
        for (const auto& piece : pieces) {
            const std::string piece_line = piece + "\r\n";
            if (m.out.write_at(m.written, piece_line.data(), piece_line.size()) !=
                static_cast<long>(piece_line.size()))
                body_write_failed(m.out, m.body);
            m.written += piece_line.size();
            if (m.set == Charset::kAuto) m.raw += piece_line;
            if (route_lines) parse_route(m.r, piece, d_.cfg, now());
            m.body_bytes += static_cast<std::uint32_t>(piece.size() + 2);
        }
        m.bytes += static_cast<std::uint32_t>(m.text.size() + 2);
        transfer_show(m, run);
    }
    transfer_show(m, run, true);
    if (m.overrun) m.killed = true;
}

void HomeBbs::body_overrun(MessageRead& m, std::uint64_t bound) {
    m.overrun = true;
    frame::notice(kRed, 200, sjc("メッセージが一覧の大きさ(%lu)を大きく超えたので捨てます"),
                  static_cast<unsigned long>(m.f.size));
    frame::log_event("ERR", 8, "message %lu: the body passed %llu bytes (listed at %lu)",
                     static_cast<unsigned long>(m.f.number), static_cast<unsigned long long>(bound),
                     static_cast<unsigned long>(m.f.size));
}

// The line would stand idle while this message is committed (the syncs take
// longer than the command's round trip): the next command goes out first and
// the commit runs while the BBS sends. Nothing durable depends on the
// command; this entry leaves the lists only after its commit is on disk, so
// a kill before then reads it again. Not when this message is killed on the
// BBS after the commit, nor past the deadline or the last free index record.
void HomeBbs::next_command_early(const MessageRead& m, const std::string& next, DownloadRun& run) {
    if (m.killed || (d_.cfg.kill_after_dl_mymail && m.own) || !next_may_go(m, run)) return;
    send_logged(next_command(next, run));
}

bool HomeBbs::next_may_go(const MessageRead& m, const DownloadRun& run) {
    return m.r.record_number < store::kMaxRecords && !run.past_deadline(d_.ports.hub().clock());
}

std::string HomeBbs::next_command(const std::string& next, DownloadRun& run) {
    run.next_sent_us = d_.ports.hub().clock().monotonic_us();
    return read_command(list_fields(next, bbs_type, d_.cfg.allow_field_char));
}

// The body on disk, then its record and the counters.
void HomeBbs::message_commit(MessageRead& m, DownloadRun& run) {
    auto& clock = d_.ports.hub().clock();
    store::IndexRecord& r = m.r;
    if (m.out.sync() != 0) body_write_failed(m.out, m.body);
    m.out.close();
    r.size = static_cast<std::uint16_t>(m.written > 0xFFFF ? 0xFFFF : m.written);
    if (m.killed) r.status |= store::kStatusKilled;
    store::record_charset_set(r, charset_resolve(m.raw, m.set));
    if (!m.killed) {
        r.slots = {};
        field_set(r.slots[0].station, d_.ports.session().forward_id);
        r.slots[0].state = store::kSlotReceivedFrom;
    }
    // The counters ride on the environment write of the append itself: one
    // write fewer per message, and record and counters reach the disk together.
    auto& e = d_.env.block();
    ++e.download_message;
    ++e.hourly_downloads[static_cast<std::size_t>(hour_now())];
    e.download_time += static_cast<std::uint32_t>((clock.monotonic_us() - m.started) / 1'000'000);
    e.download_size += m.body_bytes;
    d_.index.record_append(r, {.distribution = forwarding_, .program_called = true});
    run.total += m.bytes;
}

// After the commit: the hand-offs, the kill on the BBS, and the entry off
// the lists.
HomeBbs::Outcome HomeBbs::download_finish(MessageRead& m, const std::string* next,
                                          DownloadRun& run) {
    const config::Config& cfg = d_.cfg;
    // Read to its end, an overrun message is done with and the next one comes.
    if (m.overrun && m.stop == LinkResult::kDone) {
        record_downloaded(cfg, paths_, m.line);
        return {true, std::nullopt};
    }
    if (m.killed) return {false, m.stop};
    if (cfg.file_server) d_.handoff.file_server(m.r.message_number);
    Outcome o{true, std::nullopt};
    if (cfg.kill_after_dl_mymail && m.own) o.stop = kill_on_bbs(m, next, run);
    if (m.own || cfg.friend_server) d_.handoff.friend_update(m.body);
    record_downloaded(cfg, paths_, m.line);
    return o;
}

// K for the message just stored, read to the prompt; how the link ended
// when it did not come. A ZABU mailbox takes what comes in one line at a
// time, so the next read rides in the kill's frame:
//   us: "K 7" "RH 8"   bbs: the kill's answer, prompt, message 8, prompt
// and the link does not turn round once more for each message.
std::optional<LinkResult> HomeBbs::kill_on_bbs(MessageRead& m, const std::string* next,
                                               DownloadRun& run) {
    std::string commands = string_printf("K %lu\n", static_cast<unsigned long>(m.f.number));
    if (next && bbs_type == kBbsZabu && next_may_go(m, run)) commands += next_command(*next, run);
    send_logged(commands);
    for (;;) {
        int got = read_line(m.text, 1023);
        if (got == kReadFailed) return LinkResult::kFailed;
        if (got == kLinkLost || link::link_check(d_.ports, m.text) < 0) return LinkResult::kLost;
        if (is_prompt(m.text)) return std::nullopt;
    }
}

}  // namespace zabu::homebbs
