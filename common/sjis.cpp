#include "common/sjis.h"

namespace zabu {

std::size_t width_cut_len(std::string_view text, std::size_t width) {
    if (text.size() <= width) return text.size();
    // Walk whole characters so a trail byte that looks like a lead is not miscounted.
    std::size_t i = 0;
    while (i < width) {
        std::size_t n = sjis_char_len(text, i);
        if (i + n > width) break;
        i += n;
    }
    return i;
}

std::size_t sjis_whole_len(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sjis_lead(text[i]) ? 2 : 1;
        if (i + n > text.size()) break;
        i += n;
    }
    return i;
}

std::size_t sjis_char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += sjis_char_len(text, i)) ++count;
    return count;
}

}  // namespace zabu
