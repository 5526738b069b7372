// What the forwarding dialogues need around them: the line to the partner,
// the state of the link, and the services of other modules, each behind a
// small interface so the dialogues run against test doubles as well as the
// real link and store.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/charset.h"
#include "config/config.h"
#include "forward/distribution.h"
#include "forward/view.h"
#include "link/link_session.h"
#include "platform/clock.h"
#include "store/index.h"

namespace zabu::forward {

enum class ReadStatus {
    kLine,     // a line arrived
    kTimeout,  // nothing within the wait
    kLost,     // the link is gone (or the operator dropped it)
    kFailed,   // reading from the line failed
};

// What the wait for the partner's prompt ends with.
enum class PromptResult {
    kPrompt,  // the prompt came
    kLost,    // the link was dropped (or went)
    kFailed,  // reading failed
};

// The line to the partner station.
class PartnerLink {
  public:
    virtual ~PartnerLink() = default;
    // Sends text as given; lines end in "\n".
    virtual void send(std::string_view text) = 0;
    // One line without its line end, waiting up to seconds for data.
    virtual ReadStatus read_line(std::string& out, int seconds) = 0;
    // Waits up to seconds until data is there, taking none of it.
    virtual ReadStatus wait_data(int seconds) = 0;
    // Waits for the BBS prompt.
    virtual PromptResult wait_prompt() = 0;
    virtual void drop() = 0;   // disconnects
    virtual void pause() = 0;  // the short pause before a disconnect
    // The set the partner's text is in: what goes to it is sent in that set.
    virtual Charset charset() { return Charset::kSjis; }
};

// The state of the current link: the station's link session.
using LinkState = link::LinkSession;

constexpr int kBbsTypeW0rli = 1;

// Is the bulletin ID already held? Asked for every offered message.
class BidLookup {
  public:
    virtual ~BidLookup() = default;
    virtual bool bid_known(std::string_view bid) = 0;
};

// The [select-message] receive choice for an offered bulletin.
class ReceiveChoice {
  public:
    virtual ~ReceiveChoice() = default;
    // True accepts. The record holds To, To BBS, From and the bulletin ID.
    virtual bool receive_accept(const store::IndexRecord& r) = 0;
};

// Header parsing of received bodies.
class RouteLineParser {
  public:
    virtual ~RouteLineParser() = default;
    // An "R:" line: post date, origin number and from-BBS.
    virtual void route_line_parse(store::IndexRecord& r, std::string_view line) = 0;
};

// Template texts for a record.
class MessageTexts {
  public:
    virtual ~MessageTexts() = default;
    // The expanded @MY-ROUTEHEADER line, without line end.
    virtual std::string route_header(const store::IndexRecord& r) = 0;
    // The expanded @MAIL-HEADER lines, without line ends.
    virtual std::vector<std::string> mail_header(const store::IndexRecord& r) = 0;
};

// Where a received message goes after it is stored, and the sounds of an
// accepted one.
class ReceiveHandoff {
  public:
    virtual ~ReceiveHandoff() = default;
    // Accepted: the MAIL-TO- and MAIL-FROM- melodies.
    virtual void message_accepted(const store::IndexRecord& r) = 0;
    // Stored: the friend database (To the own callsign or @FRIEND-SERVER)
    // and the file server (@FILE-SERVER).
    virtual void message_stored(const store::IndexRecord& r) = 0;
};

struct ForwardServices {
    const config::Config& cfg;
    store::Index& index;
    platform::Clock& clock;
    const Distribution& distribution;
    const SwapList& swaps;
    FriendHomes& friends;
    BidLookup& bids;
    ReceiveChoice& choice;
    RouteLineParser& route_lines;
    MessageTexts& texts;
    ReceiveHandoff& handoff;
    ForwardView& view;
};

}  // namespace zabu::forward
