// The information field of an XID frame, where two v2.2 stations agree on
// the link's parameters after SABME/UA:
//
//   82 80 GL(2)   format and group identifiers, group length (MSB first)
//   PI PL PV...   02 classes (21 00 = half duplex, balanced)
//                 03 HDLC optional functions, 3 bytes:
//                    byte 1  80 extended address, 02 REJ, 04 SREJ
//                    byte 2  04 modulo 8, 08 modulo 128, 80 16-bit FCS
//                    byte 3  02 synchronous TX
//                 06 I field length received, in bits
//                 08 window size received (k)
//                 09 ack timer T1 in ms, 0A retries N2
//   multi-byte values MSB first
//
// A command offers what the sender can do (several choices); the response
// picks one. Window and I field length are the sender's own receive limits.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zabu::link::ax25 {

struct XidParams {
    std::optional<int> modulo;  // 8 or 128
    bool offers_mod8 = false, offers_mod128 = false;
    bool rej = false, srej = false;
    std::optional<int> n1_bytes;
    std::optional<int> window;
    std::optional<int> t1_ms;
    std::optional<int> retries;
};

// A command offering modulo 128 (mod128) or modulo 8.
std::string xid_offer(bool mod128, int n1_bytes, int window, int t1_ms, int retries);
// A response choosing modulo (8 or 128) and REJ.
std::string xid_answer(int modulo, int n1_bytes, int window, int t1_ms, int retries);
// False when the field is no XID parameter field.
bool xid_decode(std::string_view info, XidParams& out);

}  // namespace zabu::link::ax25
