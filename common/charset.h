// The character sets mail arrives in, and their conversion to and from the
// Shift-JIS every text inside the station is.
//
// How to use it:
//   - A setting's value: charset_parse("utf-8") -> Charset::kUtf8 (names
//     "SJIS", "UTF-8", "LATIN-1", "AUTO", any case); charset_name() prints them.
//   - Text that arrived in a set, to show or match: text_to_sjis(bytes, set).
//     For kAuto the set is decided from the text itself (charset_detect).
//   - Own Shift-JIS text to send in a set: text_from_sjis(sjis, set).
//     kSjis and kAuto send the bytes unchanged.
//   - For a file in the terminal's encoding (the outside editor):
//     text_to_utf8(bytes, set) converts straight from the set.
//   - Stored mail to a partner in its set: text_convert(bytes, stored, set).
// Every result says how many characters the target could not hold
// (`replaced`) and how many it holds only as a near letter (`approximated`):
// nothing is dropped silently. Stored bytes are never what these write over.
//
// Replacements: into Shift-JIS a character CP932 lacks becomes the geta mark
// 〓 (81 AC), an accented Latin letter its base letter(s) (ü -> u, ß -> ss,
// counted as approximated); into Latin-1 '?'; into UTF-8 U+FFFD (only bytes
// that are no Shift-JIS character at all).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zabu {

enum class Charset { kSjis, kUtf8, kLatin1, kAuto };

// "SJIS", "UTF-8", "LATIN-1", "AUTO" in any case; none for anything else.
std::optional<Charset> charset_parse(std::string_view name);
// The name as the configuration writes it ("SJIS", "UTF-8", ...).
const char* charset_name(Charset set);

struct Converted {
    std::string text;
    std::size_t replaced = 0;      // characters the target has not: a mark was written
    std::size_t approximated = 0;  // characters written as a near letter (é -> e)
};

// The set a text is in, for kAuto: valid UTF-8 with multibyte sequences that
// does not read as plausible Shift-JIS is kUtf8, anything else kSjis. Not
// plausible as Shift-JIS: a double-byte pair CP932 does not map or from its
// user-defined area (F040-F9FC), or a half-width katakana standing against an
// ASCII letter or digit or a double-byte character (how UTF-8 Latin and
// Japanese look when read as Shift-JIS: "Mﾃｼnchen").
Charset charset_detect(std::string_view text);
// set itself, or for kAuto the set charset_detect finds in text.
Charset charset_resolve(std::string_view text, Charset set);

// Text in set (kAuto: detected) as Shift-JIS; kSjis is byte for byte.
Converted text_to_sjis(std::string_view text, Charset set);
// Shift-JIS text in set; kSjis and kAuto are byte for byte.
Converted text_from_sjis(std::string_view sjis, Charset set);
// Text in set (kAuto: detected) as UTF-8, without passing through Shift-JIS.
Converted text_to_utf8(std::string_view text, Charset set);
// Text in from (kAuto: detected) in to, the shortest way: the same set, or
// kAuto as to, is byte for byte; between UTF-8 and Latin-1 directly.
Converted text_convert(std::string_view text, Charset from, Charset to);

}  // namespace zabu
