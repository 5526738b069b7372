#include "common/wildcard.h"

#include "common/sjis.h"

namespace zabu {
namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int wildcard_match(std::string_view text, std::string_view pattern, bool fold_case) {
    std::size_t t = 0, p = 0;
    while (p < pattern.size()) {
        char pc = pattern[p];
        if (pc == '*') return 0;
        if (t >= text.size()) return 1;
        if (pc == '?') {
            t += sjis_char_len(text, t);
            ++p;
            continue;
        }
        std::size_t pn = sjis_char_len(pattern, p);
        std::size_t tn = sjis_char_len(text, t);
        if (pn != tn) return 1;
        if (pn == 1) {
            if (fold_case ? fold(pc) != fold(text[t]) : pc != text[t]) return 1;
        } else if (pattern.substr(p, 2) != text.substr(t, 2)) {
            return 1;
        }
        p += pn;
        t += tn;
    }
    return t == text.size() ? 0 : 1;
}

}  // namespace zabu
