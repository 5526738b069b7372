// Selection rules of [select-message]: each list line is fetched first,
// fetched, held or ignored by the first rule that matches it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "homebbs/message_list.h"

namespace zabu::homebbs {

enum class Decision { kIgnore, kHold, kDownload, kPriority, kNone };

struct SelectionRule {
    Decision decision = Decision::kHold;
    char letter = 'B';  // as written, upper-cased
    bool lower = false;
    std::string to, from, bbs, subject;
};

constexpr std::size_t kCallPatternMax = 29;
constexpr std::size_t kSubjectPatternMax = 79;

// Reads [select-message]; fatal 61 when it is missing. A bad letter keeps the
// hold decision, a short line or an overlong pattern keeps empty patterns
// (they never match); each is reported with its line number.
std::vector<SelectionRule> selection_rules_load(const config::Config& cfg);

// The rules as the home-BBS module read them at start-up, for the other
// modules that apply them (the section is read, and its faults reported, once).
class SelectionRules {
  public:
    virtual ~SelectionRules() = default;
    virtual const std::vector<SelectionRule>& selection_rules() const = 0;
};

// The decision for a list line's fields: the first matching rule with a
// decision; a size above @DL-MAX-SIZE never matches; hold when none decides.
Decision classify(const std::vector<SelectionRule>& rules, const config::Config& cfg,
                  const ListFields& f);

// Where the selection shows each line (the selection window).
class LineView {
  public:
    virtual ~LineView() = default;
    virtual void show(int attr, std::string_view sjis_line) = 0;
};

struct SelectResult {
    std::size_t lines = 0;
    std::uint32_t highest = 0;  // 0 with personal-mail-only
    unsigned download = 0, priority = 0, hold = 0, ignored = 0;
};
// Takes ZABU.LST last line first and appends to the three list files
// (fatal 49, 50, 51 when one cannot be opened).
SelectResult select_messages(const config::Config& cfg, const std::vector<SelectionRule>& rules,
                             const ListPaths& paths, int bbs_type, ListFilter filter,
                             LineView* view);

// Whether a bulletin offered in reverse forwarding is taken.
bool receive_choice(const config::Config& cfg, const std::vector<SelectionRule>& rules,
                    std::string_view to, std::string_view bbs, std::string_view from,
                    std::string_view bid);

}  // namespace zabu::homebbs
