#include "frame/pattern.h"

#include <string>

#include "common/colors.h"
#include "common/pattern.h"
#include "common/text.h"
#include "frame/report.h"

namespace zabu::frame {

bool pattern_match(std::string_view pattern, std::string_view text) {
    std::string reason;
    switch (pattern_match_raw(pattern, text, &reason)) {
        case PatternResult::kMatch:
            return true;
        case PatternResult::kBadPattern:
            notice(kRed, 200, sjc("正規表現パターンエラー(%s)[%s]"), std::string(pattern).c_str(),
                   reason.c_str());
            return false;
        default:
            return false;
    }
}

}  // namespace zabu::frame
