// Who may use the mailbox and when, and which messages a caller may see.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "homebbs/schedule.h"
#include "mailbox/users.h"
#include "store/env_file.h"
#include "store/index.h"

namespace zabu::mailbox {

// The letter of the hour from the last [access] entry for exactly this
// forward ID; 0 when no entry names it.
char access_window_letter(const std::vector<homebbs::AccessEntry>& entries,
                          std::string_view forward_id, int hour);
inline bool access_window_refuses(char letter) { return letter == 'X'; }

// Hidden when killed or held; personal mail and traffic only for its
// addressee and its sender.
bool message_visible(const store::IndexRecord& r, std::string_view caller);

// The caller as the session knows it after the checks.
struct Caller {
    std::string callsign;
    std::string forward_id;
    unsigned user = 0;  // position in the user file
    std::uint16_t flags = 0;
    std::uint32_t previous_access = 0;
    std::uint16_t access_count = 0;
    bool expert() const { return flags & kUserExpert; }
    bool super() const { return flags & kUserSuper; }
    bool access_cw() const { return flags & kUserAccessCw; }
};

// The read rule, which is not the visibility rule: a caller reads what is
// addressed to it or sent by it and every bulletin, held ones too; a super
// user reads everything. A killed message is read by a super user only.
bool message_readable(const store::IndexRecord& r, const Caller& caller);

enum class CheckResult { kAllowed, kRefusedHour, kRefusedUser };

// The user-file steps of the connect: clears every active mark, looks the
// caller up (registering a new one unless @REJECT-NEWUSER), marks what is
// new since the last access, counts the access. Excluded callers and
// refused new ones give kRefusedUser.
CheckResult user_check(const config::Config& cfg, store::Index& index, UserFile& users,
                       std::uint32_t now, Caller& caller);

// Sets every record's active mark to the visibility rule for the caller.
void marks_all_visible(store::Index& index, std::string_view caller);

}  // namespace zabu::mailbox
