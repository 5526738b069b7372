// Who is on the other end of a link: the partner's field word and forward ID.
#pragma once
#include <string>
#include <string_view>

#include "config/config.h"
#include "link/port.h"

namespace zabu::link {

// The field word of a station address: up to 6 letters, digits or
// @ALLOW-FIELD-CHAR characters.
std::string field_word(std::string_view call, const std::string& allowed);
// The forward ID for a callsign from [forward-identification] (the field word
// when no line names it); a missing section is fatal 63.
std::string forward_id_lookup(const config::Config& cfg, std::string_view call);
// The set the partner's text is in: the third field of the first
// [forward-identification] line for forward_id that has one naming a set
// ("QQ2BBS HOME UTF-8"), else the port's @CHARSET.
Charset partner_charset(const config::Config& cfg, std::string_view forward_id, Charset port_set);
// The same for the link on the current port.
Charset partner_charset(const Ports& p);
// Prints on the start-up report each [forward-identification] line whose
// third field names no set (the line's callsign is named).
void forward_charsets_check(const std::string& cfg_path);
// Sets the forward ID and the linked station for a connected callsign.
void identify_partner(Ports& p, std::string_view call);

}  // namespace zabu::link
