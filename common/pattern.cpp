#include "common/pattern.h"

#include <oniguruma.h>

#include <mutex>
#include <string>
#include <unordered_map>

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

// A compiled pattern, or the engine's reason why it does not compile.
struct Compiled {
    regex_t* reg = nullptr;
    std::string reason;
};

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Patterns keyed by their text. Remote stations send patterns too, so the
// cache is bounded: when it is full it starts again empty.
class Cache {
  public:
    static constexpr std::size_t kCapacity = 512;
    ~Cache() { clear(); }
    const Compiled& get(std::string_view pattern, Engine& e) {
        auto it = map_.find(pattern);
        if (it != map_.end()) return it->second;
        if (map_.size() >= kCapacity) clear();
        Compiled c;
        OnigErrorInfo einfo{};
        int r = onig_new(&c.reg, bytes(pattern), bytes(pattern) + pattern.size(),
                         ONIG_OPTION_FIND_NOT_EMPTY, ONIG_ENCODING_SJIS, e.syntax(), &einfo);
        if (r != ONIG_NORMAL) {
            c.reg = nullptr;
            UChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
            int n = onig_error_code_to_str(buf, r, &einfo);
            c.reason.assign(reinterpret_cast<const char*>(buf),
                            n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        return map_.emplace(std::string(pattern), std::move(c)).first->second;
    }
    void clear() {
        for (auto& [text, c] : map_)
            if (c.reg) onig_free(c.reg);
        map_.clear();
    }
    std::size_t size() const { return map_.size(); }

  private:
    std::unordered_map<std::string, Compiled, ViewHash, std::equal_to<>> map_;
};

// The engine outlives the cache: its regexes are freed before onig_end.
struct Matcher {
    Engine& engine = zabu::engine();
    Cache cache;
    std::mutex mutex;
};

Matcher& matcher() {
    static Matcher m;
    return m;
}

}  // namespace

PatternResult pattern_match_raw(std::string_view pattern, std::string_view text,
                                std::string* reason, unsigned long retry_limit) {
    if (pattern == "*" || pattern == ".*") return PatternResult::kMatch;
    Matcher& m = matcher();
    std::lock_guard lock(m.mutex);
    const Compiled& c = m.cache.get(pattern, m.engine);
    if (!c.reg) {
        if (reason) *reason = c.reason;
        return PatternResult::kBadPattern;
    }
    onig_set_retry_limit_in_match_of_match_param(m.engine.param(), retry_limit);
    const UChar* s = bytes(text);
    int r = onig_match_with_param(c.reg, s, s + text.size(), s, nullptr, ONIG_OPTION_NONE,
                                  m.engine.param());
    if (r > 0) return PatternResult::kMatch;
    if (r == ONIG_MISMATCH || r == 0) return PatternResult::kNoMatch;
    return PatternResult::kOverrun;
}

std::size_t pattern_cache_size() {
    Matcher& m = matcher();
    std::lock_guard lock(m.mutex);
    return m.cache.size();
}

}  // namespace zabu
