// Shift-JIS byte rules. A lead byte 81-9F or E0-FC and the byte after it are
// one character; scanners must step over both.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sjis_byte.h"

namespace zabu {

inline bool sjis_lead(unsigned char c) { return platform::sjis_lead_byte(c); }
inline bool sjis_lead(char c) { return sjis_lead(static_cast<unsigned char>(c)); }

// Length in bytes of the character at text[i] (1 or 2; 1 for a lone lead at the end).
inline std::size_t sjis_char_len(std::string_view text, std::size_t i) {
    return (sjis_lead(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

// The number of bytes to keep when text is shown in `width` columns: cut at
// width bytes, one earlier when the last byte kept would be a lead byte.
std::size_t width_cut_len(std::string_view text, std::size_t width);
inline std::string width_cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, width_cut_len(text, width)));
}

// The bytes of text up to its last whole character: a lead byte at the end,
// whose trail byte is not there, is left out. Where a line is cut at a buffer
// this is the cut that never keeps half a double-byte character.
std::size_t sjis_whole_len(std::string_view text);

// Number of characters (a double-byte character counts once).
std::size_t sjis_char_count(std::string_view text);

}  // namespace zabu
