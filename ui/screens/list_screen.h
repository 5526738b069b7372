// The message-list screen: one line per index record, the operator's keys
// on them, and the way back to the run-mode loop (automatic mode or end).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "mailbox/users.h"
#include "session/loop_pieces.h"
#include "session/mail_services.h"
#include "session/station.h"
#include "store/index_record.h"
#include "ui/screens/compose.h"
#include "ui/screens/reading.h"

namespace zabu::screens {

// Output destinations.
enum OutputKind { kOutPager = 1, kOutFile = 2, kOutAux = 4, kOutPrinter = 8 };

constexpr int kListRows = 22;
constexpr int kListWidth = 78;

// What the list's keys hand mail to: posting, the friend database, the file
// server and the mailbox's user file.
struct ListMail {
    PostHooks& hooks;
    session::FriendService& friends;
    session::FileServerService& files;
    mailbox::UserFile& users;
};

// The list with nothing above the store: each of them says it is missing
// (the user file is never opened).
struct NoListMail {
    explicit NoListMail(platform::FileSystem& fs) : users(fs) {}
    NoPostHooks hooks;
    session::NoFriendService friends;
    session::NoFileServer files;
    mailbox::UserFile users;
    operator ListMail() { return {hooks, friends, files, users}; }
};

class MessageList : public session::ListScreen, public ListServices, public ListCursor {
  public:
    explicit MessageList(ListMail mail, ReadingTools tools = {})
        : mail_(mail), tools_(std::move(tools)) {}

    session::LoopResult list_run(session::Station& st) override;

    // ListServices
    int output_message(unsigned record) override;
    void message_info(const store::IndexRecord& r) override;
    bool pager_fast() const override;
    // ListCursor
    std::string& search_pattern() override { return pattern_; }
    bool step(int direction) override;
    std::string line_text() override;

    // The record number of list position n (top + cursor row) in the
    // current mode and order; 0 when there is none (after the notice).
    unsigned position_record(unsigned n, bool notify = true);
    // Number of lines in the current mode.
    unsigned line_count();
    // One list line: the list format for the record, 78 bytes.
    std::string line_for(const store::IndexRecord& r);
    // Handles one key; false when the key closes the screen (result then set).
    bool key(int key);
    // Opens the screen on st without waiting for keys; press() is one turn
    // of the key loop (the key, then the list drawn again); detach() closes.
    void attach(session::Station& st) {
        st_ = &st;
        open();
        draw();
    }
    bool press(int k) {
        bool open_on = key(k);
        draw();
        return open_on;
    }
    void detach() { close(); }

    int mode = 2;   // 1 active messages only, 2 every record
    int order = 0;  // 0 newest first, 1 oldest first
    int top = 0, row = 0;
    int auto_move = 18;
    int out_kind = kOutPager;
    std::string out_file;
    session::LoopResult result = session::LoopResult::kNext;

  private:
    void open();
    void close();
    void draw();
    void draw_status();
    int frame_colour() const;
    unsigned cursor_record();
    void move(int lines);
    void after_action();
    void flag_toggle(std::uint8_t bit);
    void flag_delete();
    void carry_out(int action, store::IndexRecord& r);
    // r's body (at path) appended to dest, as Shift-JIS.
    void copy_to(const store::IndexRecord& r, const std::string& path, const std::string& dest);
    void reply(int kind);
    void edit_message();
    void extended_menu();
    // The extended menu's longer actions.
    void log_delete();
    void information_edit();
    void homebbs_number_edit();
    void pattern_try();
    void holds_release();
    void about_show();
    void system_information_show();
    void terminal_menu();
    void key_help();
    void information_write();
    void output_menu();
    void auto_move_menu();
    bool leave_key(int key, int scan, bool& open_on);
    bool cursor_key(int scan);
    void reopen();
    bool active_toggle();
    bool body_copy();
    void list_search(int ch);
    MailWriter& writer();

    struct FunctionRow {
        int number;  // 3 for f3
        void (*act)(MessageList&);
    };
    static const FunctionRow kFunctionKeys[];
    struct LetterRow {
        int ch;
        bool (*act)(MessageList&);
    };
    static const LetterRow kLetterKeys[];
    int wait_key();

    ListMail mail_;
    ReadingTools tools_;
    session::Station* st_ = nullptr;
    std::unique_ptr<MailWriter> writer_;
    int slot_ = -1;
    std::string pattern_;
    bool added_ = false;  // the last action posted a message
    std::array<std::string, kListRows> cache_;
};

}  // namespace zabu::screens
