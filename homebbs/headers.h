// Parsers of the header lines a BBS sends before a message body, of the
// RFC-style Date field and of R: route lines. Each fills fields of an index
// record from one received line (no line end).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "store/index_record.h"

namespace zabu::homebbs {

// The text between '<' and a later '>', else after the first ':' (blanks
// skipped) up to '<', '>', '(' or a control character.
std::string header_value(std::string_view line);

// "Message-ID: <4711@QQ2BBS>": origin number and from-BBS.
void parse_message_id(store::IndexRecord& r, std::string_view line);
// "From: QQ1ABC@QQ2BBS.JPN": From and from-BBS.
void parse_from(store::IndexRecord& r, std::string_view line, const config::Config& cfg);
// "To: QQ0AAA@QQ2BBS.#12.JPN": To, To BBS and route.
void parse_to(store::IndexRecord& r, std::string_view line, const config::Config& cfg);
// Everything after the first blank.
void parse_subject(store::IndexRecord& r, std::string_view line);
// The header value becomes the bulletin ID (recorded in ZABU.BID when the
// record is stored).
void parse_bulletin_id(store::IndexRecord& r, std::string_view line);
// "Date: 06 Jan 97 12:34 UTC" into the post date; the current time when the
// date cannot be read.
void parse_date(store::IndexRecord& r, std::string_view line, std::uint32_t now);
// "R:970106/1234Z @:QQ2BBS.#12 #:4711": post date, from-BBS and origin
// number; lines not starting "R:" are left alone.
void parse_route(store::IndexRecord& r, std::string_view line, const config::Config& cfg,
                 std::uint32_t now);

}  // namespace zabu::homebbs
