// The pattern match as the program uses it: a bad pattern shows its notice
// and, like an overrun, counts as no match.
#pragma once
#include <string_view>

namespace zabu::frame {

bool pattern_match(std::string_view pattern, std::string_view text);

}  // namespace zabu::frame
