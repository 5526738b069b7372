// Shift-JIS (CP932) <-> UTF-8, used only at the terminal and the console.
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

}  // namespace zabu::platform
