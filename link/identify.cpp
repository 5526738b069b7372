// Who is on the other end of a link: the callsign check and the partner's
// forward ID.
#include <cctype>

#include "common/text.h"
#include "config/reader.h"
#include "frame/report.h"
#include "link/tnc.h"

namespace zabu::link {

namespace {
bool upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int callsign_check(std::string_view call) {
    std::string c = ascii_upper(call);
    if (c.size() < 5) return 0;
    if (c[0] == 'J') {
        char s = c[1];
        if (s < 'A' || s > 'S' || s == 'B' || s == 'C') return 0;
        if (s == 'D' && c[2] != '1') return 0;
        return digit(c[2]) && upper_letter(c[3]) && upper_letter(c[4]);
    }
    if (c[0] == '7' || c[0] == '8') {
        if (c[1] < 'J' || c[1] > 'S') return 0;
        return digit(c[2]) && upper_letter(c[3]) && upper_letter(c[4]);
    }
    if (c[0] == 'H' && c[1] == 'L') return digit(c[2]) && upper_letter(c[3]);
    return 0;
}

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
