/*
 * Runs one caller's session from connect to hang-up. run() opens the station's window and log
 * entry, connect() decides whether the caller gets in, greet() shows titles and waiting mail, and
 * loop() prompts, reads a line and gives it to command(), which picks a handler by the first
 * letter. A handler returns Step::kEnd to stop the loop. The system ID line of a partner sets
 * partner_mode and perhaps automatic_, which change prompts, lists and message headers. current_
 * holds the number of the last message read, the base for signed numbers such as -1.
 */
#include "mailbox/session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/charset.h"
#include "common/pattern.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "forward/forwarder.h"
#include "frame/report.h"
#include "frame/version.h"
#include "homebbs/bbs_table.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "store/reorganise.h"
#include "store/text_field.h"
#include "ui/template/macro_text.h"
#include "ui/template/template.h"
#include "ui/template/template_store.h"

namespace zabu::mailbox {

using forward::ReadStatus;
using store::field_get;

namespace {

// These prompts and list layouts are for a program at the other end, so they are fixed here
// instead of coming from the configuration as a plain caller's do.
constexpr const char* kAutoPrompt = "ZABU MODE >\n";
constexpr const char* kPartnerPrompt = ">\n";
constexpr const char* kAutoListHeader = "$SMsg# Stat Size To     From   @BBS   Date/Time Title";
constexpr const char* kAutoListFormat = "$c $e$f$d $g $h $i $z $n";
constexpr std::size_t kListLineMax = 79;
// Limits the typed text only; urgent() adds the callsign and time after the cut, so the stored
// message can be longer.
constexpr std::size_t kUrgentMax = 255;

// The caller's texts: the store's answers, with the free space as the host
// tells it.
class CallerStore final : public ui::IndexStore {
  public:
    CallerStore(store::Index& index, MailboxHost& host) : IndexStore(index), host_(host) {}
    std::int64_t free_bytes() override { return host_.free_bytes(); }

  private:
    MailboxHost& host_;
};

// Runs of blanks and tabs separate the fields, and no field is ever empty, so callers may look at
// f[0][0] once the list is known not to be empty. A blank line gives an empty list. Example: " LT
// a b" gives LT, a, b.
std::vector<std::string> split_fields(std::string_view line) {
    std::vector<std::string> v;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) v.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return v;
}

// Lines of a body file without their line ends; none when it cannot be
// read whole (a caller is never sent part of a message as the message).
std::optional<std::vector<std::string>> body_lines(platform::FileSystem& files,
                                                   const std::string& path) {
    std::string text;
    if (platform::file_read_all(files, path, text) != 0) return std::nullopt;
    std::vector<std::string> v;
    for (std::size_t at = 0; at < text.size();) {
        // The last line may lack its line end: find() then gives npos, cut down to the text size,
        // and the loop stops. "a\nb" gives two lines and "a\n" only one. An empty file gives an
        // empty list, which is not the same as the nullopt of a failed read.
        std::size_t nl = std::min(text.find('\n', at), text.size());
        v.push_back(strip_crlf(std::string_view(text).substr(at, nl - at)));
        at = nl + 1;
    }
    return v;
}

// Matching the caller's patterns within one command's budget.
class PatternBudget {
  public:
    explicit PatternBudget(std::chrono::milliseconds budget) : left_(budget) {}
    // Once the budget is spent or the pattern has proved bad, each further call returns false at
    // once. A walk over the store therefore runs to its end cheaply, and the caller asks bad() and
    // spent() afterwards to learn why nothing matched.
    bool match(const std::string& pattern, std::string_view text) {
        if (spent() || bad_) return false;
        auto t0 = std::chrono::steady_clock::now();
        PatternResult r = pattern_match_raw(pattern, text);
        // Counted in microseconds because one match is usually far shorter than a millisecond and
        // would be charged as 0. The last match may take left_ below zero, hence the <= in
        // spent().
        left_ -= std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - t0);
        if (r == PatternResult::kBadPattern) bad_ = true;
        return r == PatternResult::kMatch;
    }
    bool spent() const { return left_.count() <= 0; }
    bool bad() const { return bad_; }

  private:
    std::chrono::microseconds left_;
    bool bad_ = false;
};

}  // namespace

// Hides everything after the first word of a line whose first word starts with q or Q, the form
// the shutdown password arrives in. "quit abc" becomes "quit ********"; a lone "Q" and all other
// lines come back unchanged.
std::string command_masked(std::string_view line) {
    std::vector<std::string> f = split_fields(line);
    if (f.empty() || std::toupper(static_cast<unsigned char>(f[0][0])) != 'Q' || f.size() < 2)
        return std::string(line);
    return f[0] + " ********";
}

// Takes the letters and digits after the first '@', with an optional ':' between, up to 8 of them.
// "@:QQ2BBS.JPN" gives "QQ2BBS", as the dot ends the name. Without an '@' or a name after it the
// result is the question marks, so a path still shows the hop.
std::string route_line_bbs(std::string_view line) {
    std::size_t at = line.find('@');
    if (at != std::string_view::npos) {
        std::size_t i = at + 1;
        if (i < line.size() && line[i] == ':') ++i;
        std::string bbs;
        while (i < line.size() && bbs.size() < 8 &&
               std::isalnum(static_cast<unsigned char>(line[i])))
            bbs += line[i++];
        if (!bbs.empty()) return bbs;
    }
    return "??????";
}

// state_ refers to the link state in the parts, which the forwarding calls share. It is filled
// from caller_, since the parameters have been moved from by then.
MailboxSession::MailboxSession(MailboxParts& parts, std::string callsign, std::string forward_id)
    : p_(parts), state_(parts.state) {
    caller_.callsign = std::move(callsign);
    caller_.forward_id = std::move(forward_id);
    state_.forward_id = caller_.forward_id;
    state_.linked_station = caller_.callsign;
}

// Only sends the answer. The error count goes up in command_unknown() alone, so a wrong word under
// a known letter does not bring the disconnect nearer.
void MailboxSession::wrong() { send(sj("コマンドがちがいます\n")); }

// Setting ended_ keeps loop() from prompting on a link that has been dropped.
void MailboxSession::drop() {
    p_.link.drop();
    ended_ = true;
}

// The window and the log entry are closed on both paths, so a refused caller is logged too. kQuit
// is returned when remote_shutdown() has set quit_.
session::LoopResult MailboxSession::run() {
    start_ = p_.clock.unix_time();
    p_.host.window_open(sj("外部アクセス"));
    // The link state may still hold the previous partner's values; the type stays unknown until a
    // system ID line arrives.
    state_.bbs_type = homebbs::kBbsUnknown;
    state_.bbs_name = "unknown";
    p_.host.qso_open(caller_.callsign, "ZABU (PMB-mode)");
    if (connect()) {
        greet();
        if (caller_.access_cw()) p_.host.morse_announce(caller_.callsign);
        loop();
    }
    p_.host.window_close();
    p_.host.qso_close(p_.clock.unix_time() - start_);
    return quit_ ? session::LoopResult::kQuit : session::LoopResult::kNext;
}

// Two checks stand before the session. The access window is tested before anything is sent, so a
// caller refused there gets no text; the user check comes after the station's ID line. Either
// refusal drops the link and returns false.
bool MailboxSession::connect() {
    std::int64_t now = p_.clock.unix_time();
    char letter = access_window_letter(p_.access, caller_.forward_id, local_tm(now).tm_hour);
    if (access_window_refuses(letter)) {
        p_.host.window_show(
            string_printf(sjc("この時間帯はアクセス拒否[%s]"), caller_.forward_id.c_str()));
        drop();
        return false;
    }
    send(homebbs::own_system_id(p_.cfg) + "\n");
    if (user_check(p_.cfg, p_.index, p_.users, static_cast<std::uint32_t>(now), caller_) !=
        CheckResult::kAllowed) {
        p_.host.window_show(sj("排他ユーザ"));
        drop();
        return false;
    }
    state_.partner_mode = false;
    automatic_ = false;
    // Signed numbers start from the newest message: if its number is 120, "R -1" reads 119. With
    // an empty store or an unreadable last record the base stays 0.
    current_ = 0;
    store::IndexRecord r;
    if (p_.index.count() && p_.index.record_read(p_.index.count(), r) == 0)
        current_ = r.message_number;
    return true;
}

// Fills the macros in a configured text with this caller's data, the store's counts and the fields
// of r. Texts that concern no message pass an empty record. The context refers to locals here, so
// it is used up before returning.
std::string MailboxSession::expand(std::string_view text, const store::IndexRecord& r) {
    store::EnvFile& env = p_.index.env();
    ui::UserStation user;
    user.callsign = caller_.callsign;
    user.previous_access = caller_.previous_access;
    user.access_count = caller_.access_count;
    user.record_access_count = caller_.access_count;
    CallerStore answers(p_.index, p_.host);
    ui::TemplateContext ctx{p_.cfg, r, env.block(), p_.clock, user, answers};
    ctx.port_letter = p_.port_letter;
    ctx.record_count = p_.index.count();
    ctx.active_count = env.active_count(p_.index.count());
    return ui::template_expand(ctx, text);
}

// Experts get neither titles nor the mail notice. Positions are collected first, newest first,
// because the heading is sent only when there is something to list; forwarded, killed and held
// messages are left out.
void MailboxSession::greet() {
    if (caller_.expert()) return;
    store::IndexRecord none{};
    for (const std::string& l : p_.cfg.pmb_title) send(expand(l, none) + "\n");
    std::vector<unsigned> mine;
    store::IndexRecord r;
    for (unsigned n = p_.index.count(); n >= 1; --n) {
        if (p_.index.record_read(n, r) != 0) continue;
        if (field_get(r.to) != caller_.callsign || !message_readable(r, caller_)) continue;
        if (r.status & (store::kStatusForwarded | store::kStatusKilled | store::kStatusHeld))
            continue;
        mine.push_back(n);
    }
    if (mine.empty()) return;
    send(sj("あなた宛のメイルが届いています\n"));
    for (unsigned n : mine)
        if (p_.index.record_read(n, r) == 0) send(list_line(r));
    send(string_printf(sjc("以上 %u 個のメイルです  読み終わったらＫコマンドで削除してください\n"),
                       static_cast<unsigned>(mine.size())));
}

// Each turn sends one prompt and runs one command. It ends when a handler returns kEnd, when the
// read brings no line, or when the station is about to quit.
void MailboxSession::loop() {
    while (!ended_) {
        ++commands_;
        p_.host.window_title(string_printf(sjc("利用局:%s  転送ID:%s (%u) {%s} [%sB free]"),
                                           caller_.callsign.c_str(), caller_.forward_id.c_str(),
                                           commands_, state_.bbs_name.c_str(),
                                           ui::free_space_text(p_.host.free_bytes()).c_str()));
        // Tested before partner_mode, because system_id() turns both on for an automatic partner;
        // the other way round this prompt would never be sent.
        if (automatic_) {
            send(kAutoPrompt);
        } else if (state_.partner_mode) {
            send(kPartnerPrompt);
        } else {
            store::IndexRecord none{};
            std::string prompt = expand(p_.cfg.pmb_prompt, none);
            send(prompt.empty() ? std::string("ZABU >\n") : prompt);
        }
        std::string line;
        // Reads again without a new prompt when the line is exactly "cmd:" or starts with ';'.
        // Each read gets the full waiting time.
        for (;;) {
            ReadStatus s = p_.wait.caller_wait(line, kCallerWait);
            if (s == ReadStatus::kTimeout) {
                send(sj("時間切れです\n"));
                p_.link.pause();
                drop();
                return;
            }
            if (s != ReadStatus::kLine) {
                // A lost link, a read failure, or the program is ending.
                if (s == ReadStatus::kFailed) p_.link.drop();
                ended_ = true;
                return;
            }
            if (line == "cmd:" || (!line.empty() && line[0] == ';')) continue;
            break;
        }
        // The masked form goes to the log and the station window; command() gets the line as
        // typed, since the password has to be compared.
        std::string shown = command_masked(line);
        frame::log_event("RX ", 2, "%s > ZABU : %s", caller_.callsign.c_str(), shown.c_str());
        p_.host.window_show(shown);
        if (command(line) == Step::kEnd) return;
        if (p_.host.quit_pending()) return;
    }
}

// Commands by their first letter; each handler tells the rest of the word
// apart itself. A letter no row has counts as an error.
const MailboxSession::CommandRow MailboxSession::kCommands[] = {
    {'@', &MailboxSession::command_ignored},     {'A', &MailboxSession::command_auto},
    {'B', &MailboxSession::command_bye},         {'D', &MailboxSession::command_reorganise},
    {'F', &MailboxSession::command_forward},     {'H', &MailboxSession::command_help},
    {'I', &MailboxSession::command_information}, {'K', &MailboxSession::command_kill},
    {'L', &MailboxSession::command_list},        {'N', &MailboxSession::command_expert},
    {'Q', &MailboxSession::command_shutdown},    {'R', &MailboxSession::command_read},
    {'S', &MailboxSession::command_send},        {'T', &MailboxSession::command_talk},
    {'U', &MailboxSession::command_urgent},      {'V', &MailboxSession::command_version},
    {'[', &MailboxSession::command_system_id},
};

// Only the first word is put in upper case, so "lt abc" finds the L row. The line itself stays as
// typed for the handlers that need it whole, such as S and the system ID. split_fields() gives no
// empty word, so the first letter exists.
MailboxSession::Step MailboxSession::command(const std::string& line) {
    std::vector<std::string> f = split_fields(line);
    if (f.empty()) {
        wrong();
        return Step::kGoOn;
    }
    f[0] = ascii_upper(f[0]);
    const Command c{f, line};
    for (const CommandRow& row : kCommands)
        if (row.letter == c.word()[0]) return (this->*row.handler)(c);
    return command_unknown();
}

// Only a letter without a row is counted. L and R commands set the count back to 0, so the limit
// applies to unknown commands with no L or R between them.
MailboxSession::Step MailboxSession::command_unknown() {
    wrong();
    if (++errors_ >= kErrorLimit) {
        send("*** Too many errors\n");
        p_.host.window_show(sj("エラーが規定回数を越えましたので、ディスコネクトします"));
        frame::log_event("RX ", 2, "%s", sjc("エラー回数超過"));
        drop();
        return Step::kEnd;
    }
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_ignored(const Command&) { return Step::kGoOn; }

MailboxSession::Step MailboxSession::command_auto(const Command&) {
    // Nothing is switched here: the mode was set by the system ID line, and this only confirms it.
    if (automatic_ && state_.partner_mode)
        send("Change to ZABU Auto Access Mode\n");
    else
        wrong();
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_bye(const Command& c) {
    // Any word starting with BYE always gets the end title. A plain B gives it only to callers who
    // are neither partners nor experts. Other words under B are wrong.
    if (c.word().rfind("BYE", 0) == 0) {
        bye();
        return Step::kEnd;
    }
    if (c.word() == "B") {
        if (!state_.partner_mode && !caller_.expert()) end_title();
        p_.link.pause();
        drop();
        return Step::kEnd;
    }
    wrong();
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_reorganise(const Command&) {
    p_.host.reorganise();
    return Step::kGoOn;
}

// F> from a partner turns the link round; F alone marks the messages old.
MailboxSession::Step MailboxSession::command_forward(const Command& c) {
    if (c.word() == "F>" && state_.partner_mode) {
        // Cleared before send_up(), which gets the same link state. The link is dropped whatever
        // send_up() returns.
        state_.plain_user = false;
        p_.forwarding.send_up(state_);
        drop();
        return Step::kEnd;
    }
    // Any other word under F, and F> from a caller not in partner mode, falls through without an
    // answer.
    if (c.word() == "F" && c.fields.size() == 1) {
        send(sj("しばらくお待ちください\n"));
        mark_old();
        send(sj("処理しました\n"));
    }
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_help(const Command&) {
    store::IndexRecord none{};
    for (const std::string& l : p_.host.help_lines()) send(expand(l, none) + "\n");
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_information(const Command& c) {
    if (c.word() == "IA")
        system_information();
    else if (c.word() == "IU")
        for (const std::string& l : user_list_lines(p_.users.all())) send(l);
    else
        wrong();
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_kill(const Command& c) {
    kill(c.fields);
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_list(const Command& c) {
    // Cleared before the word is checked, so even a wrong word under L resets the count.
    errors_ = 0;
    return list(c.fields, c.line);
}

// NE turns the caller's expert flag over.
MailboxSession::Step MailboxSession::command_expert(const Command& c) {
    if (c.word() != "NE") {
        wrong();
        return Step::kGoOn;
    }
    // Flips the bit in a freshly read record and writes that back, then copies the flags to
    // caller_ so that the change counts in this session, for example for the end title after B.
    UserRecord u = p_.users.read(caller_.user);
    u.flags ^= kUserExpert;
    p_.users.write(caller_.user, u);
    caller_.flags = u.flags;
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_shutdown(const Command& c) {
    return remote_shutdown(c.fields);
}

MailboxSession::Step MailboxSession::command_read(const Command& c) {
    errors_ = 0;
    if (c.word() == "R" || c.word() == "RH") read(c.fields);
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_send(const Command& c) {
    // Set from the current mode at each S, because a system ID line may have changed it since the
    // last one.
    state_.plain_user = !state_.partner_mode;
    // Any result but kDone ends the session, and this handler leaves the link itself alone.
    if (p_.forwarding.receive_entry(c.line, state_) != session::SessionResult::kDone) {
        ended_ = true;
        return Step::kEnd;
    }
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_talk(const Command&) {
    // A true answer ends the mailbox session without dropping the link here.
    if (p_.host.chat_request(caller_.callsign)) {
        ended_ = true;
        return Step::kEnd;
    }
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_urgent(const Command& c) {
    if (c.word() == "U" && c.fields.size() == 1) return urgent();
    wrong();
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_version(const Command&) {
    send(string_printf("\nPacket Radio Communication Tool ZABU\nVersion %s (%s %s)\nRevision %u\n",
                       frame::kVersion, frame::kBuildDate, frame::kBuildTime,
                       unsigned{frame::kRevision}));
    send(string_printf("Personal mailbox of %s\n", p_.cfg.mycall.c_str()));
    return Step::kGoOn;
}

MailboxSession::Step MailboxSession::command_system_id(const Command& c) {
    return system_id(c.line);
}

// Handles the bracketed ID line of a partner system. With FBB on both sides the batch dialogue
// takes over and the session ends after it. Otherwise the session goes on in partner mode, after
// the security check if both sides want one.
MailboxSession::Step MailboxSession::system_id(const std::string& line) {
    homebbs::SystemId id = homebbs::system_id_parse(line);
    state_.bbs_type = id.type;
    state_.bbs_name = homebbs::bbs_row(id.type).shown_name;
    if (id.fbb && p_.cfg.fbb_protocol) {
        state_.partner_mode = true;
        state_.plain_user = false;
        p_.forwarding.fbb_slave(state_);
        ended_ = true;
        return Step::kEnd;
    }
    state_.partner_mode = true;
    // Only a partner of this same type gets the automatic prompt, list layout and message headers;
    // others stay with the plain partner prompt.
    if (id.type == homebbs::kBbsZabu) automatic_ = true;
    if (id.security && p_.cfg.security) {
        std::optional<session::SidTable> table =
            session::sid_load(p_.index.files(), session::sid_path(p_.cfg, caller_.forward_id));
        // Stays false when no table can be loaded for the caller's forward ID, so a partner
        // without a table is dropped just like one with a wrong answer.
        bool passed = false;
        if (table) {
            SidPartnerLine partner(p_.link);
            // The answer is checked against this same challenge and table, over the same partner
            // line.
            session::Challenge ch = session::sid_challenge(partner, p_.random);
            passed = session::sid_verify(partner, ch, *table);
        }
        if (!passed) {
            drop();
            frame::log_event("SEC", 2, "%s", sjc("不正なSecurity ID"));
            p_.host.window_show(sj("不正なSecurity ID"));
            return Step::kEnd;
        }
    }
    return Step::kGoOn;
}

// Reads a message number, absolute or relative to current_. With current_ at 120, "-5" gives 115,
// "+3" gives 123 and "-200" gives 0. A lone sign, any other character or more than six digits
// gives nullopt.
std::optional<unsigned> MailboxSession::number(std::string_view field) const {
    if (field.empty()) return std::nullopt;
    int sign = 0;
    if (field[0] == '+' || field[0] == '-') {
        sign = field[0] == '+' ? 1 : -1;
        field.remove_prefix(1);
    }
    // Six digits at most keep the sum small enough for a long; the result is then limited, so
    // "999999" gives 65535.
    if (field.empty() || field.size() > 6) return std::nullopt;
    long v = 0;
    for (char ch : field) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + (ch - '0');
    }
    if (sign) v = static_cast<long>(current_) + sign * v;
    if (v < 0) v = 0;
    return static_cast<unsigned>(std::min(v, 65535L));
}

// Picks the layout in the same order as the modes: automatic, then the configured format, then the
// built-in one when none is configured.
std::string MailboxSession::list_line(const store::IndexRecord& r) {
    std::string s;
    if (automatic_) {
        s = expand(kAutoListFormat, r);
    } else if (!p_.cfg.pmb_list_format.empty()) {
        s = expand(p_.cfg.pmb_list_format, r);
    } else {
        // A type of zero is shown as a blank; printed as it is, it would put a NUL byte in the
        // line. Status letters are cut at four and the three addresses at six characters to keep
        // the columns.
        s = string_printf("%5u %c%-4.4s%5u %-6.6s %-6.6s %-6.6s %s %s", r.message_number,
                          r.type ? r.type : ' ', ui::status_letters(r.status).c_str(), r.size,
                          field_get(r.to).c_str(), field_get(r.from).c_str(),
                          field_get(r.to_bbs).c_str(), field_get(r.date_text).c_str(),
                          field_get(r.subject).c_str());
    }
    // The cut comes before the line end is added, so a long subject can not push the newline off.
    return width_cut(s, kListLineMax) + "\n";
}

void MailboxSession::list_header() {
    store::IndexRecord none{};
    send(expand(automatic_ ? std::string(kAutoListHeader) : p_.cfg.pmb_list_header, none) + "\n");
}

// The L commands: which messages, then those shown newest first.
MailboxSession::Step MailboxSession::list(const std::vector<std::string>& f,
                                          const std::string& line) {
    // No list means the caller has already been answered. An empty list is a valid result, which
    // list_show() reports as nothing found.
    std::optional<std::vector<unsigned>> hits = list_select(f, line);
    if (!hits) return Step::kGoOn;
    return list_show(*hits, f[0] == "L" && f.size() == 1);
}

// The record positions the command names, newest first; none when it was
// answered already (a wrong command, a bad or too costly pattern).
std::optional<std::vector<unsigned>> MailboxSession::list_select(const std::vector<std::string>& f,
                                                                 const std::string& line) {
    const std::string& c = f[0];
    // The bare L takes the messages marked active in the environment, tested by record position n,
    // not by message number.
    if (c == "L" && f.size() == 1)
        return list_walk([&](unsigned n, const store::IndexRecord&, std::size_t) {
            return p_.index.env().active_get(n);
        });
    if (c == "L") return list_range(f);
    if (c == "LL") {
        auto k = f.size() > 1 ? number(f[1]) : std::nullopt;
        if (!k) {
            wrong();
            return std::nullopt;
        }
        // found is the number taken so far, so "LL 3" accepts while it is 0, 1 and 2. The walk
        // still goes on to the oldest record but takes no more.
        return list_walk(
            [&](unsigned, const store::IndexRecord&, std::size_t found) { return found < *k; });
    }
    if (c == "L>" || c == "L<" || c == "L@" || c == "LT" || c == "LB") return list_search(f, line);
    wrong();
    return std::nullopt;
}

// The common walk behind every L command: newest record first, leaving out those that can not be
// read or are not visible to the caller before take is asked. An empty store gives an empty list,
// as the loop does not start at 0.
std::vector<unsigned> MailboxSession::list_walk(const ListTake& take) {
    std::vector<unsigned> hits;
    store::IndexRecord r;
    for (unsigned n = p_.index.count(); n >= 1; --n) {
        if (p_.index.record_read(n, r) != 0) continue;
        if (!message_visible(r, caller_.callsign)) continue;
        if (take(n, r, hits.size())) hits.push_back(n);
    }
    return hits;
}

// L n, L n m: the message numbers from n up, or between the two.
std::optional<std::vector<unsigned>> MailboxSession::list_range(const std::vector<std::string>& f) {
    // f[1] exists because list_select() has already dealt with the bare L. A second number that
    // can not be read makes the whole command wrong instead of being ignored.
    auto a = number(f[1]);
    std::optional<unsigned> b = f.size() > 2 ? number(f[2]) : std::nullopt;
    if (!a || (f.size() > 2 && !b)) {
        wrong();
        return std::nullopt;
    }
    // Without a second number the range runs to 65535, the highest value number() gives. The two
    // may come in either order: "L 20 10" lists the same as "L 10 20".
    unsigned lo = *a, hi = 65535;
    if (b) {
        lo = std::min(*a, *b);
        hi = std::max(*a, *b);
    }
    return list_walk([&](unsigned, const store::IndexRecord& x, std::size_t) {
        return x.message_number >= lo && x.message_number <= hi;
    });
}

// L> L< L@ LT LB: the caller's pattern against a field, or a body line.
std::optional<std::vector<unsigned>> MailboxSession::list_search(const std::vector<std::string>& f,
                                                                 const std::string& line) {
    const std::string& c = f[0];
    // Also protects the search below: with a second word present, find_first_not_of() has a
    // character to find and substr() gets a valid start.
    if (f.size() < 2) {
        wrong();
        return std::nullopt;
    }
    // The pattern is the rest of the line after the command.
    std::size_t at = line.find_first_not_of(" \t");
    // Skips leading blanks, the command word and the blanks after it. " LT  foo bar " leaves "foo
    // bar ", which becomes "FOO BAR", so a pattern may hold blanks.
    at = line.find_first_not_of(" \t", line.find_first_of(" \t", at));
    std::string pattern = ascii_upper(strip_crlf(line.substr(at)));
    while (!pattern.empty() && (pattern.back() == ' ' || pattern.back() == '\t'))
        pattern.pop_back();
    // One budget for the whole command, however many records or body lines are tried. Only the
    // matching is charged, not the reading of records and bodies.
    PatternBudget budget(p_.pattern_budget);
    auto hits = list_walk([&](unsigned, const store::IndexRecord& x, std::size_t) {
        if (c == "L>") return budget.match(pattern, field_get(x.to));
        if (c == "L<") return budget.match(pattern, field_get(x.from));
        if (c == "L@") return budget.match(pattern, field_get(x.to_bbs));
        // Subjects and body lines are put in upper case like the pattern, so case does not matter
        // there; the address fields are compared as stored.
        if (c == "LT") return budget.match(pattern, ascii_upper(field_get(x.subject)));
        // Only LB is left at this point. A body that can not be read counts as no match, and the
        // first matching line settles it.
        auto body = body_lines(p_.index.files(), p_.index.body_path(x.message_number));
        if (!body) return false;
        for (const std::string& l : *body)
            if (budget.match(pattern, ascii_upper(l))) return true;
        return false;
    });
    // Hits found before the pattern failed or the budget ran out are thrown away, so that a
    // partial list is not taken for the full answer.
    if (budget.bad()) {
        send(sj("検索パターンが正しくありません\n"));
        return std::nullopt;
    }
    if (budget.spent()) {
        send(sj("*** 検索に時間がかかりすぎるため打ち切りました\n"));
        return std::nullopt;
    }
    return hits;
}

// The lines of the hits under the list header; a plain caller's bare L
// asks after each page whether to go on.
MailboxSession::Step MailboxSession::list_show(const std::vector<unsigned>& hits, bool paged) {
    list_header();
    const bool plain = !automatic_ && !state_.partner_mode;
    store::IndexRecord r;
    unsigned shown = 0;
    for (unsigned n : hits) {
        if (p_.index.record_read(n, r) != 0) continue;
        send(list_line(r));
        ++shown;
        // Asks only when more is to come: if the hits exactly fill the last page, no question
        // follows it. Partners are never asked, since a program would take the question for a
        // prompt.
        if (paged && plain && shown % kPageLines == 0 && shown < hits.size()) {
            send(string_printf(sjc("%u/%u --- [..]:中止  [CR]:継続 >\n"), shown,
                               static_cast<unsigned>(hits.size())));
            std::string answer;
            ReadStatus s = p_.link.read_line(answer, kCallerWait);
            if (s != ReadStatus::kLine) {
                // After a timeout the link is still up and has to be dropped here; the other
                // results only end the session.
                if (s == ReadStatus::kTimeout) p_.link.drop();
                ended_ = true;
                return Step::kEnd;
            }
            // Stops the lines but not the closing total, which counts all hits, not just those
            // shown.
            if (strip_crlf(answer) == "..") {
                send(sj("中止します\n"));
                break;
            }
            list_header();
        }
    }
    if (!automatic_) {
        if (hits.empty())
            send(sj("アクティブ・メッセージがみつかりません\n"));
        else
            send(string_printf(sjc("*** %u 個のアクティブ・メッセージがあります\n"),
                               static_cast<unsigned>(hits.size())));
    }
    return Step::kGoOn;
}

// Each number is handled by itself: one that is missing or not readable is answered, and the next
// is tried. As current_ moves along, "R 5 -1" reads 5 and then 4. RH keeps the routing lines in
// the text, R folds them into one path line.
void MailboxSession::read(const std::vector<std::string>& f) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const bool headers = f[0] == "RH";
    for (std::size_t i = 1; i < f.size(); ++i) {
        auto m = number(f[i]);
        if (!m || p_.index.record_find(*m) != 0) {
            send(sj("メッセージがみつかりません\n"));
            continue;
        }
        // Copied out of the index's buffer, where record_find() left it, so that later index calls
        // can not change it during the output.
        store::IndexRecord r = p_.index.buffer();
        if (!message_readable(r, caller_)) {
            send(sj("あなたはこのメッセージを読むことはできません\n"));
            continue;
        }
        // Moved only after the permission check, so a refused message does not become the base for
        // signed numbers.
        current_ = r.message_number;
        if (automatic_) {
            // A message without a posting date shows the date it was received.
            std::tm tm = local_tm(r.post_date ? r.post_date : r.receive_date);
            send(string_printf("Date: %02d %s %02d %02d:%02d jst\n", tm.tm_mday, kMonths[tm.tm_mon],
                               tm.tm_year % 100, tm.tm_hour, tm.tm_min));
            send(string_printf("Message-ID: <%u@%s>\n", r.origin_number,
                               field_get(r.from_bbs).c_str()));
            if (!field_get(r.bid).empty())
                send(string_printf("Bulletin-ID: %s\n", field_get(r.bid).c_str()));
            send(string_printf("From: %s@%s\n", field_get(r.from).c_str(),
                               field_get(r.from_bbs).c_str()));
            // The dot is added only with a route: "QQ2BBS" and "JPN" give "QQ2BBS.JPN", an empty
            // route just "QQ2BBS".
            std::string route = field_get(r.route);
            send(string_printf("To: %s@%s%s%s\n", field_get(r.to).c_str(),
                               field_get(r.to_bbs).c_str(), route.empty() ? "" : ".",
                               route.c_str()));
            send(string_printf("Subject: %s\n", field_get(r.subject).c_str()));
        } else {
            for (const std::string& l : p_.cfg.pmb_mail_header) send(expand(l, r) + "\n");
        }
        std::string path = p_.index.body_path(r.message_number);
        auto body = body_lines(p_.index.files(), path);
        if (!body) {
            send(string_printf(sjc("メッセージ(%s)がみつかりません\n"), path.c_str()));
            continue;
        }
        // The first body line still to be sent. It stays 0 for RH, so the R: lines go out with the
        // text; for R the loop below moves it past them.
        std::size_t k = 0;
        if (headers) {
            send(ui::template_line(expand(p_.cfg.my_routeheader, r)) + "\n");
        } else {
            std::string path_line;
            // Takes only the R: lines at the top of the body; one further down is text. Lines
            // holding @:QQ1BBS and @:QQ2BBS give "Path: ", the station's call, then
            // "!QQ1BBS!QQ2BBS". Without any, an empty line is sent.
            for (; k < body->size() && (*body)[k].rfind("R:", 0) == 0; ++k)
                path_line += (k == 0 ? "Path: " + p_.cfg.mycall + "!" : std::string("!")) +
                             route_line_bbs((*body)[k]);
            send(path_line + "\n");
        }
        // The message is the caller's to read in its set; the station's own
        // lines around it stay as they are.
        const Charset set = p_.link.charset();
        // Adds up the characters the caller's set could not take exactly, over the whole message,
        // so that they are reported once and not per line.
        std::size_t unheld = 0;
        for (; k < body->size(); ++k) {
            Converted line = text_convert((*body)[k], store::record_charset(r), set);
            unheld += line.replaced + line.approximated;
            send(line.text + "\n");
        }
        forward::unheld_report(caller_.callsign, r, unheld, set);
    }
}

// Takes one number only; further fields are ignored. The caller has to be the addressee or the
// sender.
void MailboxSession::kill(const std::vector<std::string>& f) {
    if (f.size() < 2) {
        wrong();
        return;
    }
    auto m = number(f[1]);
    if (!m || p_.index.record_find(*m) != 0) {
        send(sj("メッセージが見つかりません\n"));
        return;
    }
    store::IndexRecord r = p_.index.buffer();
    if (field_get(r.to) != caller_.callsign && field_get(r.from) != caller_.callsign) {
        send(sj("削除することはできません\n"));
        return;
    }
    // Only the status bit is set and the record written back to its own position; it keeps its
    // place in the index, so the other positions do not shift.
    r.status |= store::kStatusKilled;
    p_.index.record_write(r.record_number, r);
    send(sj("処理しました\n"));
}

// Runs the expiry check over the store, oldest position first, then marks the messages visible to
// this caller. The number made old is shown at the station only, and only when it is not 0.
void MailboxSession::mark_old() {
    unsigned made = 0;
    store::IndexRecord r;
    for (unsigned n = 1; n <= std::min<unsigned>(p_.index.count(), store::kMaxRecords); ++n) {
        if (p_.index.record_read(n, r) != 0) continue;
        // Set to the position just read, so that expiry_check() works on this very record whatever
        // number was stored in it.
        r.record_number = static_cast<std::uint16_t>(n);
        made += static_cast<unsigned>(store::expiry_check(p_.index, r));
    }
    marks_all_visible(p_.index, caller_.callsign);
    if (made) p_.host.window_show(string_printf(sjc(" %u 個のメッセージをOLDにしました"), made));
}

// Shows the present urgent message, asks for a new one and stores it with its sender and time. The
// alert sounds twice: when someone starts to enter a message and again once it is stored. A failed
// read leaves the old message in place.
MailboxSession::Step MailboxSession::urgent() {
    send(string_printf(
        sjc("現在の緊急メッセージは <%s> です\n新しい緊急メッセージを入力してください\n"),
        p_.host.urgent_get().c_str()));
    p_.host.urgent_alert();
    std::string text;
    ReadStatus s = p_.link.read_line(text, kCallerWait);
    if (s != ReadStatus::kLine) {
        if (s == ReadStatus::kTimeout) p_.link.drop();
        ended_ = true;
        return Step::kEnd;
    }
    text = width_cut(text, kUrgentMax);
    std::tm tm = local_tm(p_.clock.unix_time());
    // Added after the cut, so a long text can not lose it. A message from QQ5XYZ at five past nine
    // ends in " [QQ5XYZ 09:05j]".
    text += string_printf(" [%s %02d:%02dj]", caller_.callsign.c_str(), tm.tm_hour, tm.tm_min);
    p_.host.urgent_set(text);
    p_.host.urgent_alert();
    send(sj("緊急メッセージを受理しました\n"));
    return Step::kGoOn;
}

// The host writes its report to a temporary file, which is sent line by line and then removed. If
// the report can not be made, the caller gets nothing.
void MailboxSession::system_information() {
    std::string path = platform::path_map(p_.cfg.temp_dir) + "ZABU.$$$";
    if (!p_.host.status_report(path)) return;
    if (auto lines = body_lines(p_.index.files(), path))
        for (const std::string& l : *lines) send(l + "\n");
    std::error_code ec;
    // The error_code form does not throw, so a file that can not be removed does not end the
    // session.
    std::filesystem::remove(path, ec);
}

MailboxSession::Step MailboxSession::remote_shutdown(const std::vector<std::string>& f) {
    const std::string& password = p_.cfg.remote_sysop_passwd;
    // Needs exactly QUIT and the password. The word arrives in upper case from command(), but the
    // password is compared as typed, case included. An empty password in the configuration turns
    // the command off, and every refusal gets the same answer as a wrong command.
    if (f.size() != 2 || f[0] != "QUIT" || password.empty() || f[1] != password) {
        wrong();
        return Step::kGoOn;
    }
    send(sj("リモート・シスオペにより当システムをダウンします\n"));
    frame::log_event("SYS", 3, "%s", sjc("リモートシスオペによるシャットダウン"));
    end_title();
    p_.link.pause();
    drop();
    // Makes run() return kQuit to the standby loop, while quit_request() tells the rest of the
    // station; the caller has had the end title and been dropped before either.
    quit_ = true;
    p_.host.quit_request(session::QuitCause::kRemote);
    return Step::kEnd;
}

void MailboxSession::end_title() {
    store::IndexRecord none{};
    for (const std::string& l : p_.cfg.pmb_end_title) send(expand(l, none) + "\n");
}

// The order matters: the titles have to be sent before the drop, with the pause between them.
void MailboxSession::bye() {
    end_title();
    p_.link.pause();
    drop();
}

}  // namespace zabu::mailbox
