// Wildcard match: '*' matches the rest of the text, '?' one character (not the
// end), ASCII letters fold to upper case unless fold_case is false. 0 for a
// match, non-zero otherwise.
#pragma once
#include <string_view>

namespace zabu {

int wildcard_match(std::string_view text, std::string_view pattern, bool fold_case = true);

}  // namespace zabu
