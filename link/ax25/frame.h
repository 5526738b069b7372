// AX.25 frames as a KISS TNC hands them over: the address field, the
// control field, a PID for I and UI frames, the information field. No flags,
// no bit stuffing, no FCS (the TNC adds and checks it).
//
//   address   7 bytes each: destination, source, 0-8 digipeaters
//             bytes 0-5  callsign, ASCII shifted left one bit, blank-padded
//             byte  6    C or H bit 0x80 | 0x60 | SSID << 1 | 0x01 on the last
//   control   modulo 8: one byte; modulo 128: two bytes for I and S frames
//             I  N(R)<<5 | P<<4 | N(S)<<1        ext: N(S)<<1,  N(R)<<1 | P
//             S  N(R)<<5 | PF<<4 | SS<<2 | 01    ext: SS<<2|01, N(R)<<1 | PF
//             U  modifier | PF<<4 | 11           (always one byte)
//   pid       I and UI only
//
// Command or response is told by the C bits: command = destination 1,
// source 0; response the other way round.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zabu::link::ax25 {

struct Address {
    std::string call;  // upper-case letters and digits, 1-6
    int ssid = 0;
    bool flag = false;  // C bit (destination, source) or H bit (digipeater)

    // "CALL" or "CALL-SSID".
    std::string text() const;
    bool same_station(const Address& o) const { return call == o.call && ssid == o.ssid; }
};

// "JA1ABC", "JA1ABC-7" (lower case taken); false for anything else.
bool address_parse(std::string_view text, Address& out);

enum class FrameType {
    kI,
    kRR,
    kRNR,
    kREJ,
    kSREJ,
    kSABME,
    kSABM,
    kDISC,
    kDM,
    kUA,
    kFRMR,
    kUI,
    kXID,
    kTEST,
    kUnknown,  // a control field no frame type has
};

const char* frame_type_name(FrameType t);

constexpr std::uint8_t kPidNoLayer3 = 0xF0;

struct Frame {
    Address dest, src;
    std::vector<Address> via;  // flag = H bit
    FrameType type = FrameType::kUI;
    bool command = true;
    bool pf = false;
    int ns = 0, nr = 0;
    bool extended = false;  // modulo 128: I and S control fields are two bytes
    std::uint8_t pid = kPidNoLayer3;
    std::string info;
    std::uint8_t control = 0;  // the first control byte as received

    bool has_info_field() const;
    // All digipeaters have repeated it (or there are none).
    bool path_done() const { return via.empty() || via.back().flag; }
};

std::string frame_encode(const Frame& f);
// One 7-byte address; last sets the extension bit.
std::string address_encode(const Address& a, bool last);

// Reads the address field only (control and the rest are left alone);
// false for a frame too short or with a broken address field. *used is the
// address field's length.
bool frame_addresses_decode(std::string_view bytes, Frame& out, std::size_t* used);
// The whole frame; extended tells how the link reads I and S control
// fields. False when the address field is broken or the frame ends early.
bool frame_decode(std::string_view bytes, bool extended, Frame& out);

}  // namespace zabu::link::ax25
