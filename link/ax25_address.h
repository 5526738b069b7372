// The address field of an AX.25 frame as a TNC hands it over raw (no flags,
// no FCS): destination, source, up to eight digipeaters, 7 bytes each.
//
//   bytes 0-5  callsign, ASCII shifted left one bit, blank-padded
//   byte  6    C/H bit 0x80 | 0x60 | SSID << 1 | extension bit (last address)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zabu::link {

struct Ax25Header {
    std::string to, from;
    std::vector<std::string> via;
    int repeated = -1;  // the last digipeater whose H bit is set
    std::uint8_t control = 0;
    bool ui = false;
    std::string info;  // a UI frame's information field (after the PID)
};

// False for a frame too short or with a broken address field.
bool ax25_header_decode(std::string_view frame, Ax25Header& out);

// One 7-byte address: "CALL" or "CALL-SSID", the C/H bit, the extension bit.
std::string ax25_address_encode(std::string_view call, bool high_bit, bool last);

// True for SABM and SABME, with or without the poll bit.
inline bool ax25_is_connect_request(std::uint8_t control) {
    return (control & 0xEF) == 0x2F || (control & 0xEF) == 0x6F;
}
// The DM (final bit set) that answers a connect request from h, back along
// its digipeaters in reverse order.
std::string ax25_dm_for(const Ax25Header& h);

}  // namespace zabu::link
