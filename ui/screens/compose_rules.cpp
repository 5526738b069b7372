/*
 * Works out the subjects, addresses, quotations and series plans of new mail purely from the
 * strings and records passed in. Nothing is kept between calls, so they can come in any order. The
 * follow-up subject is built on top of the reply subject, while the address, reference and
 * quotation rules all read the body through one line splitter. Prefixes and header names are
 * matched without regard to letter case.
 */
#include "ui/screens/compose_rules.h"

#include <array>
#include <cctype>

#include "common/callsign.h"
#include "common/sjis.h"
#include "common/text.h"
#include "store/index.h"
#include "store/text_field.h"

namespace zabu::screens {
namespace {

// The first entry that matches, ignoring case, is written back in the spelling given here, so a
// subject starting with "[SJ]" is answered with "[Sj]".
constexpr std::array<std::string_view, 15> kMarkers = {
    "(Sj)",    "(SJ)",    "(S/j)",   "(S/J)",   "[Sj]", "[SJ]", "[S/j]", "[S/J]",
    "(Kanji)", "(KANJI)", "[Kanji]", "[KANJI]", "Sj:",  "SJ:",  "[MSK]"};

bool starts_nocase(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && ascii_iequal(text.substr(0, head.size()), head);
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The views point into body and are valid only as long as its buffer. Empty lines in the middle
// are kept, but a final newline adds no extra line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view body) {
    std::vector<std::string_view> out;
    while (!body.empty()) {
        std::size_t nl = body.find('\n');
        std::string_view line = body.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        body.remove_prefix(nl + 1);
    }
    return out;
}

// Up to six letters, digits or allowed characters.
std::string field_word(std::string_view s, std::string_view allow) {
    std::string out;
    for (char c : s) {
        bool ok =
            std::isalnum(static_cast<unsigned char>(c)) || allow.find(c) != std::string_view::npos;
        // The word ends at the first character that is not allowed, and nothing behind it is
        // picked up: "B_B#S" with "_" allowed gives "B_B".
        if (!ok || out.size() == 6) break;
        out += c;
    }
    return out;
}

}  // namespace

std::string reply_subject(std::string_view subject, bool numbered) {
    std::string_view marker, rest = subject;
    for (std::string_view m : kMarkers) {
        if (starts_nocase(subject, m)) {
            marker = m;
            rest = skip_blanks(subject.substr(m.size()));
            break;
        }
    }
    // 0 means no reply prefix was found. A plain "Re:" counts as the first reply, so the next is
    // 2, and "Re3:" leads to 4.
    int counter = 0;
    std::string_view body = rest;
    // The length test guards rest[2] and leaves a bare "RE" as text. "REPORT" gets past it, but
    // its third character is neither a colon, a semicolon nor a digit, so it stays whole too.
    if (starts_nocase(rest, "RE") && rest.size() > 2) {
        char c = rest[2];
        if (c == ':' || c == ';') {
            counter = 2;
            body = rest.substr(3);
        } else if (is_digit(c)) {
            std::size_t i = 2;
            long n = 0;
            while (i < rest.size() && is_digit(rest[i])) {
                // Further digits are skipped once n reaches 100000, so n ends at 999999 at most
                // and the cast to int below cannot overflow.
                if (n < 100000) n = n * 10 + (rest[i] - '0');
                ++i;
            }
            if (i < rest.size() && rest[i] == ':') ++i;
            counter = static_cast<int>(n) + 1;
            body = rest.substr(i);
        }
    }
    body = skip_blanks(body);
    std::string re = counter && numbered ? string_printf("Re%d: ", counter) : std::string("Re: ");
    std::string out = marker.empty() ? re : std::string(marker) + " " + re;
    out.append(body);
    return width_cut(out, 78);
}

FollowSubject followup_subject(std::string_view subject, std::string_view poster, bool numbered) {
    // A closing bracket is taken as the end of a list of posters, and the new one goes inside it:
    // "x (A)" by B becomes "Re: x (A,B)".
    bool closed = !subject.empty() && subject.back() == ')';
    if (closed) subject.remove_suffix(1);
    FollowSubject f;
    f.text = reply_subject(subject, numbered);
    // The length is measured before the poster is added. 69 bytes still get the poster; from 70 on
    // the text is cut to 70 and closed with "...)", 74 bytes at most.
    if (f.text.size() > 69) {
        f.text = width_cut(f.text, 70) + "...)";
        f.cut = true;
    } else {
        f.text += (closed ? "," : "(") + std::string(poster) + ")";
    }
    return f;
}

Address address_candidate(std::string_view body, bool follow, std::string_view allow) {
    static constexpr std::array<std::string_view, 5> kReply = {
        "From:", "Return-Path:", "Reply-To:", "Resent-From:", "Resent-Reply-To:"};
    static constexpr std::array<std::string_view, 4> kFollow = {
        "To:", "Followup-To:", "Resent-To:", "Resent-Followup-To:"};
    std::vector<std::string_view> heads(follow ? kFollow.begin() : kReply.begin(),
                                        follow ? kFollow.end() : kReply.end());
    int best = -1;
    std::string_view best_line;
    for (std::string_view line : lines_of(body)) {
        if (line.size() >= 3 && line[0] == 'R' && line[1] == ':' && line[2] == '9') continue;
        // Only ranks above the best so far are tried, so a later line of the same rank does not
        // replace the first one.
        for (int rank = static_cast<int>(heads.size()) - 1; rank > best; --rank) {
            if (starts_nocase(line, heads[static_cast<std::size_t>(rank)])) {
                best = rank;
                best_line = line;
                break;
            }
        }
    }
    Address a;
    if (best < 0) return a;
    std::string_view text;
    std::size_t lt = best_line.find('<');
    // Text in angle brackets is used only when a '>' follows the '<'. Otherwise the address starts
    // after the colon and runs to the first blank, tab or bracket.
    std::size_t gt = lt == std::string_view::npos ? lt : best_line.find('>', lt + 1);
    if (gt != std::string_view::npos) {
        text = best_line.substr(lt + 1, gt - lt - 1);
    } else {
        text = skip_blanks(best_line.substr(best_line.find(':') + 1));
        std::size_t end = text.find_first_of("<> (\t");
        text = text.substr(0, end);
    }
    text = skip_blanks(text);
    std::size_t at = text.find('@');
    a.call = ascii_upper(field_word(text.substr(0, at), allow));
    if (at != std::string_view::npos) {
        std::string_view host = text.substr(at + 1);
        a.bbs = ascii_upper(field_word(host, allow));
        std::size_t dot = host.find('.');
        // The route is all of the host behind its first dot and, unlike call and bbs, is not
        // limited to six characters: "QQ4BBS.#OSK.JPN" gives "#OSK.JPN".
        if (dot != std::string_view::npos) a.route = ascii_upper(host.substr(dot + 1));
    }
    a.found = !a.call.empty();
    return a;
}

std::string reference_lines(std::string_view body) {
    std::string out;
    bool in_block = false;
    for (std::string_view line : lines_of(body)) {
        std::string text;
        if (starts_nocase(line, "Reference:") || starts_nocase(line, "References:")) {
            in_block = true;
            // Eleven blanks stand in for the header name, and the blank that normally follows the
            // colon is kept, so the reference itself starts in column 13.
            text = std::string(11, ' ') + std::string(line.substr(line.find(':') + 1)) + "\n";
        } else if (in_block && !skip_blanks(line).empty() && skip_blanks(line).front() == '<') {
            text = std::string(line) + "\n";
        } else {
            // Any other line ends the block, so an indented "<" line further down is not taken
            // until a new Reference line opens another.
            in_block = false;
            continue;
        }
        // Collecting stops at the first line that would pass the limit, so the result consists of
        // whole lines.
        if (out.size() + text.size() > 4096) break;
        out += text;
    }
    return out;
}

std::string quote_body(std::string_view body, std::string_view mark) {
    std::string out;
    for (std::string_view line : lines_of(body)) {
        // A line that already has "> " within its first 15 bytes, such as "XYZ> old", counts as
        // quoted and gets no second mark.
        bool keep = starts_nocase(line, "In Article ") ||
                    line.substr(0, 15).find("> ") != std::string_view::npos;
        if (!keep) out += mark;
        out.append(line);
        out += "\n";
    }
    return out;
}

bool bid_needed(const store::IndexRecord& r) {
    if (!store::field_get(r.bid).empty()) return false;
    if (r.type == 'B' || callsign_test(store::field_get(r.to)) == 2) return true;
    int pending = 0;
    bool all_plus = true;
    for (const store::ForwardSlot& s : r.slots) {
        if (s.station[0] == 0 || !(s.state & store::kSlotToForward)) continue;
        ++pending;
        if (!(s.state & store::kSlotPlus)) all_plus = false;
    }
    // One waiting partner needs no ID, nor do several that all carry the plus flag; two with the
    // flag on only one do.
    return pending > 1 && !all_plus;
}

std::vector<SeriesPart> series_plan(const std::vector<std::string>& files, std::string_view subject,
                                    std::string_view bid_stem, std::uint32_t now,
                                    std::uint32_t interval_s) {
    std::vector<SeriesPart> out;
    int n = static_cast<int>(files.size());
    for (int i = 0; i < n; ++i) {
        SeriesPart p;
        p.file = files[static_cast<std::size_t>(i)];
        if (subject.empty()) {
            std::size_t slash = p.file.find_last_of('/');
            p.subject = slash == std::string::npos ? p.file : p.file.substr(slash + 1);
        } else {
            // The copy supplies the terminating null that %s needs and a string_view does not
            // promise.
            std::string s(subject);
            p.subject = n < 10 ? string_printf("%s (%d/%d)", s.c_str(), i + 1, n)
                               : string_printf("%s (%02d/%02d)", s.c_str(), i + 1, n);
        }
        if (!bid_stem.empty())
            p.bid = string_printf("%s%02d", std::string(bid_stem).c_str(), i + 1);
        // The first part may go at once; with now 1000 and an interval of 10800 the third waits
        // until 22600.
        p.forward_after = now + static_cast<std::uint32_t>(i) * interval_s;
        out.push_back(std::move(p));
    }
    return out;
}

bool has_wildcard(std::string_view name) {
    // Stepping by whole characters keeps the second byte of a pair from being read as a wildcard.
    for (std::size_t i = 0; i < name.size(); i += sjis_char_len(name, i))
        if (sjis_char_len(name, i) == 1 && (name[i] == '*' || name[i] == '?')) return true;
    return false;
}

}  // namespace zabu::screens
