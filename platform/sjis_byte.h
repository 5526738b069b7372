// The Shift-JIS lead-byte rule, at the bottom of the layers so the terminal
// and the codec use the same test as everything above them (common/sjis.h).
#pragma once

namespace zabu::platform {

// A lead byte 81-9F or E0-FC and the byte after it are one character.
constexpr bool sjis_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace zabu::platform
