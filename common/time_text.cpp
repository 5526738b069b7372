#include "common/time_text.h"

#include <ctime>

#include "common/text.h"

namespace zabu {

namespace {

constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

void append_2(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

std::tm local_tm(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (::localtime_r(&tt, &tm) == nullptr) tm = std::tm{};
    return tm;
}

std::int64_t local_time_seconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // let the zone tell whether summer time was on
    std::time_t t = std::mktime(&tm);
    return t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
}

std::int64_t local_seconds(std::int64_t t) { return t + local_tm(t).tm_gmtoff; }

std::string time_text(std::string_view fmt, std::int64_t t) {
    std::tm tm = local_tm(t);
    // localtime_r can hand back out-of-range fields only on failure; keep indexes safe.
    int wday = (tm.tm_wday >= 0 && tm.tm_wday < 7) ? tm.tm_wday : 0;
    int mon = (tm.tm_mon >= 0 && tm.tm_mon < 12) ? tm.tm_mon : 0;

    std::string out;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%' || i + 1 == fmt.size()) {
            out.push_back(fmt[i]);
            continue;
        }
        char c = fmt[++i];
        switch (c) {
            case 'a':
                out.append(kDayNames[wday], 3);
                break;
            case 'A':
                out += kDayNames[wday];
                break;
            case 'b':
                out.append(kMonthNames[mon], 3);
                break;
            case 'B':
                out += kMonthNames[mon];
                break;
            case 'd':
                append_2(out, tm.tm_mday);
                break;
            case 'm':
                append_2(out, mon + 1);
                break;
            case 'H':
                append_2(out, tm.tm_hour);
                break;
            case 'M':
                append_2(out, tm.tm_min);
                break;
            case 'S':
                append_2(out, tm.tm_sec);
                break;
            case 'y':
                append_2(out, ((tm.tm_year % 100) + 100) % 100);
                break;
            case 'Y':
                out += string_printf("%d", tm.tm_year + 1900);
                break;
            case '%':
                out.push_back('%');
                break;
            default:
                out.push_back('%');
                out.push_back(c);
                break;
        }
    }
    return out;
}

std::string rfc_date(std::int64_t t, std::string_view timezone) {
    std::string out = time_text("%a, %d %b %y %H:%M:%S ", t);
    out += timezone;
    return out;
}

}  // namespace zabu
