/*
 * Reads the addresses, control byte and UI information of a frame into callsign texts, and builds
 * a DM reply from such a header. Decoding works on the raw bytes here, while encoding goes through
 * the ax25 address encoder.
 */
#include "link/ax25_address.h"

#include <algorithm>

#include "link/ax25/frame.h"

namespace zabu::link {

namespace {

constexpr std::size_t kAddressSize = 7;
constexpr std::size_t kMaxAddresses = 10;  // destination, source, eight digipeaters

std::string call_decode(std::string_view a) {
    std::string call;
    for (std::size_t i = 0; i < 6; ++i) {
        char c = static_cast<char>(static_cast<std::uint8_t>(a[i]) >> 1);
        if (c != ' ') call += c;
    }
    int ssid = (static_cast<std::uint8_t>(a[6]) >> 1) & 0x0F;
    if (ssid) call += "-" + std::to_string(ssid);
    return call;
}

}  // namespace

bool ax25_header_decode(std::string_view frame, Ax25Header& out) {
    out = Ax25Header{};
    std::size_t n = 0;
    for (;;) {
        // Checked before each address is read, so a missing extension bit ends in false after ten
        // addresses.
        if (n == kMaxAddresses || frame.size() < (n + 1) * kAddressSize) return false;
        std::string_view a = frame.substr(n * kAddressSize, kAddressSize);
        std::string call = call_decode(a);
        if (n == 0) {
            out.to = call;
        } else if (n == 1) {
            out.from = call;
        } else {
            out.via.push_back(call);
            // Keeps the zero-based index of the last digipeater with its H bit set.
            if (static_cast<std::uint8_t>(a[6]) & 0x80) out.repeated = static_cast<int>(n - 2);
        }
        ++n;
        if (static_cast<std::uint8_t>(a[6]) & 0x01) break;
    }
    if (n < 2) return false;
    std::size_t at = n * kAddressSize;
    if (frame.size() <= at) return false;
    out.control = static_cast<std::uint8_t>(frame[at]);
    // UI, with or without the poll bit; then the PID.
    out.ui = (out.control & 0xEF) == 0x03;
    // Skips control and PID; a frame ending with the PID gives empty information.
    if (out.ui && frame.size() > at + 1) out.info.assign(frame.substr(at + 2));
    return true;
}

std::string ax25_address_encode(std::string_view call, bool high_bit, bool last) {
    ax25::Address a;
    // Without a dash find gives npos, so min cuts the callsign to six characters.
    a.call.assign(call.substr(0, std::min<std::size_t>(6, call.find('-'))));
    if (auto dash = call.find('-'); dash != std::string_view::npos)
        for (char c : call.substr(dash + 1))
            if (c >= '0' && c <= '9') a.ssid = a.ssid * 10 + (c - '0');
    a.flag = high_bit;
    return ax25::address_encode(a, last);
}

std::string ax25_dm_for(const Ax25Header& h) {
    // A response: C bit on the source, not on the destination.
    std::string f =
        ax25_address_encode(h.from, false, false) + ax25_address_encode(h.to, true, h.via.empty());
    // The reply travels back, so the digipeaters are written in reverse with H bits clear; the
    // first becomes the last and takes the extension bit.
    for (std::size_t i = h.via.size(); i-- > 0;) f += ax25_address_encode(h.via[i], false, i == 0);
    f += '\x1f';  // DM, final bit
    return f;
}

}  // namespace zabu::link
