// What looks like a callsign: the loose test of an address (a BBS or a
// station rather than a group name) and the strict check of a connected
// station's call.
#pragma once
#include <cstddef>
#include <string_view>

namespace zabu {

// The most characters of a callsign (and of a BBS name cut to one).
constexpr std::size_t kCallMax = 6;

// 1 when text looks like a callsign, 2 otherwise.
int callsign_test(std::string_view text);

// The plausibility test for a connected callsign (Japanese and Korean
// prefixes): 1 or 0.
int callsign_check(std::string_view call);

}  // namespace zabu
