#include "common/pattern.h"

#include <oniguruma.h>

namespace zabu {
namespace {

// GNU regex syntax tuned towards awk's: \` and \' anchors, dot matches a
// newline, an unmatched ')' is literal, \d is a plain 'd', and \A \Z \z \G
// (no awk operators) are plain letters.
class Engine {
  public:
    Engine() {
        OnigEncoding enc = ONIG_ENCODING_SJIS;
        onig_initialize(&enc, 1);
        onig_copy_syntax(&syntax_, ONIG_SYNTAX_GNU_REGEX);
        onig_set_syntax_op(&syntax_, onig_get_syntax_op(&syntax_) &
                                         ~(ONIG_SYN_OP_ESC_D_DIGIT | ONIG_SYN_OP_ESC_AZ_BUF_ANCHOR |
                                           ONIG_SYN_OP_ESC_CAPITAL_G_BEGIN_ANCHOR));
        onig_set_syntax_op2(&syntax_,
                            onig_get_syntax_op2(&syntax_) | ONIG_SYN_OP2_ESC_GNU_BUF_ANCHOR);
        onig_set_syntax_behavior(
            &syntax_, onig_get_syntax_behavior(&syntax_) | ONIG_SYN_ALLOW_UNMATCHED_CLOSE_SUBEXP);
        onig_set_syntax_options(&syntax_,
                                onig_get_syntax_options(&syntax_) | ONIG_OPTION_MULTILINE);
        param_ = onig_new_match_param();
        onig_initialize_match_param(param_);
    }
    ~Engine() {
        onig_free_match_param(param_);
        onig_end();
    }
    OnigSyntaxType* syntax() { return &syntax_; }
    OnigMatchParam* param() { return param_; }

  private:
    OnigSyntaxType syntax_{};
    OnigMatchParam* param_ = nullptr;
};

Engine& engine() {
    static Engine e;
    return e;
}

const UChar* bytes(std::string_view s) { return reinterpret_cast<const UChar*>(s.data()); }

}  // namespace

PatternResult pattern_match_raw(std::string_view pattern, std::string_view text,
                                std::string* reason, unsigned long retry_limit) {
    if (pattern == "*" || pattern == ".*") return PatternResult::kMatch;
    Engine& e = engine();
    regex_t* reg = nullptr;
    OnigErrorInfo einfo{};
    int r = onig_new(&reg, bytes(pattern), bytes(pattern) + pattern.size(),
                     ONIG_OPTION_FIND_NOT_EMPTY, ONIG_ENCODING_SJIS, e.syntax(), &einfo);
    if (r != ONIG_NORMAL) {
        if (reason) {
            UChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
            int n = onig_error_code_to_str(buf, r, &einfo);
            reason->assign(reinterpret_cast<const char*>(buf),
                           n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        return PatternResult::kBadPattern;
    }
    onig_set_retry_limit_in_match_of_match_param(e.param(), retry_limit);
    const UChar* s = bytes(text);
    r = onig_match_with_param(reg, s, s + text.size(), s, nullptr, ONIG_OPTION_NONE, e.param());
    onig_free(reg);
    if (r > 0) return PatternResult::kMatch;
    if (r == ONIG_MISMATCH || r == 0) return PatternResult::kNoMatch;
    return PatternResult::kOverrun;
}

}  // namespace zabu
