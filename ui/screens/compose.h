// Writing mail: the compose form, posting, replies and follow-ups, personal
// mail and bulletins, series of files, and the outside editor.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forward/module.h"
#include "platform/file_system.h"
#include "session/mail_services.h"
#include "session/station.h"
#include "store/index_record.h"

namespace zabu::screens {

struct ComposeForm {
    bool edit = true;       // run the editor on the new file
    bool header = true;     // write @MAIL-HEADER
    bool signature = true;  // append the signature
    std::string include;    // a file copied into the message
    bool include_break = true;
    std::string subject;
    std::uint8_t status = 0;
    std::string to, to_bbs, route, from, bid;
    char type = 'B';
    std::uint32_t forward_after = 0;  // 0: now
};

// A friend-database entry as the chooser and the address completion see it.
struct FriendEntry {
    int number = 0;
    std::string call, bbs, route, comment;
    bool favourite = false;
};

// What posting asks of the modules above the store: the forwarding
// distribution, the distribution-swap table, the friend database and the
// file server.
class PostHooks {
  public:
    virtual ~PostHooks() = default;
    // The [distribution-swap] replacement for a To BBS, if it is a key there.
    virtual std::optional<std::string> swap(std::string_view bbs) = 0;
    // The friend entries, in the friend database's order.
    virtual std::vector<FriendEntry> friends() = 0;
    // Adds the partners to send the record to (the forwarding list holds the
    // own callsign already).
    virtual void distribute(store::IndexRecord& r) = 0;
    // Personal mail to a J or 7 callsign updates the friend database.
    virtual void friend_update(const store::IndexRecord& r) = 0;
    // Runs the file-server rules on a stored record (@FILE-SERVER on).
    virtual void file_server(unsigned record) = 0;
};

class MailWriter {
  public:
    MailWriter(session::Station& st, PostHooks& hooks) : st_(st), hooks_(hooks) {}

    // 0, or -1 when the posting was refused.
    int post(ComposeForm& f);
    void write_personal_mail();
    void write_bulletin();
    // kind 0 reply, 1 follow-up. True when a message was posted.
    bool reply(unsigned message_number, int kind);
    // The editor on path; false when it could not be started. With set: the
    // file's text is in set, which becomes Shift-JIS when the edited text
    // came back through the terminal's encoding.
    bool edit_file(const std::string& path);
    bool edit_file(const std::string& path, Charset& set);
    enum class EditResult { kEdited, kNotStarted, kNotStored };
    // The same, telling an edited text that could not be stored (it is then
    // kept beside path, and said so).
    EditResult edit_text(const std::string& path);
    EditResult edit_text(const std::string& path, Charset& set);
    // Address completion of the form (distribution-swap, friends, "%").
    void address_complete(ComposeForm& f);

    // The form as it was when the last dialog ended (for tests).
    const ComposeForm& last_form() const { return last_; }

  private:
    struct ReplyStart {
        ComposeForm form;
        int kind = 0;      // as it turned out: 0 reply, 1 follow-up, 2 forward
        std::string refs;  // a follow-up's reference lines from the body
    };
    ReplyStart reply_start(const store::IndexRecord& m, const std::string& body, int kind);
    std::string reply_text(const store::IndexRecord& m, const std::string& body,
                           const ReplyStart& s);
    store::IndexRecord record_from_form(ComposeForm& f);
    bool message_file_write(const ComposeForm& f, const store::IndexRecord& r,
                            const std::string& path);
    bool posted_edit(store::IndexRecord& r, const std::string& path);
    void size_take(store::IndexRecord& r, const std::string& path);
    // The mail or reply form; false when cancelled.
    bool form_run(ComposeForm& f, std::string_view title, bool reply_form);
    void series(ComposeForm& f);
    std::string quote_mark(std::string_view from);

    session::Station& st_;
    PostHooks& hooks_;
    ComposeForm last_;
};

// Runs an operator-configured program: each blank- or tab-separated word of
// the template with every '$' replaced by path ("$$" gives one '$'). The
// exit status; a program that cannot be started gives non-zero.
int run_external(session::Station& st, std::string_view command, const std::string& path);
// The words run_external starts.
std::vector<std::string> external_words(std::string_view command, const std::string& path);

// The editor command: @EDITOR-PATH, or when it names none (empty, or the
// built-in default) $VISUAL, then $EDITOR, then vi, with the file as "$".
std::string editor_command(const config::Config& cfg);

// Turns a CR LF text in set into UTF-8 with LF line ends.
std::string editor_text(std::string_view stored, Charset set);
// The same for Shift-JIS.
std::string text_to_utf8(std::string_view sjis);
struct SjisText {
    std::string text;            // Shift-JIS with CR LF line ends
    std::vector<int> bad_lines;  // lines (from 1) holding characters Shift-JIS lacks
};
// Back again; a character Shift-JIS cannot hold becomes the geta mark and
// its line is listed.
SjisText text_from_utf8(std::string_view utf8);
// The text an editor saved in UTF-8 at edited_path, back in Shift-JIS at
// path (whole or not at all) and edited_path removed. False when it could
// not be stored: then edited_path is kept and the operator told where.
bool edited_text_store(platform::FileSystem& files, const std::string& edited_path,
                       const std::string& path);

// The station's own answers: the forwarding module's distribution and
// distribution-swap table, the friend database and the file server.
class StationPostHooks : public PostHooks {
  public:
    StationPostHooks(session::Station& st, forward::ForwardModule& forwarding,
                     session::FriendService& friends, session::FileServerService& files)
        : st_(st), forwarding_(forwarding), friends_(friends), files_(files) {}
    std::optional<std::string> swap(std::string_view bbs) override;
    std::vector<FriendEntry> friends() override;
    void distribute(store::IndexRecord& r) override;
    void friend_update(const store::IndexRecord& r) override { friends_.friend_note_sent(r); }
    void file_server(unsigned record) override;

  private:
    session::Station& st_;
    forward::ForwardModule& forwarding_;
    session::FriendService& friends_;
    session::FileServerService& files_;
};

// Posting with nothing above the store: no swap and no distribution; the
// friend database and the file server say they are not in the program.
class NoPostHooks : public PostHooks {
  public:
    std::optional<std::string> swap(std::string_view) override { return std::nullopt; }
    std::vector<FriendEntry> friends() override;
    void distribute(store::IndexRecord&) override {}
    void friend_update(const store::IndexRecord& r) override;
    void file_server(unsigned record) override;
};

// The menu "編集" of the station's text files; the chosen one in the editor.
void station_file_edit(session::Station& st, MailWriter& writer);

}  // namespace zabu::screens
