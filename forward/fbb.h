// The batch forwarding dialogue: the sides take turns as master (proposing
// up to five messages) and slave (answering them in one status line).
//
//   master: FB P QQ0AAA QQ2BBS.#12.JNET1.JPN.AS QQ1ABC QQ0AAA_123 456
//   master: F>
//   slave:  FS +            (+ send it, - have it / refused, = not now)
//   master: subject / R: line / body / ^Z      for each '+'
//   ...     the slave becomes master; "FF" nothing to propose, "FQ" quit
//
// The marks for a block this side sent are written only when the partner's
// next turn begins with an F line: a link lost right after the block leaves
// the messages pending, and the partner answers '-' next time by their ID.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forward/forwarder.h"

namespace zabu::forward {

// The proposal line for a record ("%s_%u" of the own callsign and the
// storage number stands in for a missing bulletin ID).
std::string fbb_proposal(const store::IndexRecord& r, const std::string& mycall);

// Fills r from a proposal line: exactly seven fields, taken as sent and cut
// to the record's fields. False when the line does not have them.
bool fbb_proposal_parse(std::string_view line, store::IndexRecord& r);

// The block checksum FBB puts after "F>": the two's complement of the byte
// sum of the proposal lines, each with a CR.
unsigned fbb_checksum(const std::vector<std::string>& lines);

class FbbDialogue {
  public:
    FbbDialogue(ForwardServices& services, PartnerLink& link, LinkState& state)
        : s_(services), link_(link), st_(state), fwd_(services, link, state) {}

    // Runs until the dialogue ends; master_first when this side called.
    void run(bool master_first);
    enum class Turn { kGoOn, kEnd };
    Turn master_turn();
    Turn slave_turn();

  private:
    // Tells the partner and drops the link after its silence.
    void timed_out();
    enum class TurnLine { kFirst, kLater };
    void block_commit();
    struct SlaveBlock;
    void proposal_take(const std::string& line, SlaveBlock& block);
    Turn block_receive(const std::string& line, SlaveBlock& block);
    void send_line(const std::string& line);  // sends and logs "ZABU > %s : %s"
    void show(const std::string& text);

    ForwardServices& s_;
    PartnerLink& link_;
    LinkState& st_;
    Forwarder fwd_;
    bool had_messages_ = true;                      // this side proposed something in its last turn
    bool partner_may_have_ = true;                  // cleared when the partner sends FF
    std::vector<std::pair<char, unsigned>> block_;  // (status, record) of the last block sent
};

}  // namespace zabu::forward
