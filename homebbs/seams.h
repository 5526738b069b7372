// What an access needs from the modules around it, as interfaces: the
// windows it shows, the connection scripts, forwarding, the security-ID
// exchange and the hand-offs of a stored message.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/quit.h"
#include "store/distributor.h"
#include "store/index_record.h"

namespace zabu::homebbs {

// The bottom status line of a download.
struct TransferStatus {
    std::int64_t remaining_s = 0;  // negative past the deadline
    std::uint32_t this_bytes = 0;  // of the message in transfer
    std::uint32_t total_bytes = 0;
    std::uint32_t list_size = 0;  // the size its list line gave
    int rate = -1;                // bytes per second, -1 before a second has passed
    bool done = false;            // the message's last line is in
};

// The windows of an access (texts in Shift-JIS).
class AccessView {
  public:
    virtual ~AccessView() = default;
    virtual void window_open(std::string_view title) = 0;
    virtual void window_title(std::string_view title) = 0;
    virtual void window_text(int attr, std::string_view text) = 0;
    virtual void window_close() = 0;
    virtual void transfer_status(const TransferStatus& status) = 0;
    // A header line was recognised (M D F S T B), or the block is complete (*).
    virtual void header_mark(char mark) = 0;
    // Asks for the forward ID of a one-station access; none when cancelled
    // or nobody can answer.
    virtual std::optional<std::string> forward_id_ask() = 0;
};

// The sounds of an access: the [sound] melodies of a message's addressee and
// sender, and the fanfare of a refused temporary access.
class AccessSounds {
  public:
    virtual ~AccessSounds() = default;
    virtual void mail_sounds(std::string_view to, std::string_view from) = 0;
    virtual void fanfare() = 0;
};

// The station status messages (kind I to PUBLIC) that announce an access run.
class StationStatus {
  public:
    virtual ~StationStatus() = default;
    virtual void status_send(std::string_view code) = 0;
};

// How the connection script of a schedule entry ended.
enum class ScriptResult {
    kLinked,  // END SUCCESS: the link is up
    kFailed,  // END FAIL
    kError,   // the script could not be run to its end
};

// Runs the connection script of a schedule entry.
class ScriptRunner {
  public:
    virtual ~ScriptRunner() = default;
    virtual ScriptResult run(const std::string& atl_name) = 0;
    // The BBS type the script's BBSTYPE set (-1 none).
    virtual int bbs_type() const = 0;
};

// Forwarding, built beside the home-BBS access; its distribution is the one a
// downloaded message goes through before it is stored.
class Forwarding : public store::Distributor {
  public:
    virtual ~Forwarding() = default;
    // Sends all mail waiting for the forward ID on the link that is up.
    virtual session::SessionResult send_up(const std::string& forward_id) = 0;
    // A forwarding session for a schedule letter (H F E N R U).
    virtual session::SessionResult forward_session(const std::string& forward_id,
                                                   const std::string& atl, char letter) = 0;
    // File-to-file forwarding (letter Z).
    virtual session::SessionResult file_forward(const std::string& forward_id) = 0;
};

class HomeBbs;

// Given by the program from the module that forwards: the home-BBS access
// asks it for its forwarding once, while it is being built (keep the
// references; use them only when called later).
class ForwardingProvider {
  public:
    virtual ~ForwardingProvider() = default;
    virtual Forwarding& forwarding_for(HomeBbs& home, ScriptRunner& scripts) = 0;
};

// The security-ID exchange with a ZABU peer: kDone when it passed.
class SecurityExchange {
  public:
    virtual ~SecurityExchange() = default;
    virtual session::SessionResult exchange(const std::string& forward_id) = 0;
};

// Where a downloaded message goes next.
class DownloadHandoff {
  public:
    virtual ~DownloadHandoff() = default;
    virtual void qso_open(const std::string& station, const std::string& remark) = 0;
    virtual void file_server(unsigned message_number) = 0;
    virtual void friend_update(const std::string& body_path) = 0;
};

}  // namespace zabu::homebbs
