#include "homebbs/headers.h"

#include <vector>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "frame/report.h"
#include "link/tnc.h"
#include "store/text_field.h"

namespace zabu::homebbs {
namespace {

using store::field_set;

// strtok over a view: the next run of characters not in delims.
class Tokens {
  public:
    explicit Tokens(std::string_view s) : s_(s) {}
    std::string_view next(std::string_view delims) {
        while (at_ < s_.size() && delims.find(s_[at_]) != std::string_view::npos) ++at_;
        std::size_t start = at_;
        while (at_ < s_.size() && delims.find(s_[at_]) == std::string_view::npos) ++at_;
        std::string_view t = s_.substr(start, at_ - start);
        if (at_ < s_.size()) ++at_;  // the delimiter that ended the token
        return t;
    }
    std::string_view rest() const { return at_ < s_.size() ? s_.substr(at_) : std::string_view(); }

  private:
    std::string_view s_;
    std::size_t at_ = 0;
};

std::string upper_word(std::string_view text, const config::Config& cfg) {
    return ascii_upper(link::field_word(text, cfg.allow_field_char));
}

constexpr std::uint32_t kJapanOffset = 32400;

void time_failed(store::IndexRecord& r, std::string_view line, std::uint32_t now, unsigned mask) {
    r.post_date = now;
    frame::log_event("ERR", mask, "timeformat error [%.*s]", static_cast<int>(line.size()),
                     line.data());
    frame::notice(kRed, 100, "Illegal route header time format");
}

// Years as the BBSs write them: two digits from 1990 on; a four-digit year
// is taken as written.
int full_year(long y) {
    if (y >= 1900) return static_cast<int>(y);
    return static_cast<int>(y >= 90 ? 1900 + y : 2000 + y);
}

// The local time as seconds since 1970, or -1.
std::int64_t local_time(int year, int month0, int day, int hour, int minute) {
    std::int64_t t = local_time_seconds(year, month0 + 1, day, hour, minute);
    if (t < 0 || t > 0xFFFFFFFFll - kJapanOffset) return -1;
    return t;
}

bool two_digits(std::string_view s, std::size_t at, int& out) {
    if (at + 2 > s.size()) return false;
    char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    out = (a - '0') * 10 + (b - '0');
    return true;
}

// Where a header's value starts when its name is padded with blanks up to
// the colon ("Subject     : text"): past the colon and one blank. npos when
// the first blank is not followed by such a run.
std::size_t padded_value_start(std::string_view line) {
    auto blank = line.find(' ');
    if (blank == std::string_view::npos) return blank;
    std::size_t i = blank;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != ':') return std::string_view::npos;
    ++i;
    return i < line.size() && line[i] == ' ' ? i + 1 : i;
}

}  // namespace

std::string header_value(std::string_view line) {
    auto lt = line.find('<');
    if (lt != std::string_view::npos) {
        auto gt = line.find('>', lt + 1);
        if (gt != std::string_view::npos) return std::string(line.substr(lt + 1, gt - lt - 1));
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    std::size_t i = colon + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < line.size()) {
        auto c = static_cast<unsigned char>(line[end]);
        if (c == '<' || c == '>' || c == '(' || c < 0x20 || c == 0x7F) break;
        end += sjis_char_len(line, end);
    }
    return std::string(line.substr(i, end - i));
}

void parse_message_id(store::IndexRecord& r, std::string_view line) {
    // The name ends at its colon, which may follow a blank run; without a
    // colon before the value the name is the first word.
    auto colon = line.find(':');
    bool named = colon != std::string_view::npos && colon < line.find('<');
    Tokens t(named ? line.substr(colon + 1) : line);
    if (!named) t.next(": <\t");
    std::string_view number = t.next("<@> ");
    std::string_view bbs = t.next("<@> ");
    r.origin_number = static_cast<std::uint16_t>(parse_decimal(number));
    if (!bbs.empty()) field_set(r.from_bbs, ascii_upper(bbs.substr(0, 7)));
}

void parse_from(store::IndexRecord& r, std::string_view line, const config::Config& cfg) {
    std::string value = header_value(line);
    Tokens t(value);
    std::string_view call = t.next("@ ");
    if (!call.empty()) field_set(r.from, upper_word(call, cfg));
    std::string_view bbs = t.next(". @");
    if (!bbs.empty()) field_set(r.from_bbs, upper_word(bbs, cfg));
}

void parse_to(store::IndexRecord& r, std::string_view line, const config::Config& cfg) {
    std::string value = header_value(line);
    Tokens t(value);
    std::string_view call = t.next("@ ");
    if (!call.empty()) field_set(r.to, upper_word(call, cfg));
    std::string_view bbs = t.next(" .@");
    if (!bbs.empty()) field_set(r.to_bbs, upper_word(bbs, cfg));
    std::string_view route = t.next(" ");
    if (!route.empty()) field_set(r.route, ascii_upper(route));
}

void parse_subject(store::IndexRecord& r, std::string_view line) {
    auto blank = line.find(' ');
    auto padded = padded_value_start(line);
    if (padded != std::string_view::npos) blank = padded - 1;
    std::string_view s =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    field_set(r.subject, width_cut(s, store::kSubjectWidth - 2));
}

void parse_bulletin_id(store::IndexRecord& r, std::string_view line) {
    field_set(r.bid, header_value(line));
}

void parse_date(store::IndexRecord& r, std::string_view line, std::uint32_t now) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    auto p = split_words(line, ": \t\n-");
    if (p.size() < 6) {
        time_failed(r, line, now, 8);
        return;
    }
    int month = 12;  // one past December when the name is unknown
    for (int m = 0; m < 12; ++m)
        if (p[2] == kMonths[m]) month = m;
    if (month == 12) {
        std::string text(line);
        frame::notice(kRed, 100, sjc("日付(%s)の月に怪しい点があります"), text.c_str());
        frame::log_event("ERR", 8, sjc("BBSのDate:フィールドが不正(%s)"), text.c_str());
    }
    std::int64_t t =
        local_time(full_year(parse_decimal(p[3])), month, static_cast<int>(parse_decimal(p[1])),
                   static_cast<int>(parse_decimal(p[4])), static_cast<int>(parse_decimal(p[5])));
    if (t < 0) {
        time_failed(r, line, now, 8);
        return;
    }
    auto zone = [&](std::size_t i) {
        return i < p.size() && (p[i].rfind("UTC", 0) == 0 || p[i].rfind("GMT", 0) == 0);
    };
    if (zone(6) || zone(7)) t += kJapanOffset;
    r.post_date = static_cast<std::uint32_t>(t);
}

void parse_route(store::IndexRecord& r, std::string_view line, const config::Config& cfg,
                 std::uint32_t now) {
    if (line.substr(0, 2) != "R:") return;
    int yy, mo, dd, hh, mi;
    std::int64_t t = -1;
    if (two_digits(line, 2, yy) && two_digits(line, 4, mo) && two_digits(line, 6, dd) &&
        two_digits(line, 9, hh) && two_digits(line, 11, mi))
        t = local_time(full_year(yy), mo - 1, dd, hh, mi);
    if (t < 0) {
        time_failed(r, line, now, 24);
    } else {
        if (line.size() > 13 && (line[13] == 'Z' || line[13] == 'z')) t += kJapanOffset;
        r.post_date = static_cast<std::uint32_t>(t);
    }
    auto pieces = split_words(line, " \t");
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string& p = pieces[i];
        if (p[0] >= '1' && p[0] <= '9') {
            r.origin_number = static_cast<std::uint16_t>(parse_decimal(p));
            auto at = p.find('@');
            if (at != std::string::npos) field_set(r.from_bbs, upper_word(p.substr(at + 1), cfg));
        } else if (p[0] == '#' && p.size() > 2) {
            r.origin_number = static_cast<std::uint16_t>(parse_decimal(p.substr(2)));
        } else if (p[0] == '@' && p.size() > 2) {
            field_set(r.from_bbs, upper_word(p.substr(2), cfg));
        }
    }
}

}  // namespace zabu::homebbs
