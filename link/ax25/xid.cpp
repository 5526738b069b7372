/*
 * Writes and reads the parameter field of XID frames. Offer and answer share one builder and
 * differ in how the caller names the modulus; the decoder walks the parameters and fills in those
 * it knows, leaving absent ones unset.
 */
#include "link/ax25/xid.h"

#include <cstdint>

namespace zabu::link::ax25 {

namespace {
constexpr std::uint8_t kFormat = 0x82, kGroup = 0x80;
constexpr std::uint8_t kPiClasses = 2, kPiOptional = 3, kPiN1 = 6, kPiWindow = 8, kPiT1 = 9,
                       kPiN2 = 10;
constexpr std::uint8_t kOptExtAddress = 0x80, kOptRej = 0x02, kOptSrej = 0x04;
constexpr std::uint8_t kOptMod8 = 0x04, kOptMod128 = 0x08, kOptFcs16 = 0x80;
constexpr std::uint8_t kOptSyncTx = 0x02;

// Writes the low length bytes of value, MSB first; higher bits are cut off. 2048 in two bytes
// becomes 08 00.
void param(std::string& out, std::uint8_t pi, std::uint32_t value, int length) {
    out += static_cast<char>(pi);
    out += static_cast<char>(length);
    for (int i = length - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string group(std::uint8_t mod_bits, int n1_bytes, int window, int t1_ms, int retries) {
    std::string g;
    param(g, kPiClasses, 0x2100, 2);
    g += static_cast<char>(kPiOptional);
    g += '\x03';
    g += static_cast<char>(kOptExtAddress | kOptRej);
    g += static_cast<char>(kOptFcs16 | mod_bits);
    g += static_cast<char>(kOptSyncTx);
    // The wire counts bits, the callers bytes: 256 becomes 2048. Two bytes hold at most 8191 * 8 =
    // 65528.
    param(g, kPiN1, static_cast<std::uint32_t>(n1_bytes) * 8, 2);
    param(g, kPiWindow, static_cast<std::uint32_t>(window), 1);
    param(g, kPiT1, static_cast<std::uint32_t>(t1_ms), 2);
    param(g, kPiN2, static_cast<std::uint32_t>(retries), 1);
    std::string out;
    out += static_cast<char>(kFormat);
    out += static_cast<char>(kGroup);
    // The length covers the parameters only, not this four-byte header: 4 + 5 + 4 + 3 + 4 + 3 =
    // 23, or 00 17.
    out += static_cast<char>(g.size() >> 8);
    out += static_cast<char>(g.size() & 0xFF);
    return out + g;
}
}  // namespace

std::string xid_offer(bool mod128, int n1_bytes, int window, int t1_ms, int retries) {
    // Only the modulus wanted: a responder offered both may take the smaller.
    return group(mod128 ? kOptMod128 : kOptMod8, n1_bytes, window, t1_ms, retries);
}

std::string xid_answer(int modulo, int n1_bytes, int window, int t1_ms, int retries) {
    return group(modulo == 128 ? kOptMod128 : kOptMod8, n1_bytes, window, t1_ms, retries);
}

bool xid_decode(std::string_view info, XidParams& out) {
    // Clears results of an earlier call. After a false return, parameters read before the error
    // may still be set.
    out = XidParams{};
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(info[i]); };
    if (info.size() < 4 || at(0) != kFormat || at(1) != kGroup) return false;
    std::size_t length = (static_cast<std::size_t>(at(2)) << 8) | at(3);
    // The size check above keeps this subtraction from wrapping. Bytes after the group are allowed
    // and ignored.
    if (length > info.size() - 4) return false;
    std::size_t pos = 4, end = 4 + length;
    while (pos + 2 <= end) {
        std::uint8_t pi = at(pos), pl = at(pos + 1);
        pos += 2;
        if (pos + pl > end) return false;
        std::uint32_t value = 0;
        // Only the first four bytes of a longer value are read, but pos still moves past all of
        // it.
        for (std::size_t i = 0; i < pl && i < 4; ++i) value = (value << 8) | at(pos + i);
        switch (pi) {
            case kPiOptional:
                if (pl >= 2) {
                    out.rej = (at(pos) & kOptRej) != 0;
                    out.srej = (at(pos) & kOptSrej) != 0;
                    out.offers_mod8 = (at(pos + 1) & kOptMod8) != 0;
                    out.offers_mod128 = (at(pos + 1) & kOptMod128) != 0;
                    // The modulus is set only when exactly one is named: 88 gives 128, while 8C
                    // names both and leaves it unset.
                    if (out.offers_mod128 && !out.offers_mod8) out.modulo = 128;
                    if (out.offers_mod8 && !out.offers_mod128) out.modulo = 8;
                }
                break;
            case kPiN1:
                if (pl > 0) out.n1_bytes = static_cast<int>(value / 8);
                break;
            case kPiWindow:
                if (pl > 0) out.window = static_cast<int>(value);
                break;
            case kPiT1:
                if (pl > 0) out.t1_ms = static_cast<int>(value);
                break;
            case kPiN2:
                if (pl > 0) out.retries = static_cast<int>(value);
                break;
            // Unknown parameters are skipped by their length, so they don't stop the decoding.
            default:
                break;
        }
        pos += pl;
    }
    return true;
}

}  // namespace zabu::link::ax25
