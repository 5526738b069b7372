// Who the station is linked with and for whom it works: one object for the
// whole run, owned by the station. The ports follow the current port in it,
// connect notices fill in the linked station and forward ID, a script's
// BBSTYPE sets the BBS type, and the access run, forwarding and the mailbox
// hand it to each other rather than keeping copies.
#pragma once
#include <string>

namespace zabu::link {

// BBS type codes are the BBS table's (homebbs/bbs_table.h: 1 W0RLI ...
// 4 F6FBB, 5 a type no row has, ... 7 FOS); none known yet:
constexpr int kBbsTypeUnknown = -1;

struct LinkSession {
    int port = 0;                // the current port, 0..2 for A..C
    std::string linked_station;  // callsign without SSID
    std::string forward_id;      // up to 7 characters
    int bbs_type = kBbsTypeUnknown;
    std::string bbs_name = "unknown";  // the type's shown name
    bool partner_mode = false;         // a forwarding partner: silent receive, receive choice
    bool plain_user = false;           // a mailbox caller that is no partner
    std::string user_station;          // whose mail the screens and new messages are
};

}  // namespace zabu::link
