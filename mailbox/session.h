// The personal mailbox: a station that connects while the program waits is
// checked, greeted, and served one command line at a time until it leaves.
// Partners that forward to this station use the same session (a system ID,
// then S and F>), and other stations running this program switch it into
// automatic-access mode for their download.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "forward/partner.h"
#include "homebbs/schedule.h"
#include "mailbox/access.h"
#include "mailbox/users.h"
#include "platform/clock.h"
#include "session/quit.h"
#include "session/security_id.h"
#include "store/index.h"

namespace zabu::mailbox {

// Seconds without a line before the caller is timed out.
constexpr int kCallerWait = 180;
// Lines of the L listing between two questions to a plain user.
constexpr unsigned kPageLines = 20;
// Errors that end the session.
constexpr int kErrorLimit = 5;
// Matching time one list command may spend on patterns typed by the caller.
constexpr std::chrono::milliseconds kPatternBudget{1000};

// The partner line as the security-ID exchange reads it.
class SidPartnerLine : public session::SidLine {
  public:
    explicit SidPartnerLine(forward::PartnerLink& link) : link_(link) {}
    void send(std::string_view text) override { link_.send(text); }
    bool line_get(std::string& out, int seconds) override {
        return link_.read_line(out, seconds) == forward::ReadStatus::kLine;
    }

  private:
    forward::PartnerLink& link_;
};

// Waiting for the caller's next command line (the operator may answer in
// between).
class CallerWait {
  public:
    virtual ~CallerWait() = default;
    virtual forward::ReadStatus caller_wait(std::string& line, int seconds) = 0;
};

// The forwarding dialogues the session hands over to.
class MailboxForwarding {
  public:
    virtual ~MailboxForwarding() = default;
    // An entry command: kFailed when the link was dropped.
    virtual session::SessionResult receive_entry(std::string_view line,
                                                 forward::LinkState& state) = 0;
    // Everything waiting for the partner's forward ID.
    virtual session::SessionResult send_up(forward::LinkState& state) = 0;
    // The batch dialogue, this side answering first.
    virtual void fbb_slave(forward::LinkState& state) = 0;
};

// The station around the session: its window, sounds, the operator and the
// program's run.
class MailboxHost {
  public:
    virtual ~MailboxHost() = default;
    virtual void window_open(std::string_view title) = 0;
    virtual void window_title(std::string_view title) = 0;
    // A line for the operator (Shift-JIS, without line end).
    virtual void window_show(std::string_view text) = 0;
    virtual void window_close() = 0;
    virtual void qso_open(std::string_view station, std::string_view remark) = 0;
    virtual void qso_close(std::int64_t seconds) = 0;
    // "DE" and the callsign in Morse on the local speaker.
    virtual void morse_announce(std::string_view callsign) = 0;
    virtual std::string urgent_get() = 0;
    // Stores a new urgent message (not yet seen by the operator).
    virtual void urgent_set(const std::string& text) = 0;
    virtual void urgent_alert() = 0;
    // True when the operator took the chat and it has run.
    virtual bool chat_request(std::string_view callsign) = 0;
    virtual void reorganise() = 0;
    // Writes the status report to path: true when written.
    virtual bool status_report(const std::string& path) = 0;
    // The [help-mailbox] lines, unexpanded.
    virtual std::vector<std::string> help_lines() = 0;
    virtual std::int64_t free_bytes() = 0;
    // The program is to end after this session.
    virtual void quit_request(session::QuitCause cause) = 0;
    virtual bool quit_pending() = 0;
};

struct MailboxParts {
    const config::Config& cfg;
    store::Index& index;
    platform::Clock& clock;
    UserFile& users;
    forward::PartnerLink& link;
    // The link's state, filled in as the caller announces itself.
    forward::LinkState& state;
    CallerWait& wait;
    MailboxForwarding& forwarding;
    MailboxHost& host;
    session::SecureRandom& random;
    std::vector<homebbs::AccessEntry> access;
    char port_letter = 'A';
    std::chrono::milliseconds pattern_budget = kPatternBudget;
};

// The command line as it is logged and shown: the password of a remote
// shutdown is masked.
std::string command_masked(std::string_view line);

// "Path: " folding: the BBS a route line names after its '@'.
std::string route_line_bbs(std::string_view line);

class MailboxSession {
  public:
    MailboxSession(MailboxParts& parts, std::string callsign, std::string forward_id);
    // Runs until the link ends: kQuit after a remote shutdown.
    session::LoopResult run();

    const Caller& caller() const { return caller_; }
    const forward::LinkState& link_state() const { return state_; }
    bool automatic() const { return automatic_; }

  private:
    enum class Step { kGoOn, kEnd };

    bool connect();
    void greet();
    void loop();
    Step command(const std::string& line);
    // A command line split into fields, the first upper-cased.
    struct Command {
        const std::vector<std::string>& fields;
        const std::string& line;
        const std::string& word() const { return fields[0]; }
    };
    struct CommandRow {
        char letter;
        Step (MailboxSession::*handler)(const Command&);
    };
    static const CommandRow kCommands[];
    Step command_unknown();
    Step command_ignored(const Command&);
    Step command_auto(const Command&);
    Step command_bye(const Command& c);
    Step command_reorganise(const Command&);
    Step command_forward(const Command& c);
    Step command_help(const Command&);
    Step command_information(const Command& c);
    Step command_kill(const Command& c);
    Step command_list(const Command& c);
    Step command_expert(const Command& c);
    Step command_shutdown(const Command& c);
    Step command_read(const Command& c);
    Step command_send(const Command& c);
    Step command_talk(const Command&);
    Step command_urgent(const Command& c);
    Step command_version(const Command&);
    Step command_system_id(const Command& c);
    Step system_id(const std::string& line);
    Step list(const std::vector<std::string>& fields, const std::string& line);
    std::optional<std::vector<unsigned>> list_select(const std::vector<std::string>& fields,
                                                     const std::string& line);
    // Whether a visible record (position n) is a hit, given the hits so far.
    using ListTake =
        std::function<bool(unsigned n, const store::IndexRecord& r, std::size_t found)>;
    std::vector<unsigned> list_walk(const ListTake& take);
    std::optional<std::vector<unsigned>> list_range(const std::vector<std::string>& fields);
    std::optional<std::vector<unsigned>> list_search(const std::vector<std::string>& fields,
                                                     const std::string& line);
    Step list_show(const std::vector<unsigned>& hits, bool paged);
    void read(const std::vector<std::string>& fields);
    void kill(const std::vector<std::string>& fields);
    void mark_old();
    Step urgent();
    void system_information();
    Step remote_shutdown(const std::vector<std::string>& fields);
    void end_title();
    void bye();

    void send(std::string_view text) { p_.link.send(text); }
    void wrong();
    std::string expand(std::string_view text, const store::IndexRecord& r);
    std::string list_line(const store::IndexRecord& r);
    void list_header();
    // +k and -k are relative to the current message; none for a bad field.
    std::optional<unsigned> number(std::string_view field) const;
    void drop();

    MailboxParts& p_;
    Caller caller_;
    forward::LinkState& state_;
    bool automatic_ = false;
    bool ended_ = false;
    bool quit_ = false;
    unsigned commands_ = 0;
    int errors_ = 0;
    unsigned current_ = 0;  // message number R and relative numbers refer to
    std::int64_t start_ = 0;
};

}  // namespace zabu::mailbox
