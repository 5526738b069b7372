// Who is on the other end of a link: the partner's field word and forward ID.
#include "link/identify.h"

#include <cctype>

#include "common/text.h"
#include "config/reader.h"
#include "frame/report.h"

namespace zabu::link {

std::string field_word(std::string_view call, const std::string& allowed) {
    std::string w;
    for (char c : call) {
        if (w.size() >= 6) break;
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 0x80) && allowed.find(c) == std::string::npos) break;
        w += c;
    }
    return w;
}

std::string forward_id_lookup(const config::Config& cfg, std::string_view call) {
    std::string id = field_word(call, cfg.allow_field_char);
    auto section = config::section_open(cfg.path, "[forward-identification]");
    if (!section) frame::fatal_error(63);
    while (auto line = section->next_line()) {
        auto fields = split_words(*line, " \t");
        if (fields.size() < 2) continue;
        if (fields[0] == call) return fields[1].substr(0, 7);
    }
    return id;
}

void identify_partner(Ports& p, std::string_view call) {
    p.session().forward_id = forward_id_lookup(p.cfg(), call);
    p.session().linked_station = field_word(call, p.cfg().allow_field_char);
}

}  // namespace zabu::link
