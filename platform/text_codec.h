// Shift-JIS (CP932) <-> UTF-8: the terminal, the console and the mail
// character sets (common/charset.h) convert through here.
#pragma once
#include <string>
#include <string_view>

namespace zabu::platform {

// Undecodable characters become U+FFFD, one per character, so cell counts stay.
std::string sjis_to_utf8(std::string_view sjis);
// The same, added to the end of out.
void sjis_to_utf8_append(std::string_view sjis, std::string& out);
// Characters CP932 cannot hold become '?'.
std::string utf8_to_sjis(std::string_view utf8);
// One character (its whole UTF-8 sequence) as CP932, added to out; false,
// out untouched, when CP932 has no such character.
bool utf8_char_to_sjis(std::string_view utf8_char, std::string& out);

}  // namespace zabu::platform
