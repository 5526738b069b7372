// The text rules of writing mail that need no screen: reply and follow-up
// subjects, the address a reply goes to, the reference lines a follow-up
// carries, bulletin IDs and the subjects and times of a series.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/index_record.h"

namespace zabu::screens {

// The reply subject of `subject` (at most 78 bytes).
std::string reply_subject(std::string_view subject, bool numbered);

struct FollowSubject {
    std::string text;
    bool cut = false;  // too long: "...)" stands for the poster
};
// The follow-up subject: the reply subject with the poster appended.
FollowSubject followup_subject(std::string_view subject, std::string_view poster, bool numbered);

struct Address {
    std::string call, bbs, route;
    bool found = false;
};
// The address the message's own header lines name for a reply (follow =
// false: From:, Return-Path:, Reply-To:, Resent-From:, Resent-Reply-To:, later
// ranks higher) or a follow-up (To:, Followup-To:, Resent-To:,
// Resent-Followup-To:). Lines beginning "R:9" are skipped.
Address address_candidate(std::string_view body, bool follow, std::string_view allow_field_char);

// The continuation lines of the message's Reference(s): lines, as a
// follow-up repeats them (at most 4096 bytes).
std::string reference_lines(std::string_view body);

// The quotation of a message body with the mark in front of each line.
std::string quote_body(std::string_view body, std::string_view mark);

// True when a posted record must get a bulletin ID.
bool bid_needed(const store::IndexRecord& r);

struct SeriesPart {
    std::string file;
    std::string subject;
    std::string bid;  // empty: a new one from the message number
    std::uint32_t forward_after = 0;
};
// The messages of a series over the files (in order): subject "s (i/n)"
// (two digits from ten files on), or the file's name when subject is empty;
// BID stem + two digits when a stem is given; forward-after now + i * interval.
std::vector<SeriesPart> series_plan(const std::vector<std::string>& files, std::string_view subject,
                                    std::string_view bid_stem, std::uint32_t now,
                                    std::uint32_t interval_s);

// Includes a wildcard (* or ?) outside double-byte characters.
bool has_wildcard(std::string_view name);

}  // namespace zabu::screens
