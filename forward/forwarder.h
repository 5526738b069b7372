// The line-by-line forwarding dialogue with one partner, both sides, and the
// message transfer that the batch dialogue shares with it.
//
//   us:      SP QQ1ABC @ QQ2BBS < QQ0AAA $QQ0AAA01.234
//   partner: OK 123            (or "No - ...": counts as forwarded too)
//   us:      subject / R: line / body / ^Z
//   partner: >                 (the prompt)
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forward/partner.h"
#include "session/quit.h"

namespace zabu::forward {

// Seconds a receiver waits for each line of a message.
constexpr int kReceiveWait = 180;

// Answers of the receiving side.
inline constexpr const char* kAnswerIllegal = "No - Illegal entry command\n";
inline constexpr const char* kAnswerHaveIt = "No - Have it already\n";
inline constexpr const char* kAnswerRejected = "No - Rejection of receive\n";

// A body file read for sending: its lines without their line ends, in the
// partner's set. A missing file is sent as each dialogue says; a file that
// cannot be read is never sent, not even in part.
struct Body {
    enum class State { kRead, kMissing, kUnreadable };
    State state = State::kRead;
    std::vector<std::string> lines;
    // Characters of the message the partner's set cannot hold (the body's,
    // and those of the lines sent for it so far).
    std::size_t unheld = 0;
    // The size of the body as sent when converting changed its bytes.
    std::optional<std::uint32_t> sent_size;
};

// One notice and one log line for message r sent to station with unheld
// characters its set cannot hold replaced; nothing when there were none.
void unheld_report(std::string_view station, const store::IndexRecord& r, std::size_t unheld,
                   Charset set);

class ReceivedBody;  // a received message's body file

class Forwarder {
  public:
    Forwarder(ForwardServices& services, PartnerLink& link, LinkState& state)
        : s_(services), link_(link), st_(state) {}

    // Offers record n with an entry command and sends it when accepted;
    // kFailed when the link was dropped.
    session::SessionResult send_message(unsigned record);
    // Every message pending for the partner, within @UPLOAD-LIMIT-TIME;
    // kFailed when a send failed.
    session::SessionResult send_up();
    // One received entry command: kDone to go on (refused ones too),
    // kFailed when the transfer failed (the link is dropped then).
    session::SessionResult receive_entry(std::string_view line);
    // A partner's "F>" in the mailbox: everything waiting for it, then the
    // link is dropped; kFailed when a send failed.
    session::SessionResult reverse_forward_answer();

    // Pieces the batch dialogue uses as well.
    // The body of r; one that cannot be read is noticed and logged here,
    // and its message stays pending.
    Body body_read(const store::IndexRecord& r);
    // Subject, route line when due, body, Ctrl-Z. A lost body file is told
    // to the partner in the batch dialogue, else only shown here.
    void transfer_body(const store::IndexRecord& r, const Body& body, bool batch);
    // The forwarded marks after record n went to the partner; counted in
    // FWD-message when count.
    void mark_sent(unsigned record, bool count);
    // Receives subject and body of an accepted message and stores it (killed
    // when the transfer failed). True on success. program_called goes to the
    // store's hold rule; partner mode by default.
    bool receive_message(store::IndexRecord& r);
    void set_program_called(bool on) { program_called_ = on; }
    // A new record for a received message, with the defaults.
    store::IndexRecord record_fresh();
    // Refused by the receive choice (only for bulletins, in partner mode,
    // with @RCV-CHOICE on).
    bool choice_refuses(const store::IndexRecord& r);
    // The entry command offering r.
    std::string entry_line(const store::IndexRecord& r) const;
    // Own Shift-JIS text in the partner's set; what the set cannot hold is
    // added to unheld.
    std::string outgoing(std::string_view sjis, std::size_t& unheld);
    // unheld_report for r to the partner.
    void unheld_report(const store::IndexRecord& r, std::size_t unheld);
    // Parses a received entry command into r and completes its address:
    // nullptr when it is accepted, else the refusal answer.
    const char* entry_decide(std::string_view line, store::IndexRecord& r);
    // Appends the line to @ENTRYCMD-LOGFILE, when one is set.
    void entry_log(std::string_view line);
    // The log category mask of this side's traffic.
    unsigned log_mask() const { return st_.partner_mode ? 16u : 2u; }

  private:
    bool subject_receive(store::IndexRecord& r);
    bool text_receive(store::IndexRecord& r, ReceivedBody& body);
    void store(store::IndexRecord& r, bool ok);

    ForwardServices& s_;
    PartnerLink& link_;
    LinkState& st_;
    std::optional<bool> program_called_;
};

}  // namespace zabu::forward
