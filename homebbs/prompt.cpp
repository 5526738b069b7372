/*
 * Each learn() replaces the whole pattern, so is_prompt() follows a changed prompt from then on.
 */
#include "homebbs/prompt.h"

#include "common/wildcard.h"

namespace zabu::homebbs {

void PromptPattern::learn(std::string_view line) {
    std::string p(line.substr(0, kMaxLength));
    for (char& c : p)
        if (c >= '0' && c <= '9') c = '?';
    pattern_ = std::move(p);
}

bool PromptPattern::is_prompt(std::string_view line, const config::Lines& extra) const {
    if (line.empty()) return false;
    if (line == "ZABU >") return true;
    if (wildcard_match(line, pattern_, false) == 0) return true;
    for (const auto& p : extra)
        if (wildcard_match(line, p, false) == 0) return true;
    return false;
}

}  // namespace zabu::homebbs
