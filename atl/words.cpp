#include "atl/words.h"

namespace zabu::atl {

std::string_view Word::content() const {
    std::string_view t = text;
    if (!quoted()) return t;
    t.remove_prefix(1);
    if (!t.empty() && t.back() == '"') t.remove_suffix(1);
    return t;
}

Words words_split(std::string_view line) {
    Words words;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        if (i >= line.size() || line[i] == ';') break;
        std::size_t start = i;
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            while (i < line.size() && !blank(line[i])) ++i;
        }
        words.push_back({std::string(line.substr(start, i - start))});
    }
    return words;
}

}  // namespace zabu::atl
