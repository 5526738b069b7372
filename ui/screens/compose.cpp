/*
 * Turns what the operator enters into stored mail. Personal mail, bulletins and replies each fill
 * a ComposeForm in their own way and meet in MailWriter::post, which completes the address, builds
 * the index record, writes the message file, may open an editor on it, and then adds the record to
 * the index. A file name with wildcards goes through series, which posts one message per file.
 * Message text is kept in Shift-JIS with CR LF, and on a UTF-8 terminal the editor works on a
 * converted copy. The friend database, distribution and file server are reached through hooks, so
 * a program can run without them.
 */
#include "ui/screens/compose.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/callsign.h"
#include "common/colors.h"
#include "common/text.h"
#include "config/values.h"
#include "forward/module.h"
#include "frame/report.h"
#include "link/tnc.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "session/mail_services.h"
#include "store/bid_file.h"
#include "store/body_text.h"
#include "store/index.h"
#include "store/text_field.h"
#include "ui/screens/compose_rules.h"
#include "ui/template/template_lines.h"
#include "ui/template/template_store.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {
namespace {

using store::field_get;
using store::field_set;

// write_bulletin and reply ignore the result, so a list or body that cannot be read does not stop
// them.
bool read_file(platform::FileSystem& files, const std::string& path, std::string& out) {
    return platform::file_read_all(files, path, out) == 0;
}

bool append_file(platform::FileSystem& files, const std::string& path, std::string_view bytes) {
    platform::File f(files);
    return f.open_append(path) == 0 && platform::file_append_whole(f, bytes) == 0;
}

// "\n" to CR LF, as the message files keep it.
std::string dos_text(std::string_view text) {
    // Expects bare LF: "a\n" becomes "a\r\n", but a CR LF already there would get a second CR.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::uint32_t now_of(session::Station& st) {
    return static_cast<std::uint32_t>(st.platform.clock.unix_time());
}

// nl_langinfo answers for the locale the process has set, and the name must match exactly. In all
// other cases the editor gets the stored file itself, without conversion.
bool terminal_is_utf8(session::Station& st) {
    if (!st.platform.screen.interactive()) return false;
    const char* cs = nl_langinfo(CODESET);
    return cs && std::string_view(cs) == "UTF-8";
}

std::string temp_path(session::Station& st, const char* name) {
    // No separator is added here, so the mapped directory has to end with one.
    return platform::path_map(st.config.temp_dir) + name;
}

void slot_set(store::IndexRecord& r, std::size_t i, std::string_view call, std::uint8_t state) {
    field_set(r.slots[i].station, call);
    r.slots[i].state = state;
}

void missing(const char* what) {
    frame::notice(kYellow, 100, "%s is not available in this program", what);
}

}  // namespace

// The search uses the upper-case name. An empty result tells address_complete to leave the BBS and
// its route as they are.
std::optional<std::string> StationPostHooks::swap(std::string_view bbs) {
    const forward::SwapEntry* e = forwarding_.swaps().find(ascii_upper(bbs));
    if (!e) return std::nullopt;
    return e->replacement;
}

std::vector<FriendEntry> StationPostHooks::friends() {
    std::vector<FriendEntry> out;
    for (const session::FriendRow& e : friends_.friend_list())
        out.push_back({e.number, e.call, e.bbs, e.route, e.comment, e.favourite});
    return out;
}

// A station without distribution rules has none to apply, and the record then keeps just the slots
// it came with.
void StationPostHooks::distribute(store::IndexRecord& r) {
    if (forwarding_.distribution()) forwarding_.distribution()->distribute(r);
}

// Reads the record back by its number, so it must already be in the index; post calls this after
// record_post. If the read fails, nothing is run.
void StationPostHooks::file_server(unsigned record) {
    store::IndexRecord r;
    // The caller has asked @FILE-SERVER where it must.
    if (st_.index.record_read(record, r) == 0) files_.file_server_run(r, true);
}

// The empty list makes address lookups behave as if no friend matched, so composing goes on after
// the notice.
std::vector<FriendEntry> NoPostHooks::friends() {
    missing("The friend database");
    return {};
}
void NoPostHooks::friend_update(const store::IndexRecord&) { missing("The friend database"); }
void NoPostHooks::file_server(unsigned) { missing("The file server"); }

// Splits the command before putting the path in, so a path with blanks stays one argument: "vi $"
// with "/tmp/a b" gives "vi" and "/tmp/a b". A command without $ does not receive the path.
std::vector<std::string> external_words(std::string_view command, const std::string& path) {
    std::vector<std::string> words;
    for (const std::string& w : platform::command_split(command)) {
        std::string out;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '$') {
                out += w[i];
            } else if (i + 1 < w.size() && w[i + 1] == '$') {
                // A doubled $ stands for the character itself, and the extra step keeps its second
                // half from being replaced: "$$$" becomes "$" followed by the path.
                out += '$';
                ++i;
            } else {
                out += path;
            }
        }
        words.push_back(out);
    }
    return words;
}

// An empty command gives -1 and leaves the screen alone. Otherwise the key labels and the whole
// screen are drawn again, because the program may have written over them.
int run_external(session::Station& st, std::string_view command, const std::string& path) {
    std::vector<std::string> words = external_words(command, path);
    if (words.empty()) return -1;
    int status = st.platform.processes.run(words);
    st.toolkit.fkey_labels(st.toolkit.fkey_set());
    st.toolkit.redraw_all();
    return status;
}

std::string editor_command(const config::Config& cfg) {
    // A configured editor counts when it differs from the built-in default. One set to exactly
    // that default is treated as not set, and the environment is asked next.
    if (!cfg.editor_path.empty() && cfg.editor_path != config::Config{}.editor_path)
        return cfg.editor_path;
    for (const char* var : {"VISUAL", "EDITOR"}) {
        const char* v = std::getenv(var);
        // VISUAL goes before EDITOR, and an empty variable is passed over. These hold no
        // placeholder of their own, so " $" is added to pass the file.
        if (v && *v) return std::string(v) + " $";
    }
    return "vi $";
}

std::string editor_text(std::string_view stored, Charset set) {
    std::string lf;
    // Drops every CR, not just those before LF; the way back puts CR LF at each line end again.
    for (char c : stored)
        if (c != '\r') lf += c;
    return zabu::text_to_utf8(lf, set).text;
}

std::string text_to_utf8(std::string_view sjis) { return editor_text(sjis, Charset::kSjis); }

// Converts character by character so that one unknown character costs a single mark and not the
// whole text. Lines are numbered from 1 for the messages shown to the operator.
SjisText text_from_utf8(std::string_view utf8) {
    SjisText out;
    // If the converter cannot be opened, the text still passes through the loop: each character
    // becomes the substitute mark and each line with content is listed as bad.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    int line_no = 0;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        ++line_no;
        std::size_t nl = rest.find('\n');
        std::string line(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // An editor may save LF or CR LF; taking the CR off here keeps the output at one CR per
        // line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool bad = false;
        std::size_t i = 0;
        while (i < line.size()) {
            // One UTF-8 character at a time, so a failure names just it.
            auto c = static_cast<unsigned char>(line[i]);
            // The first byte tells the length: 0x41 stands alone, 0xE3 starts three bytes. A
            // sequence cut short at the end of the line is clipped, so the copy below stays inside
            // the line.
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            if (i + len > line.size()) len = line.size() - i;
            char in_buf[4], out_buf[8];
            std::memcpy(in_buf, line.data() + i, len);
            char* ip = in_buf;
            char* op = out_buf;
            std::size_t il = len, ol = sizeof out_buf;
            // Success needs both no error and all input bytes used up; otherwise the character
            // counts as not convertible.
            if (cd != reinterpret_cast<iconv_t>(-1) &&
                iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0) {
                out.text.append(out_buf, static_cast<std::size_t>(op - out_buf));
            } else {
                out.text += "\x81\xac";  // the geta mark
                bad = true;
            }
            // Resets the converter so that a failed character cannot affect the next one.
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
            i += len;
        }
        // Added after the whole line is done, so a line with several bad characters is listed
        // once.
        if (bad) out.bad_lines.push_back(line_no);
        // The last line gets a line end just when the input had one: "a\nb" becomes "a\r\nb", and
        // "a\n" becomes "a\r\n".
        out.text +=
            (nl == std::string_view::npos && rest.empty() && utf8.back() != '\n') ? "" : "\r\n";
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

// For files known to be Shift-JIS; the character set that comes back is dropped.
bool MailWriter::edit_file(const std::string& path) {
    Charset set = Charset::kSjis;
    return edit_file(path, set);
}

bool MailWriter::edit_file(const std::string& path, Charset& set) {
    // True means that the editor ran. That includes text which could not be stored afterwards, for
    // which edited_text_store has already told the operator.
    return edit_text(path, set) != EditResult::kNotStarted;
}

MailWriter::EditResult MailWriter::edit_text(const std::string& path) {
    Charset set = Charset::kSjis;
    return edit_text(path, set);
}

// On entry set names the encoding of the stored file. It changes to Shift-JIS once converted text
// has been written back, so a caller that keeps it knows how to read the file from then on.
MailWriter::EditResult MailWriter::edit_text(const std::string& path, Charset& set) {
    platform::FileSystem& files = st_.platform.files;
    int slot = st_.toolkit.message_window_open(40, 12, sj("エディタ起動中"), "", "", kCyan, kWhite);
    // Shared by the early failure and the normal end. The window is closed just if it could be
    // opened, and the repaint covers what the editor left on the terminal.
    auto window_close = [&] {
        if (slot >= 0) st_.toolkit.message_window_close(slot);
        st_.toolkit.fkey_labels(st_.toolkit.fkey_set());
        st_.toolkit.redraw_all();
    };
    std::string command = editor_command(st_.config);
    // A UTF-8 terminal's editor gets a UTF-8 copy beside the file; the file
    // itself changes only once the edited text is back in Shift-JIS, whole.
    const bool convert = terminal_is_utf8(st_);
    const std::string edit_path = convert ? path + ".txt" : path;
    if (convert) {
        std::string original;
        int e = platform::file_read_all(files, path, original);
        // With the error cleared, the text stays empty and the editor starts on an empty copy.
        if (e == ENOENT) e = 0;  // a new file
        // Skipped when reading failed, so e keeps the first error for the message below and no
        // copy is made from a text that was not read.
        if (e == 0) e = platform::file_replace(files, edit_path, editor_text(original, set));
        if (e != 0) {
            window_close();
            frame::notice(kRed, 200, sjc("編集用のファイル(%s)が作れません: %s"), edit_path.c_str(),
                          std::strerror(e));
            frame::log_event("ERR", 256, "editor: %s cannot be made (%s)", edit_path.c_str(),
                             std::strerror(e));
            return EditResult::kNotStarted;
        }
    }
    std::vector<std::string> words = external_words(command, edit_path);
    // The TNCs' monitor output would pile up while the editor has the terminal.
    link::tnc_setup(st_.ports, link::SetupPhase::kEditorBefore);
    // A negative status means not started. Any other exit status counts as edited, even one with
    // which the editor reports an error.
    int status = words.empty() ? -1 : st_.platform.processes.run(words);
    link::tnc_setup(st_.ports, link::SetupPhase::kEditorAfter);
    EditResult result = status < 0 ? EditResult::kNotStarted : EditResult::kEdited;
    if (convert && result == EditResult::kEdited) {
        // Without conversion the editor worked on the file itself and there is nothing to carry
        // back.
        result = edited_text_store(files, edit_path, path) ? EditResult::kEdited
                                                           : EditResult::kNotStored;
        // Changed after a successful store alone, because until then the file still holds its old
        // bytes in its old encoding.
        if (result == EditResult::kEdited) set = Charset::kSjis;
    } else if (convert)
        files.remove(edit_path);
    window_close();
    // Clears away a backup that an editor may leave under this name.
    files.remove(edit_path + ".bak");
    if (status < 0) {
        frame::notice(kRed, 100, sjc("エディタ(%s)が起動できません"), command.c_str());
        return EditResult::kNotStarted;
    }
    return result;
}

bool edited_text_store(platform::FileSystem& files, const std::string& edited_path,
                       const std::string& path) {
    std::string edited;
    SjisText back;
    int e = platform::file_read_all(files, edited_path, edited);
    // The stored file is replaced just after the edited text was read in full, so a read error
    // leaves the old body as it was.
    if (e == 0) {
        back = text_from_utf8(edited);
        e = platform::file_replace(files, path, back.text);
    }
    if (e != 0) {
        // The operator's text stays where the editor saved it.
        frame::notice(kRed, 300,
                      sjc("編集した本文を保存できません(%s)。本文は %s に残してあります"),
                      std::strerror(e), edited_path.c_str());
        frame::log_event("ERR", 256, "editor: %s cannot be stored (%s); the text is kept in %s",
                         path.c_str(), std::strerror(e), edited_path.c_str());
        return false;
    }
    // The copy goes only once its text is in the real file; until then it is the operator's one
    // copy of the edit.
    files.remove(edited_path);
    // Characters that Shift-JIS lacks do not make the store fail. The text is already saved with
    // marks, and each affected line is named so that the operator can correct it.
    for (int line : back.bad_lines) {
        frame::notice(kRed, 200, sjc("%d行目にShift-JISにない文字があります(%s)"), line,
                      path.c_str());
        frame::log_event("ERR", 1,
                         "editor: line %d of %s holds a character Shift-JIS "
                         "lacks; stored as the geta mark",
                         line, path.c_str());
    }
    return true;
}

// Works in a fixed order: replace the BBS, find a missing BBS by the addressee, find a missing
// route by the BBS, and finally treat "%" as no BBS. What the operator typed is kept unless a swap
// entry applies.
void MailWriter::address_complete(ComposeForm& f) {
    if (auto swapped = hooks_.swap(f.to_bbs)) {
        f.to_bbs = *swapped;
        // The old route led to the old BBS. Clearing it also lets the lookup below find one for
        // the new BBS.
        f.route.clear();
    }
    if (f.to_bbs.empty()) {
        for (const FriendEntry& e : hooks_.friends()) {
            // The first friend with this callsign wins, and BBS and route are taken together so
            // that they belong to each other.
            if (ascii_iequal(e.call, f.to)) {
                f.to_bbs = e.bbs;
                f.route = e.route;
                break;
            }
        }
    }
    // Any friend at the same BBS can supply the route, even if the mail is for someone else. Names
    // that do not test as a callsign are left without one.
    if (f.route.empty() && !f.to_bbs.empty() && callsign_test(f.to_bbs) == 1) {
        for (const FriendEntry& e : hooks_.friends()) {
            if (ascii_iequal(e.bbs, f.to_bbs)) {
                f.route = e.route;
                break;
            }
        }
    }
    // Comes last on purpose: while "%" stands in the field it is not empty, which keeps the friend
    // lookup from filling in a BBS. Cleared here, the address ends with neither BBS nor route.
    if (f.to_bbs == "%") {
        f.to_bbs.clear();
        f.route.clear();
    }
}

// Returns 0 once the record is in the index and -1 when nothing was posted. The form is changed on
// the way, as its address is completed.
int MailWriter::post(ComposeForm& f) {
    // Saved before the address is completed, so it holds what the operator entered.
    last_ = f;
    // Two dots as the subject cancel the mail, and the test comes before a record or file is made.
    if (f.subject == "..") {
        frame::notice(kCyan, 100, "%s", sjc("メールの作成を中止します"));
        return -1;
    }
    store::IndexRecord r = record_from_form(f);
    const std::string path = st_.index.body_path(r.message_number);
    // The body comes before the index record, so a failed write leaves no record pointing at a
    // missing text.
    if (!message_file_write(f, r, path)) return -1;
    if (!field_get(r.bid).empty()) st_.bid.bid_record(field_get(r.bid));
    if (f.edit && !posted_edit(r, path)) return -1;
    // Measured after the edit, which may have changed the length, and before the record is stored
    // with that size.
    size_take(r, path);
    st_.index.record_post(r);
    // Just personal mail to a name beginning with J or 7 reaches the friend database; a bulletin
    // to "JPN" does not, because of its type.
    if (r.type == 'P' && (field_get(r.to).starts_with('J') || field_get(r.to).starts_with('7')))
        hooks_.friend_update(r);
    frame::log_event("CON", 256, "POST S%c %s@%s.%s L:%u S:%s", r.type, field_get(r.to).c_str(),
                     field_get(r.to_bbs).c_str(), field_get(r.route).c_str(),
                     static_cast<unsigned>(r.size), field_get(r.subject).c_str());
    // Has to follow record_post, because the hook reads the record back from the index by number.
    if (st_.config.file_server) hooks_.file_server(r.record_number);
    return 0;
}

// The new record from the form, its address completed, its distribution
// decided and its bulletin ID given.
store::IndexRecord MailWriter::record_from_form(ComposeForm& f) {
    store::IndexRecord r;
    // Must run first: the message number it leaves in the record names the body file and goes into
    // a generated bulletin ID.
    st_.index.record_new(r, f.from.empty() ? st_.config.mycall : f.from);
    r.size = 0;
    r.type = f.type ? f.type : 'B';
    // An empty addressee leaves the field as record_new set it, and so does an unset forwarding
    // time below.
    if (!f.to.empty()) field_set(r.to, ascii_upper(f.to));
    r.status = f.status;
    if (f.forward_after) r.forward_after = f.forward_after;
    st_.env.block().last_write_bulletin = now_of(st_);
    // Completed before the fields are copied, so the record gets the final BBS and route.
    address_complete(f);
    field_set(r.to_bbs, ascii_upper(f.to_bbs));
    field_set(r.route, ascii_upper(f.route));
    field_set(r.subject, f.subject);
    field_set(r.bid, f.bid);

    // All slots are emptied before slot 0 names the own station as the source. The distribution
    // then starts from a record that has its address and just this one slot in use.
    for (auto& s : r.slots) s = {};
    slot_set(r, 0, st_.config.mycall, store::kSlotReceivedFrom);
    hooks_.distribute(r);

    // Asked after the distribution, with the finished record. Own callsign and message number
    // together make the ID.
    if (bid_needed(r)) field_set(r.bid, store::bid_make(st_.config.mycall, r.message_number));
    return r;
}

// The message file is made whole (mail header, included file, signature)
// and written in one piece (through a temporary file): a full disk leaves no
// half body and stores nothing. False, after saying so, when it cannot be.
bool MailWriter::message_file_write(const ComposeForm& f, const store::IndexRecord& r,
                                    const std::string& path) {
    platform::FileSystem& files = st_.platform.files;
    ui::UserStation user = session::station_user(st_);
    ui::TemplateContext ctx = ui::template_context(st_.index, st_.services, r, user, 'A');
    std::string text;
    // The header needs both the station's setting and the form's consent.
    if (st_.config.post_msg && f.header) text = ui::lines_text(ctx, st_.config.mail_header);
    if (!f.include.empty()) {
        std::string bytes;
        // An included file that cannot be read is reported but does not stop the mail, which is
        // then written without it.
        if (read_file(files, f.include, bytes)) {
            if (f.include_break) text += "\r\n";
            text += bytes;
        } else {
            frame::notice(kRed, 100, sjc("ファイル(%s->%s)のコピーに失敗しました"),
                          f.include.c_str(), path.c_str());
        }
    }
    if (f.signature) text += ui::signature_text(ctx);
    if (int e = platform::file_replace(files, path, text); e != 0) {
        frame::notice(kRed, 300,
                      sjc("メッセージ・ファイル(%s)が書けません(%s)。メールは保存されません"),
                      path.c_str(), std::strerror(e));
        frame::log_event("ERR", 256, "post: %s cannot be written (%s); nothing is stored",
                         path.c_str(), std::strerror(e));
        return false;
    }
    return true;
}

// The operator's edit of the message file; false when the edited text could
// not be stored (nothing is posted). An editor that does not start holds the
// message.
bool MailWriter::posted_edit(store::IndexRecord& r, const std::string& path) {
    platform::FileSystem& files = st_.platform.files;
    EditResult edited = edit_text(path);
    if (edited == EditResult::kNotStored) {
        // No record will be posted for this message, so its file is removed. The edited text
        // itself is still in the copy that edited_text_store left.
        files.remove(path);
        return false;
    }
    if (edited == EditResult::kNotStarted) {
        frame::notice(kRed, 100, "%s", sjc("エディタの起動に失敗しました"));
        frame::notice(kRed, 100, sjc("メッセージ(%s)をホールドします"), path.c_str());
        // The message is still posted with the text it had before the edit, and the hold marks it
        // as not finished by the operator.
        r.status |= store::kStatusHeld;
        files.remove(path + ".BAK");
    }
    return true;
}

// The record's size from its file; a message too large to forward is held.
void MailWriter::size_take(store::IndexRecord& r, const std::string& path) {
    std::int64_t size = 0;
    {
        platform::File body(st_.platform.files);
        // A file that cannot be opened, or a negative size, counts as 0.
        if (body.open_read(path) == 0) size = std::max<std::int64_t>(body.size(), 0);
    }
    // The field has 16 bits. Without the limit a body of 70000 bytes would be recorded as 4464;
    // with it, as 65535.
    r.size = static_cast<std::uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    // Tests the full size and not the limited field. Exactly 10000 bytes still pass; 10001 are
    // held.
    if (size > 10000) {
        r.status |= store::kStatusHeld;
        st_.toolkit.error_beep();
        frame::notice(kRed, 100, "%s",
                      sjc("メールサイズが転送許容範囲を超えているのでホールドします"));
    }
}

// Shows the form filled from f and copies the fields back when it is accepted. After a cancel f is
// unchanged, so callers can still keep it as the last form.
bool MailWriter::form_run(ComposeForm& f, std::string_view title, bool reply_form) {
    using ui::Field;
    const unsigned req =
        ui::kClassLetter | ui::kClassDigit | ui::kClassPunct | ui::kClassLead | ui::kClassKana;
    auto field = [](int lc, int lr, const char* label, int vc, std::string value, int max,
                    unsigned type) {
        Field fl;
        fl.label_col = lc;
        fl.label_row = lr;
        fl.label = label;
        fl.value_col = vc;
        fl.value_row = lr;
        fl.value = std::move(value);
        fl.max_len = max;
        fl.type = type;
        return fl;
    };
    // The order is part of the code below, which reads the results back by index 0 to 7; a field
    // added in the middle shifts them.
    std::vector<Field> fields;
    fields.push_back(
        field(0, 0, "To:S", 4, std::string(1, f.type), 1, ui::kClassType | ui::kTypeUpper));
    fields.push_back(field(5, 0, "", 6, f.to, 6, ui::kClassCall | ui::kTypeUpper));
    fields.push_back(field(12, 0, "@", 13, f.to_bbs, 6,
                           ui::kClassCall | ui::kClassPunct | ui::kTypeUpper | ui::kTypeEmptyOk));
    fields.push_back(
        field(19, 0, ".", 20, f.route, 31, ui::kClassRoute | ui::kTypeUpper | ui::kTypeEmptyOk));
    fields.push_back(field(0, 1, "From:", 5, f.from, 6, ui::kClassCall | ui::kTypeUpper));
    fields.push_back(field(13, 1, "Bulletin-ID:", 25, f.bid, 13,
                           ui::kClassBid | ui::kTypeUpper | ui::kTypeEmptyOk));
    // A reply may have a longer subject, 80 characters against 60.
    fields.push_back(field(0, 2, "Subject:", 8, f.subject, reply_form ? 80 : 60, req));
    // A reply has no file field, because reply supplies the file with the quoted text itself.
    if (!reply_form) fields.push_back(field(0, 3, "File:", 5, f.include, 63, ui::kTypePrompt));
    int n = static_cast<int>(fields.size());
    // Links the fields into a ring. With eight fields, right from field 7 leads to 0, and left
    // from field 0 gives (0 + 7) % 8 = 7.
    for (int i = 0; i < n; ++i) {
        Field& fl = fields[static_cast<std::size_t>(i)];
        fl.right = fl.down = (i + 1) % n;
        fl.left = fl.up = (i + n - 1) % n;
    }
    int width = reply_form ? 70 : 70;
    int result = ui::form_edit(st_.toolkit, 5, 8, width, reply_form ? 3 : 4, title, "", kBlue,
                               kWhite, fields, 1);
    if (result != 0) return false;
    // An emptied type field falls back to a bulletin, which also keeps the index into the string
    // valid.
    f.type = fields[0].value.empty() ? 'B' : fields[0].value[0];
    f.to = fields[1].value;
    f.to_bbs = fields[2].value;
    f.route = fields[3].value;
    f.from = fields[4].value;
    f.bid = fields[5].value;
    f.subject = fields[6].value;
    if (!reply_form) f.include = fields[7].value;
    return true;
}

// Posts one message for each chosen file, using the form as the pattern. Leaving the chooser or
// any of the three prompts ends it before the first message is sent.
void MailWriter::series(ComposeForm& f) {
    ui::Toolkit& tk = st_.toolkit;
    // The operator ticks the files to send in the chooser; it says so itself
    // when none matches or it is left with ESC.
    std::vector<std::string> chosen;
    if (ui::choose_files(tk, f.include, chosen) <= 0) return;
    std::vector<std::string> files;
    for (const std::string& c : chosen) files.push_back(platform::path_map(c));
    // The interval starts at 3 and is read in hours unless the operator changes it.
    std::string subject = f.subject, stem, interval = "3";
    if (!ui::prompt_input(tk, 40, 10, subject, 80, sj("表　題　（省略時はファイル名）"), kCyan,
                          kWhite) ||
        !ui::prompt_input(tk, 40, 10, stem, 12, "B-ID", kCyan, kWhite) ||
        !ui::prompt_input(tk, 40, 10, interval, 8, sj("転送間隔（時間）"), kCyan, kWhite))
        return;
    auto parts =
        series_plan(files, subject, stem, now_of(st_), config::time_value(interval, config::kHour));
    for (const SeriesPart& p : parts) {
        // Each message starts from a new copy of the form, so address changes made by post do not
        // carry over to the next file.
        ComposeForm one = f;
        // The operator is not asked to edit each part of a series.
        one.edit = false;
        one.include = p.file;
        one.subject = p.subject;
        // With no ID in the plan, one is made from the next message number, read again for every
        // file and not once before the loop.
        one.bid = p.bid.empty()
                      ? store::bid_make(st_.config.mycall, st_.env.block().next_message_number)
                      : p.bid;
        one.forward_after = p.forward_after;
        one.status &= static_cast<std::uint8_t>(~store::kStatusUnread);
        // The result is not looked at, so a file that fails does not hold up those after it.
        post(one);
    }
}

void MailWriter::write_personal_mail() {
    ComposeForm f;
    f.type = 'P';
    f.from = st_.config.mycall;
    ui::Toolkit& tk = st_.toolkit;
    int wait =
        tk.message_window_open(40, 12, sj("お友達データベース読み込み中"), "", "", kCyan, kWhite);
    std::vector<FriendEntry> all = hooks_.friends();
    std::vector<FriendEntry> chosen_order;
    // Two passes put the favourites first and keep the database order within each group. They must
    // come before the cut below, so that a long list loses ordinary friends first.
    for (const FriendEntry& e : all)
        if (e.favourite) chosen_order.push_back(e);
    for (const FriendEntry& e : all)
        if (!e.favourite) chosen_order.push_back(e);
    if (chosen_order.size() > st_.config.friend_list_max)
        chosen_order.resize(st_.config.friend_list_max);
    // Built in the same order as chosen_order, so the chosen row is also the index of the friend.
    std::vector<std::string> lines;
    for (const FriendEntry& e : chosen_order)
        lines.push_back(string_printf("%c %3d %-6.6s@%s.%s %s", e.favourite ? '*' : ' ', e.number,
                                      e.call.c_str(), e.bbs.c_str(), e.route.c_str(),
                                      e.comment.c_str()));
    if (wait >= 0) tk.message_window_close(wait);
    // An empty list skips the menu and goes straight to the question about an address outside the
    // list.
    int pick =
        lines.empty() ? -1 : ui::list_menu(tk, 5, 3, 68, 16, sj("送り先  [ESC]:指定外"), lines);
    bool ok;
    if (pick >= 0) {
        const FriendEntry& e = chosen_order[static_cast<std::size_t>(pick)];
        f.to = e.call;
        f.to_bbs = e.bbs;
        f.route = e.route;
        ok = form_run(f, "P-MAIL", false);
    } else {
        std::vector<ui::KeyMenuItem> items = {
            {'O', kYellow, sj("リスト以外のメール作成"), kWhite, 1},
            {'A', kYellow, sj("メール作成中止"), kWhite, 2}};
        int v = ui::key_menu(tk, 25, 9, 30, 2, sj("個人宛メール"), "", kCyan, items);
        // Just the first item has the value 1; the second and ESC both cancel without showing the
        // form.
        ok = v == 1 && form_run(f, "P-MAIL", false);
    }
    // Kept even when the form was cancelled, so what was typed is not lost.
    last_ = f;
    if (!ok) {
        frame::notice(kCyan, 100, "%s", sjc("メールの作成を中止します"));
        return;
    }
    if (has_wildcard(f.include)) {
        f.edit = false;
        series(f);
        return;
    }
    // Set after the branch for a series, so a single letter is marked unread while the parts of a
    // series are not.
    f.status |= store::kStatusUnread;
    post(f);
}

void MailWriter::write_bulletin() {
    ComposeForm f;
    f.type = 'B';
    f.from = st_.config.mycall;
    // Made before the form is shown, so the operator can see the ID and change it.
    f.bid = store::bid_make(st_.config.mycall, st_.env.block().next_message_number);
    std::string list_path = platform::path_map(st_.config.system_dir) + "ZABU.BUL";
    std::vector<std::string> lines;
    {
        std::string text, line;
        read_file(st_.platform.files, list_path, text);
        // Reads at most 256 entries and stops at a line beginning with a semicolon; whatever
        // follows that line is not offered.
        for (std::size_t pos = 0; lines.size() < 256 && pos < text.size();) {
            // The last line may lack its line end. find then gives npos, which min turns into the
            // end of the text.
            std::size_t nl = std::min(text.find('\n', pos), text.size());
            line = strip_crlf(std::string_view(text).substr(pos, nl - pos));
            pos = nl + 1;
            if (line.starts_with(';')) break;
            lines.push_back(line);
        }
    }
    int pick = lines.empty() ? -1 : ui::list_menu(st_.toolkit, 20, 4, 40, 14, "Bulletin", lines);
    if (pick >= 0) {
        const std::string& l = lines[static_cast<std::size_t>(pick)];
        std::size_t end = l.find_first_of("@ \r\n\t");
        f.to = l.substr(0, end);
        if (f.to.empty()) f.to = "ALL";
        // If a blank comes first, the entry names no BBS and the field stays empty.
        if (end != std::string::npos && l[end] == '@') {
            std::string rest = l.substr(end + 1);
            f.to_bbs = rest.substr(0, rest.find_first_of(". \r\n\t;"));
        }
    } else {
        f.to = "ZABU";
        f.to_bbs = "JPN";
    }
    bool ok = form_run(f, sj("投稿記事"), false);
    last_ = f;
    if (!ok) {
        frame::notice(kCyan, 100, "%s", sjc("メールの作成を中止します"));
        return;
    }
    // An address typed by hand joins the list for the next time, unless the list is nearly full.
    if (pick < 0 && lines.size() < 255) {
        std::string entry = f.to + "@" + f.to_bbs;
        bool held = false;
        // Compares the first word of each entry without regard to case, so a comment behind the
        // address does not hide a duplicate.
        for (const std::string& l : lines)
            if (ascii_iequal(l.substr(0, l.find_first_of(" \t")), entry)) held = true;
        if (!held) append_file(st_.platform.files, list_path, entry + "\r\n");
    }
    if (has_wildcard(f.include)) {
        f.edit = false;
        series(f);
        return;
    }
    post(f);
}

// Returns the text to put before each quoted line. An empty string means that the operator does
// not want to quote.
std::string MailWriter::quote_mark(std::string_view from) {
    std::string f(from);
    // The second choice drops the first three characters of the callsign: QQ0AAA gives "AAA> ". A
    // name of three characters or fewer gives just "> ".
    std::vector<ui::KeyMenuItem> items = {
        {'1', kYellow, "> ", kWhite, 1},
        {'2', kYellow, (f.size() > 3 ? f.substr(3) : std::string()) + "> ", kWhite, 2},
        {'3', kYellow, f + "> ", kWhite, 3},
        {'4', kYellow, sj("その他"), kWhite, 4}};
    int v = ui::key_menu(st_.toolkit, 30, 8, 20, 4, sj("引用記号"), "", kCyan, items);
    if (v < 0) return {};
    if (v == 4) {
        std::string mark;
        ui::prompt_input(st_.toolkit, 40, 12, mark, 70, sj("引用記号"), kCyan, kWhite);
        return mark;
    }
    // The choices count from 1 and the vector from 0. The label shown is itself the mark, so there
    // is no second table to keep in step.
    return items[static_cast<std::size_t>(v - 1)].label;
}

// The form a reply (kind 0), follow-up (1) or forward to another station
// (2, a follow-up of a message to the own call) starts from. A follow-up
// whose body names "poster" as its answer address becomes a reply.
MailWriter::ReplyStart MailWriter::reply_start(const store::IndexRecord& m, const std::string& body,
                                               int kind) {
    const std::string from = field_get(m.from), from_bbs = field_get(m.from_bbs);
    const bool numbered = st_.config.reply_subject_with_number != 0;
    ReplyStart s;
    ComposeForm& f = s.form;
    f.from = st_.config.mycall;
    // Used for a plain reply and for a follow-up that turns into one. In the second case the form
    // is already partly filled, so every field of the follow-up, including route and bulletin ID,
    // is set again.
    auto as_reply = [&] {
        s.kind = 0;
        f.to = from;
        f.to_bbs = from_bbs;
        f.route.clear();
        f.subject = reply_subject(field_get(m.subject), numbered);
        f.type = 'P';
        f.status = store::kStatusUnread;
        f.bid.clear();
        // An answer address named in the body replaces the sender from the record, with its route.
        Address a = address_candidate(body, false, st_.config.allow_field_char);
        if (a.found) {
            f.to = a.call;
            f.to_bbs = a.bbs;
            f.route = a.route;
        }
    };
    s.kind = kind;
    if (kind == 0) {
        as_reply();
    } else if (ascii_iequal(field_get(m.to), st_.config.mycall)) {
        s.kind = 2;
        f.type = 'P';
        f.status = store::kStatusUnread;
        f.subject = field_get(m.subject);
    } else {
        f.to = field_get(m.to);
        f.to_bbs = field_get(m.to_bbs);
        f.route = field_get(m.route);
        FollowSubject fs = followup_subject(field_get(m.subject), from, numbered);
        // The follow-up goes on with the shortened subject; the operator is told and can still
        // change it in the form.
        if (fs.cut) {
            frame::notice(kYellow, 100, "%s", sjc("Subjectが長すぎるので切り詰めました"));
            frame::log_event("CON", 256, "Too long subject");
        }
        f.subject = fs.text;
        f.type = m.type;
        f.bid = store::bid_make(st_.config.mycall, st_.env.block().next_message_number);
        Address a = address_candidate(body, true, st_.config.allow_field_char);
        // Tested before the address is used, because "poster" is a keyword here and not a station
        // to send to.
        if (a.found && ascii_iequal(a.call, "poster")) {
            as_reply();
        } else {
            if (a.found) {
                f.to = a.call;
                f.to_bbs = a.bbs;
                f.route = a.route;
            }
            // Collected just for a message that stays a follow-up; a reply leaves them empty.
            s.refs = reference_lines(body);
        }
    }
    return s;
}

// The lines the reply's text begins with: what it answers, the references
// of a follow-up, the forwarding lines, and the quoted body unless shift is
// held.
std::string MailWriter::reply_text(const store::IndexRecord& m, const std::string& body,
                                   const ReplyStart& s) {
    const std::string from = field_get(m.from), from_bbs = field_get(m.from_bbs);
    std::string text;
    std::string date = store::date_text(m.post_date);
    text += from_bbs.empty() ? string_printf("In-reply-to: %s%s's message of %s\n", from.c_str(),
                                             from_bbs.c_str(), date.c_str())
                             : string_printf("In-reply-to: %s@%s 's message of %s\n", from.c_str(),
                                             from_bbs.c_str(), date.c_str());
    const std::string bid = field_get(m.bid);
    if (s.kind == 1) {
        // The four forms cover sender BBS and bulletin ID each present or missing; the numbered
        // form needs the BBS, since the number is the one given at the origin.
        if (!from_bbs.empty() && bid.empty())
            text += string_printf("References: <%u@%s> by %s@%s\n", m.origin_number,
                                  from_bbs.c_str(), from.c_str(), from_bbs.c_str());
        else if (!from_bbs.empty())
            text += string_printf("References: <%u@%s,BID:%s> by %s@%s\n", m.origin_number,
                                  from_bbs.c_str(), bid.c_str(), from.c_str(), from_bbs.c_str());
        else if (!bid.empty())
            text += string_printf("References: <BID:%s> by %s\n", bid.c_str(), from.c_str());
        else
            text += "References: none\n";
        text += s.refs;
    }
    if (s.kind == 2) {
        text += string_printf("Forwarded-From: %s@%s\n", from.c_str(), from_bbs.c_str());
        text += string_printf("Return-Path: %s@%s.%s\n", st_.config.mycall.c_str(),
                              st_.config.homebbs.c_str(), st_.config.homebbs_route.c_str());
    }
    // Tested when the text is built, after the form was accepted, so shift has to be down at that
    // moment.
    if (st_.toolkit.key_held(platform::kScanShift)) return text;
    std::string mark = quote_mark(from);
    // The lines made so far are kept: giving up the quote does not give up the reply.
    if (mark.empty()) {
        frame::notice(kCyan, 60, "%s", sjc("引用中止"));
        return text;
    }
    if (!from_bbs.empty())
        text += string_printf("\nIn article <%u@%s> %s@%s writes:\n", m.origin_number,
                              from_bbs.c_str(), from.c_str(), from_bbs.c_str());
    else if (!bid.empty())
        text += string_printf("\nIn article <BID:%s> %s writes:\n", bid.c_str(), from.c_str());
    else
        text += string_printf("\nIn article %s writes:\n", from.c_str());
    text += quote_body(body, mark);
    return text;
}

// True when the answer was posted. A missing message, a cancelled form and a failed write each end
// it earlier with a notice.
bool MailWriter::reply(unsigned message_number, int kind) {
    store::Index& index = st_.index;
    if (index.record_find(message_number) != 0) {
        frame::notice(kRed, 100, "%s", sjc("メッセージが見つかりません"));
        return false;
    }
    // A copy, because the index has a single buffer that later calls may fill with another record.
    const store::IndexRecord m = index.buffer();
    std::string body;
    read_file(st_.platform.files, index.body_path(message_number), body);
    body = store::body_text_for_showing(body, m);
    ReplyStart s = reply_start(m, body, kind);
    ComposeForm& f = s.form;
    // Done before the form, so the operator sees the completed address. post completes it again,
    // which covers changes made in the form.
    address_complete(f);
    const char* title = s.kind == 0 ? "Reply" : s.kind == 1 ? "Follow Up" : sjc("他局へ転送");
    if (!form_run(f, title, true)) {
        last_ = f;
        frame::notice(kCyan, 100, "%s", sjc("Reply/FollowUp メール作成中止"));
        return false;
    }
    // The answer travels as an included file: post puts it between the mail header and the
    // signature, in the same way as a file the operator names.
    std::string tmp = temp_path(st_, "mail.tmp");
    if (platform::file_replace(st_.platform.files, tmp, dos_text(reply_text(m, body, s))) != 0) {
        frame::notice(kRed, 100, sjc(" ファイル(%s)がオープンできません "), tmp.c_str());
        return false;
    }
    f.include = tmp;
    int r = post(f);
    // Removed whether or not the post succeeded, since its text has been copied into the message
    // file by then or is no longer needed.
    st_.platform.files.remove(tmp);
    return r == 0;
}

void station_file_edit(session::Station& st, MailWriter& writer) {
    std::string sys = platform::path_map(st.config.system_dir);
    const std::vector<std::pair<char, std::string>> files = {
        {'C', st.config.path},   {'B', sys + "ZABU.BUL"}, {'O', sys + "ZABU.OML"},
        {'P', sys + "ZABU.PML"}, {'H', sys + "ZABU.BML"}, {'N', sys + "ZABU.NML"}};
    std::vector<ui::KeyMenuItem> items;
    // Each item's value is its position in files, so the answer leads straight back to the path; a
    // negative answer opens nothing.
    for (std::size_t i = 0; i < files.size(); ++i)
        items.push_back({files[i].first, kYellow, files[i].second, kWhite, static_cast<int>(i)});
    int v = ui::key_menu(st.toolkit, 24, 6, 36, static_cast<int>(items.size()), sj("編集"), "",
                         kCyan, items);
    if (v >= 0) writer.edit_file(files[static_cast<std::size_t>(v)].second);
}

}  // namespace zabu::screens
