/*
 * Translates between Frame and the bytes of an AX.25 frame: addresses, control field, PID where
 * the type has one, then info. The same control tables serve both directions, so encoding and
 * decoding can't drift apart. The modulus can't be read from the bytes and must come from the
 * caller, who may decode the addresses alone first to find out whose frame it is. A decode that
 * returns false may leave its output partly filled. No checksum is added or checked here.
 */
#include "link/ax25/frame.h"

#include <cctype>

namespace zabu::link::ax25 {

namespace {

// Six callsign characters and one SSID byte.
constexpr std::size_t kAddressSize = 7;
constexpr std::size_t kMaxDigis = 8;

// A new frame type needs a row in one of the tables below, and also a look at has_info_field and
// frame_type_name.
struct ControlRow {
    FrameType type;
    std::uint8_t bits;  // P/F clear; S frames with N(R) 0
};
// clang-format off
constexpr ControlRow kSupervisory[] = {
    {FrameType::kRR, 0x01}, {FrameType::kRNR, 0x05},
    {FrameType::kREJ, 0x09}, {FrameType::kSREJ, 0x0D},
};
// Encoding ORs the P/F bit (0x10) in and decoding masks it out: SABM with poll is 0x3F, and 0x3F &
// 0xEF gives 0x2F again.
constexpr ControlRow kUnnumbered[] = {
    {FrameType::kSABME, 0x6F}, {FrameType::kSABM, 0x2F}, {FrameType::kDISC, 0x43},
    {FrameType::kDM, 0x0F},    {FrameType::kUA, 0x63},   {FrameType::kFRMR, 0x87},
    {FrameType::kUI, 0x03},    {FrameType::kXID, 0xAF},  {FrameType::kTEST, 0xE3},
};
// clang-format on

void address_put(std::string& out, const Address& a, bool last) {
    // Short calls are padded with spaces. The shift leaves the low bit clear, which marks that
    // more address bytes follow.
    for (std::size_t i = 0; i < 6; ++i) {
        char c = i < a.call.size() ? a.call[i] : ' ';
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(c) << 1));
    }
    // SSID 3 gives 0x66, with the flag 0xE6, and as the last address 0xE7.
    std::uint8_t ssid = 0x60 | static_cast<std::uint8_t>((a.ssid & 0x0F) << 1);
    if (a.flag) ssid |= 0x80;
    if (last) ssid |= 0x01;
    out.push_back(static_cast<char>(ssid));
}

// Needs seven bytes in b; frame_addresses_decode checks the length before calling.
bool address_get(std::string_view b, Address& a) {
    a.call.clear();
    bool blank = false;
    for (std::size_t i = 0; i < 6; ++i) {
        auto byte = static_cast<std::uint8_t>(b[i]);
        if (byte & 0x01) return false;  // an extension bit inside the callsign
        char c = static_cast<char>(byte >> 1);
        if (c == ' ') {
            blank = true;
            continue;
        }
        // Spaces may only pad the end, so a character after a blank makes the address invalid.
        if (blank || !std::isalnum(static_cast<unsigned char>(c))) return false;
        a.call.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    if (a.call.empty()) return false;
    auto s = static_cast<std::uint8_t>(b[6]);
    a.ssid = (s >> 1) & 0x0F;
    // The top bit is the C bit in destination and source and the H bit in a digipeater; the caller
    // knows which by position.
    a.flag = (s & 0x80) != 0;
    return true;
}

}  // namespace

std::string Address::text() const { return ssid == 0 ? call : call + "-" + std::to_string(ssid); }

// Takes text such as ja1abc-7 and stores the call in upper case. Use out only on true, as a bad
// character may be met after part of the call is stored.
bool address_parse(std::string_view text, Address& out) {
    std::string_view call = text;
    int ssid = 0;
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        call = text.substr(0, dash);
        std::string_view n = text.substr(dash + 1);
        // Two digits at most, which also keeps the sum below small; 07 is read as 7 and a bare
        // dash is refused.
        if (n.empty() || n.size() > 2) return false;
        for (char c : n) {
            if (c < '0' || c > '9') return false;
            ssid = ssid * 10 + (c - '0');
        }
        if (ssid > 15) return false;
    }
    if (call.empty() || call.size() > 6) return false;
    out.call.clear();
    for (char c : call) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        out.call.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    out.ssid = ssid;
    out.flag = false;
    return true;
}

std::string address_encode(const Address& a, bool last) {
    std::string out;
    address_put(out, a, last);
    return out;
}

const char* frame_type_name(FrameType t) {
    switch (t) {
        case FrameType::kI:
            return "I";
        case FrameType::kRR:
            return "RR";
        case FrameType::kRNR:
            return "RNR";
        case FrameType::kREJ:
            return "REJ";
        case FrameType::kSREJ:
            return "SREJ";
        case FrameType::kSABME:
            return "SABME";
        case FrameType::kSABM:
            return "SABM";
        case FrameType::kDISC:
            return "DISC";
        case FrameType::kDM:
            return "DM";
        case FrameType::kUA:
            return "UA";
        case FrameType::kFRMR:
            return "FRMR";
        case FrameType::kUI:
            return "UI";
        case FrameType::kXID:
            return "XID";
        case FrameType::kTEST:
            return "TEST";
        case FrameType::kUnknown:
            break;
    }
    return "?";
}

// Consulted by frame_encode only. Decoding keeps whatever bytes are left as info for any type, so
// encoding a decoded DM again drops such trailing bytes.
bool Frame::has_info_field() const {
    switch (type) {
        case FrameType::kI:
        case FrameType::kUI:
        case FrameType::kXID:
        case FrameType::kTEST:
        case FrameType::kFRMR:
            return true;
        default:
            return false;
    }
}

std::string frame_encode(const Frame& f) {
    std::string out;
    // Copies, because the C bits replace whatever flag the caller's addresses hold. A command sets
    // the bit in the destination and a response sets it in the source, never both.
    Address dest = f.dest, src = f.src;
    dest.flag = f.command;
    src.flag = !f.command;
    address_put(out, dest, false);
    address_put(out, src, f.via.empty());
    for (std::size_t i = 0; i < f.via.size(); ++i)
        address_put(out, f.via[i], i + 1 == f.via.size());

    const std::uint8_t pf = f.pf ? 1 : 0;
    auto put = [&](int v) { out.push_back(static_cast<char>(static_cast<std::uint8_t>(v))); };
    if (f.type == FrameType::kI) {
        if (f.extended) {
            // With N(S) 5, N(R) 3 and P set, modulo 128 gives the bytes 0x0A 0x07, and the modulo
            // 8 branch below packs the same into 0x7A.
            put((f.ns & 0x7F) << 1);
            put(((f.nr & 0x7F) << 1) | pf);
        } else {
            put(((f.nr & 7) << 5) | (pf << 4) | ((f.ns & 7) << 1));
        }
    } else {
        bool done = false;
        for (const auto& row : kSupervisory) {
            if (row.type != f.type) continue;
            if (f.extended) {
                put(row.bits);
                put(((f.nr & 0x7F) << 1) | pf);
            } else {
                put(((f.nr & 7) << 5) | (pf << 4) | row.bits);
            }
            done = true;
        }
        // A type stands in just one of the two tables, so only one control field is written. U
        // frames keep a single byte even when extended is set.
        for (const auto& row : kUnnumbered) {
            if (row.type != f.type) continue;
            put(row.bits | (pf << 4));
            done = true;
        }
        // An unknown type goes out with the control byte it was decoded from, which already holds
        // its P/F bit.
        if (!done) put(f.control);
    }
    if (f.type == FrameType::kI || f.type == FrameType::kUI) put(f.pid);
    if (f.has_info_field()) out += f.info;
    return out;
}

// Works without knowing the modulus. The used count is the offset of the control field and is
// written only on success.
bool frame_addresses_decode(std::string_view bytes, Frame& out, std::size_t* used) {
    out.via.clear();
    std::size_t pos = 0;
    int count = 0;
    for (;;) {
        if (bytes.size() < pos + kAddressSize) return false;
        Address a;
        if (!address_get(bytes.substr(pos, kAddressSize), a)) return false;
        // The low bit of the SSID byte ends the address list.
        bool last = (static_cast<std::uint8_t>(bytes[pos + 6]) & 0x01) != 0;
        pos += kAddressSize;
        if (count == 0) {
            out.dest = a;
        } else if (count == 1) {
            out.src = a;
        } else {
            out.via.push_back(a);
        }
        ++count;
        if (last) break;
        // Ten addresses, two stations and eight digipeaters, without an end mark: a longer path is
        // not accepted.
        if (count == 2 + static_cast<int>(kMaxDigis)) return false;
    }
    // A destination marked as last leaves no source.
    if (count < 2) return false;
    // 10 and 01 tell command and response; the old 00 and 11 are taken as
    // commands, as an old station means them.
    out.command = out.dest.flag || !out.src.flag;
    *used = pos;
    return true;
}

bool frame_decode(std::string_view bytes, bool extended, Frame& out) {
    std::size_t pos = 0;
    if (!frame_addresses_decode(bytes, out, &pos)) return false;
    if (pos >= bytes.size()) return false;
    auto c = static_cast<std::uint8_t>(bytes[pos++]);
    out.control = c;
    out.extended = extended;
    out.info.clear();
    out.ns = out.nr = 0;
    out.pf = false;
    // A clear low bit means I, the low bits 01 mean S, and 11 leaves the U frames for the else
    // branch.
    if ((c & 0x01) == 0 || (c & 0x03) == 0x01) {  // I or S
        if (extended) {
            if (pos >= bytes.size()) return false;
            auto c2 = static_cast<std::uint8_t>(bytes[pos++]);
            out.nr = c2 >> 1;
            out.pf = (c2 & 0x01) != 0;
        } else {
            // 0x7A gives N(R) 3 and P set here, and N(S) 5 below.
            out.nr = c >> 5;
            out.pf = (c & 0x10) != 0;
        }
        if ((c & 0x01) == 0) {
            out.type = FrameType::kI;
            out.ns = extended ? (c >> 1) & 0x7F : (c >> 1) & 0x07;
        } else {
            out.type = FrameType::kUnknown;
            // Modulo 8 keeps N(R) and P/F in the upper half of the byte, so only the lower half
            // names the type: 0x51 is RR with N(R) 2 and P/F set.
            std::uint8_t bits = extended ? c : (c & 0x0F);
            // No row holds 0xFF, so the type stays kUnknown.
            if (extended && (c & 0xF0) != 0) bits = 0xFF;  // unused bits set
            for (const auto& row : kSupervisory)
                if (row.bits == bits) out.type = row.type;
        }
    } else {
        out.pf = (c & 0x10) != 0;
        out.type = FrameType::kUnknown;
        // A control byte without a row still decodes as kUnknown with success, so the endpoint can
        // report the frame as heard.
        for (const auto& row : kUnnumbered)
            if (row.bits == (c & 0xEF)) out.type = row.type;
    }
    if (out.type == FrameType::kI || out.type == FrameType::kUI) {
        if (pos >= bytes.size()) return false;
        out.pid = static_cast<std::uint8_t>(bytes[pos++]);
    }
    out.info.assign(bytes.substr(pos));
    return true;
}

}  // namespace zabu::link::ax25
