// Telling a BBS prompt from other lines. The pattern is learned from the last
// prompt seen, digits made wild, so a prompt with the time in it is still
// recognised a minute later.
#pragma once
#include <string>
#include <string_view>

#include "config/config.h"

namespace zabu::homebbs {

class PromptPattern {
  public:
    static constexpr std::size_t kMaxLength = 100;
    const std::string& pattern() const { return pattern_; }
    // A line that ended a prompt wait.
    void learn(std::string_view prompt_line);
    // Not empty, and "ZABU >", the learned pattern or one of extra.
    bool is_prompt(std::string_view line, const config::Lines& extra) const;

  private:
    std::string pattern_ = "TASK -?>";
};

// A line that ends a prompt wait: its last character is '>'.
inline bool prompt_line_ends(std::string_view line) { return !line.empty() && line.back() == '>'; }

}  // namespace zabu::homebbs
