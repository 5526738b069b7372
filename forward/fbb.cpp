#include "forward/fbb.h"

#include <algorithm>

#include "common/colors.h"
#include "common/text.h"
#include "forward/pending.h"
#include "frame/report.h"
#include "store/text_field.h"

namespace zabu::forward {

using store::field_get;
using store::field_set;
using store::IndexRecord;

namespace {

constexpr std::size_t kBlockMax = 5;
constexpr int kStatusWait = kReceiveWait;

}  // namespace

std::string fbb_proposal(const IndexRecord& r, const std::string& mycall) {
    std::string bid = field_get(r.bid);
    if (bid.empty()) bid = string_printf("%s_%u", mycall.c_str(), unsigned{r.message_number});
    std::string route = field_get(r.route);
    return string_printf("FB %c %s %s%s%s %s %s %u\n", r.type, field_get(r.from).c_str(),
                         field_get(r.to_bbs).c_str(), route.empty() ? "" : ".", route.c_str(),
                         field_get(r.to).c_str(), bid.c_str(), unsigned{r.size});
}

bool fbb_proposal_parse(std::string_view line, IndexRecord& r) {
    auto f = split_words(line, " \t\r\n");
    if (f.size() != 7) return false;
    r.type = f[1][0];
    field_set(r.from, f[2]);
    auto dot = f[3].find('.');
    field_set(r.to_bbs, f[3].substr(0, dot));
    field_set(r.route, dot == std::string::npos ? std::string() : f[3].substr(dot + 1));
    field_set(r.to, f[4]);
    field_set(r.bid, f[5]);
    unsigned long size = static_cast<unsigned long>(parse_decimal(f[6]));
    r.size = static_cast<std::uint16_t>(size > 65535 ? 65535 : size);
    return true;
}

unsigned fbb_checksum(const std::vector<std::string>& lines) {
    unsigned sum = 0;
    for (const std::string& l : lines) {
        for (char c : l) sum += static_cast<unsigned char>(c);
        sum += '\r';
    }
    return (0x100 - (sum & 0xFF)) & 0xFF;
}

void FbbDialogue::show(const std::string& text) { s_.view.show(text); }

void FbbDialogue::timed_out() {
    // A partner gone quiet must not hold the port.
    frame::log_event("ERR", 16, "%s: no answer for %d seconds", st_.linked_station.c_str(),
                     kReceiveWait);
    link_.send("*** TIME OUT\n");
    link_.pause();
    link_.drop();
}

void FbbDialogue::send_line(const std::string& line) {
    link_.send(line);
    frame::log_event("TX ", 16, "ZABU > %s : %s", st_.linked_station.c_str(),
                     strip_crlf(line).c_str());
}

void FbbDialogue::run(bool master_first) {
    st_.partner_mode = true;
    show("FBB Protocol");
    show(string_printf("FWD-ID:[%s] Call:[%s] FBB Protocol", st_.forward_id.c_str(),
                       st_.linked_station.c_str()));
    had_messages_ = partner_may_have_ = true;
    block_.clear();
    if (master_first && master_turn() == Turn::kEnd) return;
    for (;;) {
        if (slave_turn() == Turn::kEnd) return;
        if (master_turn() == Turn::kEnd) return;
        if (!had_messages_ && !partner_may_have_) return;
    }
}

FbbDialogue::Turn FbbDialogue::master_turn() {
    show("FBB Protocol Master Mode");
    show("Send Entry Command");
    auto list = pending_list(s_.index, st_.forward_id, true,
                             static_cast<std::uint32_t>(s_.clock.unix_time()), &s_.view);
    // Bodies are read before they are proposed: one that cannot be read
    // stays pending, unproposed.
    std::vector<IndexRecord> recs;
    std::vector<Body> bodies;
    for (unsigned n : list) {
        IndexRecord r;
        if (s_.index.record_read(n, r) != 0) continue;
        Body body = fwd_.body_read(r);
        if (body.state == Body::State::kUnreadable) continue;
        // the size proposed is that of the bytes the partner will get
        if (body.sent_size) r.size = static_cast<std::uint16_t>(std::min(*body.sent_size, 65535u));
        recs.push_back(r);
        bodies.push_back(std::move(body));
    }
    if (recs.empty()) {
        had_messages_ = false;
        if (partner_may_have_) {
            send_line("FF\n");
        } else {
            send_line("FQ\n");
            link_.pause();
            link_.drop();
        }
        return Turn::kGoOn;
    }
    had_messages_ = true;
    for (std::size_t i = 0; i < recs.size(); ++i)
        send_line(fwd_.outgoing(fbb_proposal(recs[i], s_.cfg.mycall), bodies[i].unheld));
    send_line("F>\n");
    show("Wait stauts \"FS\"");
    std::string fs;
    switch (link_.read_line(fs, kStatusWait)) {
        case ReadStatus::kLine:
            frame::log_event("RX ", 16, "%s > ZABU : %s", st_.linked_station.c_str(), fs.c_str());
            break;
        case ReadStatus::kTimeout:
            timed_out();
            return Turn::kEnd;
        default:
            fs.clear();
            break;
    }
    // missing positions, and a line that is no status line, count as '='
    std::string marks = fs.rfind("FS ", 0) == 0 ? fs.substr(3) : std::string();
    block_.clear();
    for (std::size_t i = 0; i < recs.size(); ++i) {
        char m = i < marks.size() ? marks[i] : '=';
        if (m != '+' && m != '-') m = '=';
        block_.emplace_back(m, recs[i].record_number);
        if (m != '+') continue;
        show(string_printf("Send Message [Record #%u] (%d/%d)", unsigned{recs[i].record_number},
                           static_cast<int>(i + 1), static_cast<int>(recs.size())));
        fwd_.transfer_body(recs[i], bodies[i], true);
    }
    show("Completed One Sequence Sending Command");
    return Turn::kGoOn;
}

void FbbDialogue::block_commit() {
    show("Update ZABU.IDX");
    for (const auto& [status, record] : block_) {
        if (status == '+') fwd_.mark_sent(record, true);
        if (status == '-') fwd_.mark_sent(record, false);
    }
    block_.clear();
    show("Wait Entry Command");
}

// The partner's block of proposals as it comes.
struct FbbDialogue::SlaveBlock {
    std::vector<IndexRecord> offered;  // prepared records, at most five
    std::string status;                // one character per proposal line
    std::vector<std::string> proposals;
};

FbbDialogue::Turn FbbDialogue::slave_turn() {
    show(string_printf("FBB Protocol Slave mode FWD_ID:[%s]", st_.forward_id.c_str()));
    show("Wait Entry command");
    SlaveBlock block;
    bool first = true;
    for (;;) {
        std::string line;
        ReadStatus got = link_.read_line(line, kReceiveWait);
        if (got == ReadStatus::kTimeout) timed_out();
        if (got != ReadStatus::kLine) return Turn::kEnd;
        frame::log_event("RX ", 16, "%s > ZABU : %s", st_.linked_station.c_str(), line.c_str());
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (first && !line.empty() && line[0] == 'F') block_commit();
        first = false;
        if (line.rfind("FB", 0) == 0) {
            proposal_take(line, block);
            continue;
        }
        if (line.rfind("F>", 0) == 0) return block_receive(line, block);
        if (line == "FF") {
            partner_may_have_ = false;
            return Turn::kGoOn;
        }
        if (line == "FQ") link_.pause();
        link_.drop();
        return Turn::kEnd;
    }
}

// One FB line: its status character, and its record prepared when taken.
void FbbDialogue::proposal_take(const std::string& line, SlaveBlock& block) {
    block.proposals.push_back(line);
    // Only five records are prepared; a sixth proposal is answered "not now"
    // and comes again in a later block.
    if (block.status.size() >= kBlockMax) {
        block.status += '=';
        return;
    }
    IndexRecord r = fwd_.record_fresh();
    if (!fbb_proposal_parse(line, r)) {
        show("FBB Protocol Error");
        frame::log_event("ERR", 16, "FBB Protocol Error");
        block.status += '=';
        return;
    }
    address_complete(r, st_.forward_id, s_.swaps, s_.friends, s_.cfg.allow_field_char);
    std::string bid = field_get(r.bid);
    bool again = false;  // the same ID twice in one block is taken once
    for (const IndexRecord& o : block.offered) again = again || ascii_iequal(field_get(o.bid), bid);
    const bool take = !fwd_.choice_refuses(r) && !s_.bids.bid_known(bid) && !again;
    block.status += take ? '+' : '-';
    if (take) block.offered.push_back(r);
}

// The F> line that ends the block: its checksum checked, the status sent,
// then each message taken received.
FbbDialogue::Turn FbbDialogue::block_receive(const std::string& line, SlaveBlock& block) {
    // FBB ends a block with "F> XX", the two's complement of the byte sum of
    // its proposal lines with their CRs; a bare "F>" has none.
    std::string sum = line.substr(2);
    while (!sum.empty() && (sum.front() == ' ' || sum.front() == '\t')) sum.erase(0, 1);
    if (!sum.empty() && !block.proposals.empty() &&
        ascii_upper(sum) != string_printf("%02X", fbb_checksum(block.proposals))) {
        frame::log_event("ERR", 16, "FBB Checksum Error");
        link_.drop();
        return Turn::kEnd;
    }
    send_line("FS " + block.status + "\n");
    show("Send status");
    for (IndexRecord& r : block.offered) {
        show("Wait Subject");
        // numbers are taken only now: each stored message gets the next one
        IndexRecord fresh = fwd_.record_fresh();
        r.record_number = fresh.record_number;
        r.message_number = fresh.message_number;
        r.origin_number = fresh.origin_number;
        show(string_printf("Receiving Body [To:%s@%s From:%s BID:%s]", field_get(r.to).c_str(),
                           field_get(r.to_bbs).c_str(), field_get(r.from).c_str(),
                           field_get(r.bid).c_str()));
        if (!fwd_.receive_message(r)) return Turn::kEnd;
        show("Completed Receiving Body");
        show("Update File Server");
    }
    return Turn::kGoOn;
}

}  // namespace zabu::forward
