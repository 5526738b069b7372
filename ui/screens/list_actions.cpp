// What the message list does to a message: its flags, its output (pager,
// file, printer, AUX), the pager's actions, reply and edit, its information.
#include <filesystem>

#include "common/callsign.h"
#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "platform/file.h"
#include "store/body_text.h"
#include "store/index.h"
#include "store/text_field.h"
#include "ui/screens/list_screen.h"
#include "ui/template/macro_text.h"
#include "ui/toolkit/dialogs.h"

namespace zabu::screens {
namespace {

using store::field_get;

// r's body (the file from) added to the end of to, as Shift-JIS; a write
// that fails takes back what it put there, so the target never ends in a
// part of the message.
bool append_bytes(platform::FileSystem& files, const std::string& from, const std::string& to,
                  const store::IndexRecord& r) {
    std::string bytes;
    // The source is read whole before the target is opened, so a body that cannot be read leaves
    // no new or changed file at the destination.
    if (platform::file_read_all(files, from, bytes) != 0) return false;
    bytes = store::body_text_for_showing(bytes, r);
    platform::File out(files);
    return out.open_append(to) == 0 && platform::file_append_whole(out, bytes) == 0;
}

}  // namespace

// The low two bits of auto_move give the step: 1 goes up a line, 2 goes down, 0 stays. The 16 bit
// is masked off here, so 18 (16 + 2) moves down just as 2 does.
void MessageList::after_action() {
    int dir = auto_move & 3;
    if (dir == 1) move(-1);
    if (dir == 2) move(1);
}

// Flips one status bit of the cursor's record by exclusive or, so the same key sets the mark and
// takes it off again. With no record under the cursor, or one that cannot be read, nothing is
// written.
void MessageList::flag_toggle(std::uint8_t bit) {
    unsigned rec = cursor_record();
    store::IndexRecord r;
    if (rec == 0 || st_->index.record_read(rec, r) != 0) return;
    r.status ^= bit;
    st_->index.record_write(rec, r);
    // In mode 2 the active flag follows the killed mark: killing makes the message inactive,
    // taking the mark back makes it active again. In the other mode the flag is left alone, so the
    // line does not vanish from under the cursor.
    if (bit == store::kStatusKilled && mode == 2)
        st_->env.active_set(rec, !(r.status & store::kStatusKilled)), st_->env.env_write();
}

// Removes the body file but keeps the index record, marked killed and held, so the numbers of the
// other records do not shift. The record is written before the file goes. holds_release passes
// over killed records, so the held mark set here survives it.
void MessageList::flag_delete() {
    unsigned rec = cursor_record();
    store::IndexRecord r;
    if (rec == 0 || st_->index.record_read(rec, r) != 0) return;
    r.status |= store::kStatusKilled | store::kStatusHeld;
    st_->index.record_write(rec, r);
    std::string path = st_->index.body_path(r.message_number);
    st_->platform.files.remove(path);
    frame::notice(kCyan, 60, sjc("%s を消去しました"), path.c_str());
    frame::log_event("CON", 256, "delete #%u %s@%s < %s@%s %s", r.message_number,
                     field_get(r.to).c_str(), field_get(r.to_bbs).c_str(),
                     field_get(r.from).c_str(), field_get(r.from_bbs).c_str(),
                     field_get(r.subject).c_str());
}

// Appends the body to dest, so a file that already exists grows instead of being replaced. Success
// goes to the log alone; a failure is also shown to the operator.
void MessageList::copy_to(const store::IndexRecord& r, const std::string& path,
                          const std::string& dest) {
    if (append_bytes(st_->platform.files, path, dest, r)) {
        frame::log_event("CON", 256, sjc("ファイルコピー(%s -> %s)"), path.c_str(), dest.c_str());
    } else {
        frame::notice(kRed, 100, sjc("コピー(%s->%s)に失敗しました"), path.c_str(), dest.c_str());
        frame::log_event("ERR", 256, sjc("ファイルのコピーに失敗(%s -> %s)"), path.c_str(),
                         dest.c_str());
    }
}

// Sends one message to the output that out_kind names and returns the pager's action; the other
// outputs, and a record that cannot be read, give 0. An action above 0 has already been carried
// out when this returns.
int MessageList::output_message(unsigned rec) {
    store::IndexRecord r;
    if (st_->index.record_read(rec, r) != 0) return 0;
    std::string path = st_->index.body_path(r.message_number);
    int action = 0;
    switch (out_kind) {
        case kOutPager:
            action = tools_.page(*st_, *this, path, r);
            if (action > 0) carry_out(action, r);
            break;
        case kOutFile:
            // Messages sent one after another to the same out_file collect there, each added
            // behind the last.
            if (!append_bytes(st_->platform.files, path, out_file, r))
                frame::notice(kRed, 100, sjc("コピー(%s->%s)に失敗しました"), path.c_str(),
                              out_file.c_str());
            break;
        case kOutAux:
        case kOutPrinter: {
            const std::string& cmd =
                out_kind == kOutAux ? st_->config.auxout_path : st_->config.print_path;
            if (run_external(*st_, cmd, path) != 0)
                frame::notice(kRed, 100, sjc("%sが実行できません"), cmd.c_str());
            break;
        }
        default:
            break;
    }
    // The pager may have changed the record: read it again before the Y bit.
    if (st_->index.record_read(rec, r) == 0) {
        std::string to = field_get(r.to);
        // The read mark is set only for mail to a person: an address that callsign_test rates 2,
        // or the station's own call in either letter case. Other addressees leave the record as it
        // is.
        if (callsign_test(to) == 2 || ascii_iequal(to, st_->config.mycall)) {
            r.status |= store::kStatusRead;
            st_->index.record_write(rec, r);
        }
    }
    return action;
}

// Does what the operator chose in the pager. r was read before the pager ran, so the branches that
// change the record read it again by its record number first and do not write old fields back.
void MessageList::carry_out(int action, store::IndexRecord& r) {
    std::string path = st_->index.body_path(r.message_number);
    unsigned rec = r.record_number;
    switch (action) {
        case kActionPrint:
        case kActionAux: {
            const std::string& cmd =
                action == kActionAux ? st_->config.auxout_path : st_->config.print_path;
            if (run_external(*st_, cmd, path) != 0)
                frame::notice(kRed, 100, sjc("%sが実行できません"), cmd.c_str());
            break;
        }
        case kActionReply:
        case kActionFollow:
            // added_ is only ever raised here, never lowered; key clears it before each action and
            // looks at it afterwards to correct the cursor.
            if (writer().reply(r.message_number, action == kActionReply ? 0 : 1)) added_ = true;
            break;
        case kActionSpecial:
            frame::notice(kCyan, 60, "%s", sjc("スペシャルメッセージにします"));
            if (st_->index.record_read(rec, r) == 0) {
                r.status |= store::kStatusSaved;
                st_->index.record_write(rec, r);
            }
            break;
        case kActionDelete:
            frame::notice(kCyan, 60, "%s", sjc("  削除します  "));
            if (st_->index.record_read(rec, r) == 0) {
                // Only marks the message as killed: the body file stays, unlike in flag_delete.
                // The active flag is cleared whatever the mode, where flag_toggle does so in mode
                // 2 alone.
                r.status |= store::kStatusKilled;
                st_->index.record_write(rec, r);
                st_->env.active_set(rec, false);
                st_->env.env_write();
            }
            break;
        case kActionEdit:
            // The character set is held in its own variable because record_read then fills r
            // afresh; it is put back into the record before the write.
            if (Charset set = store::record_charset(r);
                writer().edit_file(path, set) && st_->index.record_read(rec, r) == 0) {
                store::record_charset_set(r, set);
                std::error_code ec;
                auto size = std::filesystem::file_size(path, ec);
                // The size field has 16 bits, so larger files are capped instead of wrapping:
                // 70000 bytes are stored as 65535, where a plain cast would give 4464. A size that
                // cannot be read is stored as 0.
                r.size =
                    static_cast<std::uint16_t>(ec ? 0 : std::min<std::uintmax_t>(size, 0xFFFF));
                st_->index.record_write(rec, r);
            }
            break;
        case kActionCopy: {
            std::string dest;
            if (ui::prompt_input(st_->toolkit, 40, 12, dest, 63, sj("コピー先ファイル名"), kCyan,
                                 kWhite) &&
                !dest.empty())
                copy_to(r, path, dest);
            break;
        }
        case kActionReferences:
            tools_.browse_references(*st_, *this, r);
            break;
        default:
            break;
    }
}

// Kind 0 is a reply and any other kind is logged as a follow-up; carry_out passes the same 0 and 1
// to the writer.
void MessageList::reply(int kind) {
    unsigned rec = cursor_record();
    store::IndexRecord r;
    if (rec == 0 || st_->index.record_read(rec, r) != 0) return;
    frame::log_event("CON", 256, "%s #%u %s@%s < %s@%s %s", kind == 0 ? "Reply" : "Followup",
                     r.message_number, field_get(r.to).c_str(), field_get(r.to_bbs).c_str(),
                     field_get(r.from).c_str(), field_get(r.from_bbs).c_str(),
                     field_get(r.subject).c_str());
    int w = st_->toolkit.message_window_open(
        40, 12, "just a moment", kind == 0 ? " Reply " : " Follow UP ", "", kCyan, kWhite);
    if (w >= 0) st_->toolkit.message_window_close(w);
    if (writer().reply(r.message_number, kind)) added_ = true;
}

// Edits the body of the cursor's message, then brings the character set and size in its record up
// to date. If edit_file returns false the record is not touched.
void MessageList::edit_message() {
    unsigned rec = cursor_record();
    store::IndexRecord r;
    if (rec == 0 || st_->index.record_read(rec, r) != 0) return;
    frame::log_event("CON", 256, "Edit #%u %s@%s %s", r.message_number, field_get(r.to).c_str(),
                     field_get(r.to_bbs).c_str(), field_get(r.subject).c_str());
    unsigned m = r.message_number;
    std::string path = st_->index.body_path(m);
    Charset set = store::record_charset(r);
    if (!writer().edit_file(path, set)) return;
    // The record is looked up again by message number, not by the record number from before the
    // edit, so the right one is updated even if its place in the index has changed. The record
    // found is in the index's own buffer, which is altered and written back.
    if (st_->index.record_find(m) != 0) {
        frame::notice(kRed, 100, sjc("メッセージ番号(%u)は見つかりません"), m);
        return;
    }
    store::IndexRecord& b = st_->index.buffer();
    store::record_charset_set(b, set);
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    b.size = static_cast<std::uint16_t>(ec ? 0 : std::min<std::uintmax_t>(size, 0xFFFF));
    st_->index.record_write(b.record_number, b);
}

// Shows the header fields of r in a window of its own and waits for a key. It only reads r, and
// returns without showing anything if the window cannot be opened.
void MessageList::message_info(const store::IndexRecord& r) {
    ui::Toolkit& tk = st_->toolkit;
    int w = tk.win_open(4, 6, 75, 17, false, 8, kWhite, kCyan, "", "Message Information");
    if (w < 0) return;
    tk.win_show(w);
    // A type of 0 is printed as a blank, since %c would otherwise put a NUL character into the
    // line.
    tk.win_printf(w, kWhite, "        Msg#:%5u Size:%5u Type:%c Status:%s\n", r.message_number,
                  r.size, r.type ? r.type : ' ', ui::status_letters(r.status).c_str());
    tk.win_printf(w, kWhite, "   Post-Date: %s\n", store::date_text(r.post_date).c_str());
    tk.win_printf(w, kWhite, "Receive-Date: %s\n", store::date_text(r.receive_date).c_str());
    tk.win_printf(w, kWhite, "   FWD-Limit: %s\n", store::date_text(r.forward_after).c_str());
    tk.win_printf(w, kWhite, "          To: %s@%s.%s\n", field_get(r.to).c_str(),
                  field_get(r.to_bbs).c_str(), field_get(r.route).c_str());
    tk.win_printf(w, kWhite, "        From: %s@%s\n", field_get(r.from).c_str(),
                  field_get(r.from_bbs).c_str());
    tk.win_printf(w, kWhite, "  Message-ID: <%u@%s>\n", r.origin_number,
                  field_get(r.from_bbs).c_str());
    tk.win_printf(w, kWhite, " Bulletin-ID: %s\n", field_get(r.bid).c_str());
    tk.win_print(w, kWhite, "          Cc: ");
    bool first = true;
    for (const store::ForwardSlot& s : r.slots) {
        // Empty slots are skipped before the separator is considered, so stations in the first and
        // third slots come out as A!B, with no doubled mark.
        if (s.station[0] == 0) continue;
        if (!first) tk.win_print(w, kWhite, "!");
        first = false;
        // Bit 1 is tested before bit 8, so a state of 9 shows white; 8 alone shows yellow, and
        // neither bit shows purple.
        int c = (s.state & 1) ? kWhite : (s.state & 8) ? kYellow : kPurple;
        tk.win_print(w, c, field_get(s.station));
    }
    tk.win_printf(w, kWhite, "\n     Subject: %s", field_get(r.subject).c_str());
    tk.win_refresh(w);
    tk.key_wait();
    tk.win_close(w);
}

}  // namespace zabu::screens
