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

namespace {

// Each [forward-identification] line of two or more fields, split.
template <typename Fn>
void forward_lines_each(const std::string& cfg_path, Fn&& fn) {
    auto section = config::section_open(cfg_path, "[forward-identification]");
    if (!section) return;
    while (auto line = section->next_line()) {
        auto fields = split_words(*line, " \t");
        if (fields.size() >= 2 && fields[0][0] != ';' && !fn(fields)) return;
    }
}

}  // namespace

Charset partner_charset(const config::Config& cfg, std::string_view forward_id, Charset port_set) {
    Charset set = port_set;
    forward_lines_each(cfg.path, [&](const std::vector<std::string>& f) {
        if (f.size() < 3 || f[1].substr(0, 7) != forward_id) return true;
        const auto named = charset_parse(f[2]);
        if (!named) return true;
        set = *named;
        return false;
    });
    return set;
}

Charset partner_charset(const Ports& p) {
    return partner_charset(p.cfg(), p.session().forward_id, p.record(p.current_port()).charset);
}

void forward_charsets_check(const std::string& cfg_path) {
    forward_lines_each(cfg_path, [](const std::vector<std::string>& f) {
        if (f.size() >= 3 && !charset_parse(f[2]))
            frame::startup_print(
                0, sjc("\t[forward-identification]sectionに不正な指定があります(%s %s)\n"),
                f[0].c_str(), f[2].c_str());
        return true;
    });
}

void identify_partner(Ports& p, std::string_view call) {
    p.session().forward_id = forward_id_lookup(p.cfg(), call);
    p.session().linked_station = field_word(call, p.cfg().allow_field_char);
}

}  // namespace zabu::link
