#include "homebbs/stand_ins.h"

#include "frame/report.h"

namespace zabu::homebbs {

session::SessionResult NoForwarding::send_up(const std::string& forward_id) {
    frame::log_event("ERR", 8, "no forwarding: mail for %s stays waiting", forward_id.c_str());
    return session::SessionResult::kDone;
}

session::SessionResult NoForwarding::forward_session(const std::string& forward_id,
                                                     const std::string&, char letter) {
    frame::log_event("ERR", 8, "forwarding is not available (%s/%c)", forward_id.c_str(), letter);
    return session::SessionResult::kFailed;
}

session::SessionResult NoForwarding::file_forward(const std::string& forward_id) {
    frame::log_event("ERR", 8, "forwarding is not available (%s/Z)", forward_id.c_str());
    return session::SessionResult::kFailed;
}

session::SessionResult NoSecurityExchange::exchange(const std::string& forward_id) {
    frame::log_event("SEC", 2, "security-ID exchange with %s is not built into this program",
                     forward_id.c_str());
    return session::SessionResult::kFailed;
}

}  // namespace zabu::homebbs
