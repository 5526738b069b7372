// The 50 selection rules the selection benchmarks classify by: the set-up
// utility's three, 46 of four kinds, and the catch-all at the end.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "homebbs/selection.h"

namespace zabu::homebbs {

inline std::vector<SelectionRule> selection_rules_50() {
    std::vector<SelectionRule> rules;
    auto rule = [&](Decision d, std::string to, std::string from, std::string bbs,
                    std::string subject) {
        rules.push_back(
            {d, 'O', false, std::move(to), std::move(from), std::move(bbs), std::move(subject)});
    };
    rule(Decision::kPriority, "QQ0AAA", "*", "*", "*");
    rule(Decision::kHold, "*", "QQ0AAA", "*", "*");
    rule(Decision::kDownload, "^ZABU.*", "*", "*", "*");
    for (int i = 0; i < 46; ++i) {
        switch (i % 4) {
            case 0:
                rule(Decision::kIgnore, "*", string_printf("(JA%d|JH%d)[A-Z]+", i, i), "*", "*");
                break;
            case 1:
                rule(Decision::kDownload, "ALL", "*", string_printf("QQ%dBBS", i), "*");
                break;
            case 2:
                rule(Decision::kPriority, "*", "*", "*", string_printf(".*(SALE|FOR%d)", i));
                break;
            default:
                rule(Decision::kHold, string_printf("QQ%d[A-Z][A-Z][A-Z]", i), "*", "JPN", ".*");
                break;
        }
    }
    rule(Decision::kHold, "*", "*", "*", "*");
    return rules;
}

}  // namespace zabu::homebbs
