#include "server/fields.h"

#include "common/sjis.h"

namespace zabu::server {
namespace {

bool is_sep(char c, std::string_view seps) { return seps.find(c) != std::string_view::npos; }

}  // namespace

std::vector<std::string> fields_split(std::string_view text, std::size_t count,
                                      std::string_view seps, std::string* rest) {
    std::vector<std::string> out;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && is_sep(text[i], seps)) ++i;
    };
    while (out.size() < count) {
        skip();
        if (i >= text.size()) break;
        std::string field;
        bool quoted = text[i] == '"';
        if (quoted) ++i;
        bool lone_lead = false;
        while (i < text.size()) {
            char c = text[i];
            if (quoted ? c == '"' : is_sep(c, seps)) break;
            if (sjis_lead(c)) {
                if (i + 1 >= text.size()) {
                    lone_lead = true;
                    ++i;
                    break;
                }
                field += text.substr(i, 2);
                i += 2;
                continue;
            }
            field += c;
            ++i;
        }
        if (quoted && i < text.size()) ++i;  // the closing quote
        if (lone_lead && field.empty()) break;
        out.push_back(std::move(field));
    }
    if (rest) {
        skip();
        *rest = std::string(text.substr(i < text.size() ? i : text.size()));
    }
    return out;
}

}  // namespace zabu::server
