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

}  // namespace zabu::link
