/*
 * Carries on the line-by-line exchange with one partner, sending pending messages and receiving
 * offered ones. A message going out passes from its index record and body file through conversion
 * to the partner's character set onto the link, and its record is marked only once the partner's
 * prompt has come back. A message coming in passes from the entry command through the accept
 * decision, the subject and the text into a body file, and its index record is appended last. Both
 * directions work on the same link and link state, and the message number ties a record to its
 * body file.
 */
#include "forward/forwarder.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/callsign.h"
#include "common/charset.h"
#include "common/colors.h"
#include "common/entry_command.h"
#include "common/text.h"
#include "common/time_text.h"
#include "forward/pending.h"
#include "forward/slots.h"
#include "frame/fatal.h"
#include "frame/report.h"
#include "platform/file.h"
#include "store/body_bound.h"
#include "store/text_field.h"

namespace zabu::forward {

using session::SessionResult;

using store::field_get;
using store::field_set;
using store::IndexRecord;

namespace {

constexpr std::size_t kSubjectMax = 80;
constexpr char kCtrlZ = 0x1A;

// Only the first letter decides: "NO" and "no thanks" refuse, while "OK 77", "Yes" and an empty
// line accept.
bool refusal(std::string_view answer) {
    return !answer.empty() && (answer[0] == 'N' || answer[0] == 'n');
}

}  // namespace

// A received message's body file, line by line. A full disk ends the
// program: the partner is told first, and the part written goes, so its room
// is free again and no body lies without its record.
class ReceivedBody {
  public:
    // With keep, the text is kept as well: an AUTO partner's set is decided
    // on it.
    ReceivedBody(store::Index& index, PartnerLink& link, unsigned message_number, bool keep)
        : index_(index),
          link_(link),
          path_(index.body_path(message_number)),
          f_(index.files()),
          keep_(keep) {
        // The fatal call does not return, so an object that exists has its file open.
        if (int e = f_.create_new(path_); e != 0) frame::fatal_file_error(12, path_, e);
    }
    // Takes a line without its line end and adds CR LF, so "abc" takes 5 bytes. A short write
    // counts as a failure just like an error, and written_ moves on only after a full one.
    void put(const std::string& line) {
        std::string t = line + "\r\n";
        if (f_.write_at(written_, t.data(), t.size()) != static_cast<long>(t.size())) disk_full();
        written_ += t.size();
        if (keep_) kept_ += t;
    }
    std::uint64_t written() const { return written_; }
    const std::string& kept() const { return kept_; }
    // On the disk and closed: the bytes written.
    std::uint64_t finish() {
        // Write errors the system has held back can surface at the sync, while the link is still
        // there to tell the partner.
        if (f_.sync() != 0) disk_full();
        f_.close();
        return written_;
    }

  private:
    // The error is fetched first, before the close and the remove can disturb it. The file is
    // closed before it is removed because some platforms refuse to delete an open file, and the
    // fatal call comes last because nothing after it runs.
    [[noreturn]] void disk_full() {
        const int e = f_.error();
        link_.send("*** DISKFULL\n");
        link_.pause();
        f_.close();
        index_.files().remove(path_);
        frame::fatal_file_error(10, path_, e);
    }

    store::Index& index_;
    PartnerLink& link_;
    const std::string path_;
    platform::File f_;
    // Both the size so far and the offset of the next write.
    std::uint64_t written_ = 0;
    const bool keep_;
    // Stays empty unless keep_ is set.
    std::string kept_;
};

// The record has its message number from here on: the OK answer and the body path use it long
// before the record is appended.
IndexRecord Forwarder::record_fresh() {
    IndexRecord r;
    s_.index.record_new(r, s_.cfg.mycall);
    return r;
}

// Logging is best effort: a file that cannot be opened is passed over and the dialogue goes on.
void Forwarder::entry_log(std::string_view line) {
    const std::string& path = s_.cfg.entrycmd_logfile;
    if (path.empty()) return;
    platform::File f(s_.index.files());
    if (f.open_append(path) != 0) return;
    std::string text = entry_log_line(local_seconds(s_.clock.unix_time()), line);
    f.write_at(0, text.data(), text.size());
}

std::string Forwarder::entry_line(const IndexRecord& r) const {
    EntryCommand c;
    c.type = r.type;
    c.to = field_get(r.to);
    c.to_bbs = field_get(r.to_bbs);
    c.route = field_get(r.route);
    c.from = field_get(r.from);
    c.bid = field_get(r.bid);
    bool with_from = !(c.from == s_.cfg.mycall && st_.bbs_type == kBbsTypeW0rli);
    return entry_command_build(c, with_from);
}

// The argument is the record's place in the index, while the body file goes by message_number.
// kDone does not prove a transfer: a record or body that cannot be read also gives kDone,
// unmarked, so that send_up moves on to the next message.
SessionResult Forwarder::send_message(unsigned n) {
    IndexRecord r;
    if (s_.index.record_read(n, r) != 0) return SessionResult::kDone;
    // Read before it is offered: once accepted it could only go out empty.
    Body body = body_read(r);
    if (body.state == Body::State::kUnreadable) return SessionResult::kDone;
    // body.unheld is counted on from the body's own total, so the report at the end covers the
    // entry line as well.
    std::string line = outgoing(entry_line(r), body.unheld);
    link_.send(line);
    frame::log_event("TX ", 16, "ZABU > %s : %s", st_.linked_station.c_str(),
                     strip_crlf(line).c_str());

    std::string answer;
    if (link_.read_line(answer, kReceiveWait) != ReadStatus::kLine) {
        link_.drop();
        return SessionResult::kFailed;
    }
    frame::log_event("RX ", 16, "%s > ZABU : %s", st_.linked_station.c_str(), answer.c_str());
    if (!refusal(answer)) transfer_body(r, body, false);
    // The prompt is awaited after a refusal too. If it does not come, the record stays unmarked
    // and the message is offered again in a later session, even if its text had already gone out.
    if (link_.wait_prompt() != PromptResult::kPrompt) {
        link_.drop();
        return SessionResult::kFailed;
    }
    mark_sent(n, true);
    return SessionResult::kDone;
}

Body Forwarder::body_read(const IndexRecord& r) {
    Body body;
    std::string path = s_.index.body_path(r.message_number);
    std::string text;
    if (int e = platform::file_read_all(s_.index.files(), path, text); e != 0) {
        // Only ENOENT means the body is lost, and such a message still goes out without text. Any
        // other error may pass, so the caller must hold the message back.
        body.state = e == ENOENT ? Body::State::kMissing : Body::State::kUnreadable;
        if (e != ENOENT) {
            frame::notice(kRed, 100, sjc("メッセージ・ファイル(%s)が読めません: %s"), path.c_str(),
                          std::strerror(e));
            frame::log_event("ERR", 16,
                             "forward: body %s of message %u cannot be read (%s); it waits",
                             path.c_str(), unsigned{r.message_number}, std::strerror(e));
        }
        return body;
    }
    // Stored bytes go as they are to a partner in their set; to any other
    // they are converted, and what the set cannot hold is told when sent.
    Converted sent = text_convert(text, store::record_charset(r), link_.charset());
    body.unheld = sent.replaced + sent.approximated;
    // The size is set only when the bytes differ. Four kanji or kana and CR LF are 10 bytes in
    // Shift-JIS and 14 in UTF-8, so a UTF-8 partner gets sent_size 14.
    if (sent.text != text) {
        body.sent_size = static_cast<std::uint32_t>(sent.text.size());
        text = std::move(sent.text);
    }
    // With "a\r\nb" the first pass finds the newline at 2 and stores "a"; the second finds none,
    // takes the end at 4 and stores "b". A final newline adds no empty line, blank lines inside
    // the text are kept, and an empty text gives no lines.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        body.lines.push_back(strip_crlf(std::string_view(text).substr(at, nl - at)));
        at = nl + 1;
    }
    return body;
}

std::string Forwarder::outgoing(std::string_view sjis, std::size_t& unheld) {
    Converted c = text_from_sjis(sjis, link_.charset());
    unheld += c.replaced + c.approximated;
    return std::move(c.text);
}

void unheld_report(std::string_view station, const IndexRecord& r, std::size_t unheld,
                   Charset set) {
    if (unheld == 0) return;
    const char* name = charset_name(set);
    frame::notice(kYellow, 100, sjc("メッセージ(%u)の%zu文字は%sにないため置き換えて送りました"),
                  unsigned{r.message_number}, unheld, name);
    // A string_view need not end in a null byte, hence the explicit length.
    frame::log_event("ERR", 16, "%.*s: message %u went with %zu characters %s cannot hold replaced",
                     static_cast<int>(station.size()), station.data(), unsigned{r.message_number},
                     unheld, name);
}

void Forwarder::unheld_report(const IndexRecord& r, std::size_t unheld) {
    forward::unheld_report(st_.linked_station, r, unheld, link_.charset());
}

// Callers must hold back a kUnreadable body beforehand, because any state but kRead is treated
// here as a missing file. The Ctrl-Z line goes out in either case, since the receiver waits for it
// to end the message.
void Forwarder::transfer_body(const IndexRecord& r, const Body& body, bool batch) {
    std::size_t unheld = body.unheld;
    link_.send(outgoing(field_get(r.subject), unheld) + "\n");
    // Our own messages carry the route line only when the setting asks for it; those from other
    // stations carry it regardless.
    if (s_.cfg.fwd_routeheader || field_get(r.from) != s_.cfg.mycall)
        link_.send(outgoing(s_.texts.route_header(r), unheld) + "\n");
    if (body.state == Body::State::kRead) {
        for (const std::string& l : body.lines) link_.send(l + "\n");
    } else {
        std::string path = s_.index.body_path(r.message_number);
        if (batch)
            link_.send(string_printf("Not found %s@%s. Please report.\n", path.c_str(),
                                     s_.cfg.mycall.c_str()));
        else
            s_.view.show(string_printf(sjc("メッセージ・ファイル(%s@%s)が見つかりません\n"),
                                       path.c_str(), s_.cfg.mycall.c_str()));
    }
    link_.send(std::string(1, kCtrlZ) + "\n");
    unheld_report(r, unheld);
}

// Reads the record afresh instead of taking the caller's copy, so a change made to it during the
// transfer is not overwritten.
void Forwarder::mark_sent(unsigned n, bool count) {
    IndexRecord r;
    if (s_.index.record_read(n, r) != 0) return;
    mark_forwarded(r, st_.forward_id, s_.cfg.kill_after_fwd != 0);
    s_.index.record_write(n, r);
    if (!count) return;
    s_.index.env().block().fwd_message++;
    s_.index.env().env_write();
}

SessionResult Forwarder::send_up() {
    auto list = pending_list(s_.index, st_.forward_id, false,
                             static_cast<std::uint32_t>(s_.clock.unix_time()), &s_.view);
    if (list.empty())
        s_.view.show(sj("転送メッセージはありません"));
    else
        s_.view.show(
            string_printf(sjc("%u 個のメッセージ転送します"), static_cast<unsigned>(list.size())));
    std::int64_t start = s_.clock.unix_time();
    for (std::size_t k = 0; k < list.size(); ++k) {
        // The limit is tested between messages, so one under way is never cut off. With a limit of
        // 600 and 250 seconds a message, the tests see 0, 250, 500 and 750: three messages go and
        // the rest stay pending, still with kDone.
        if (s_.clock.unix_time() - start > static_cast<std::int64_t>(s_.cfg.upload_limit_time))
            break;
        s_.view.title(string_printf(sjc("転送中 [%u/%u] {%s}"), static_cast<unsigned>(k + 1),
                                    static_cast<unsigned>(list.size()), st_.bbs_name.c_str()));
        if (send_message(list[k]) != SessionResult::kDone) return SessionResult::kFailed;
    }
    return SessionResult::kDone;
}

SessionResult Forwarder::reverse_forward_answer() {
    SessionResult r = send_up();
    link_.drop();
    return r;
}

bool Forwarder::choice_refuses(const IndexRecord& r) {
    return s_.cfg.rcv_choice && st_.partner_mode && r.type == 'B' && !s_.choice.receive_accept(r);
}

// The address is completed before the receive choice is asked, so the choice sees the final
// fields. The choice comes before the BID test: a bulletin that fails both is answered as
// rejected, not as held. The BID is looked up in the form the record field holds, and an empty one
// is never looked up.
const char* Forwarder::entry_decide(std::string_view line, IndexRecord& r) {
    auto c = entry_command_parse(line, s_.cfg.allow_field_char);
    const char* no = nullptr;
    if (!c) {
        no = kAnswerIllegal;
    } else {
        r.type = c->type;
        field_set(r.to, std::string_view(c->to).substr(0, kCallMax));
        field_set(r.to_bbs, std::string_view(c->to_bbs).substr(0, kCallMax));
        field_set(r.route, c->route);
        // without a '<' part the message is from the station on the link
        std::string from = c->from.empty() ? st_.linked_station : c->from;
        field_set(r.from, std::string_view(from).substr(0, kCallMax));
        field_set(r.bid, c->bid);
        address_complete(r, st_.forward_id, s_.swaps, s_.friends, s_.cfg.allow_field_char);
        if (choice_refuses(r))
            no = kAnswerRejected;
        else if (!c->bid.empty() && s_.bids.bid_known(field_get(r.bid)))
            no = kAnswerHaveIt;
    }
    return no;
}

SessionResult Forwarder::receive_entry(std::string_view line) {
    IndexRecord r = record_fresh();
    // Logged before the decision, so refused and illegal commands are in the log too.
    entry_log(line);
    if (const char* no = entry_decide(line, r)) {
        link_.send(no);
        frame::log_event("TX ", 2, "ZABU > %s : %s", st_.linked_station.c_str(),
                         strip_crlf(no).c_str());
        return SessionResult::kDone;
    }
    // Done before the message is accepted, so the hand-off and the stored record both carry the
    // BID.
    if (st_.plain_user && r.type == 'B' && field_get(r.bid).empty())
        field_set(r.bid, store::bid_make(s_.cfg.mycall, r.message_number));
    std::string ok = string_printf("OK %u\n", unsigned{r.message_number});
    link_.send(ok);
    frame::log_event("TX ", 2, "ZABU > %s : %s", st_.linked_station.c_str(),
                     strip_crlf(ok).c_str());
    // Called before any text has arrived. message_stored follows only after a complete transfer,
    // so an accepted message may never be reported as stored.
    s_.handoff.message_accepted(r);
    return receive_message(r) ? SessionResult::kDone : SessionResult::kFailed;
}

// The subject comes before the body file is created, so a failure there leaves neither file nor
// record. Once the file exists a record is stored whatever the outcome of the text.
bool Forwarder::receive_message(IndexRecord& r) {
    if (!subject_receive(r)) return false;
    // The body is stored as it comes, in the partner's set (our own header
    // lines put into it too), and the set goes on the record.
    const Charset set = link_.charset();
    ReceivedBody body(s_.index, link_, r.message_number, set == Charset::kAuto);
    if (st_.plain_user && s_.cfg.post_msg) {
        for (const std::string& l : s_.texts.mail_header(r)) body.put(text_from_sjis(l, set).text);
        body.put("");
    }
    if (!st_.partner_mode) link_.send("Message: [/EX]:EOF\n");
    const bool ok = text_receive(r, body);
    // The body is synced and closed before its record is appended, so the index does not point at
    // text still unwritten.
    const std::uint64_t written = body.finish();
    // The field has 16 bits, so larger sizes stop at 65535: a plain cast would turn 70000 into
    // 4464.
    r.size = static_cast<std::uint16_t>(written > 65535 ? 65535 : written);
    store::record_charset_set(r, charset_resolve(body.kept(), set));
    store(r, ok);
    return ok;
}

bool Forwarder::subject_receive(IndexRecord& r) {
    if (!st_.partner_mode) link_.send("Subject:\n");
    std::string subject;
    switch (link_.read_line(subject, kReceiveWait)) {
        case ReadStatus::kLine:
            break;
        case ReadStatus::kTimeout:
            link_.send("*** TIME OUT\n");
            link_.pause();
            link_.drop();
            return false;
        default:
            return false;
    }
    // the index holds Shift-JIS: the subject is shown and matched as that
    const std::string shown = text_to_sjis(subject, link_.charset()).text;
    // The cut counts Shift-JIS bytes, after the conversion: 30 kanji arrive as 90 bytes of UTF-8
    // but take 60 here and are kept whole.
    field_set(r.subject, std::string_view(shown).substr(0, kSubjectMax));
    return true;
}

// The text lines up to "/EX" or ^Z into the body, the route lines at its
// head parsed into r; false when the text did not end.
bool Forwarder::text_receive(IndexRecord& r, ReceivedBody& body) {
    // The first line without "R:" clears this for good, so a later "R:" is plain text. Parsed
    // route lines are still written to the body.
    bool route_lines = true;
    // A partner that never ends its text (or sends far more than its FBB
    // proposal stated) must not fill the disk: past the bound the message
    // fails and the link goes, as on a time-out.
    const std::uint64_t bound = store::body_bound(r.size);
    // The bound rests on r.size as it stood before the text, so receive_message may set the real
    // size only after this loop.
    for (;;) {
        std::string line;
        ReadStatus rs = link_.read_line(line, kReceiveWait);
        if (rs == ReadStatus::kTimeout) {
            link_.send("*** TimeOut\n");
            link_.pause();
            link_.drop();
            return false;
        }
        if (rs != ReadStatus::kLine) return false;
        // "/EX" must be the whole line, but a Ctrl-Z anywhere ends the text, and whatever shares
        // its line is discarded.
        if (line == "/EX" || line.find(kCtrlZ) != std::string::npos) return true;
        // The 2 is the CR LF that put adds. Testing before the write keeps the file within the
        // bound: at 1048576 bytes, 1046 lines of 1002 bytes make 1048092, and the next one fails.
        if (body.written() + line.size() + 2 > bound) {
            frame::notice(kRed, 200, sjc("受信メッセージが%lluバイトを超えたので打ち切ります"),
                          static_cast<unsigned long long>(bound));
            frame::log_event("ERR", log_mask(), "%s: message %u passed %llu bytes",
                             st_.linked_station.c_str(), unsigned{r.message_number},
                             static_cast<unsigned long long>(bound));
            link_.drop();
            return false;
        }
        if (route_lines && line.rfind("R:", 0) == 0)
            s_.route_lines.route_line_parse(r, line);
        else
            route_lines = false;
        body.put(line);
    }
}

// The status bits must be set before record_append, which takes the record as it stands. A failed
// message is appended as killed, so its partial body still has a record.
void Forwarder::store(IndexRecord& r, bool ok) {
    if (r.type == 'P') r.status |= store::kStatusUnread;
    if (!ok) r.status |= store::kStatusKilled;
    s_.index.record_append(r, {.distribution = s_.distribution,
                               .program_called = program_called_.value_or(st_.partner_mode)});
    if (ok) s_.handoff.message_stored(r);
}

}  // namespace zabu::forward
