#include "standby/schedule.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace zabu::standby {
namespace {

// True when some t in (after, upto] has (t - offset) a multiple of interval.
bool crossed(std::int64_t after, std::int64_t upto, std::int64_t interval, std::int64_t offset) {
    if (interval <= 0 || upto <= after) return false;
    auto floor_div = [](std::int64_t a, std::int64_t b) {
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    };
    // The last moment at or before upto.
    std::int64_t last = floor_div(upto - offset, interval) * interval + offset;
    return last > after;
}

bool contains_nocase(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        bool ok = true;
        for (std::size_t j = 0; j < needle.size() && ok; ++j)
            ok = std::toupper(static_cast<unsigned char>(hay[i + j])) ==
                 std::toupper(static_cast<unsigned char>(needle[j]));
        if (ok) return true;
    }
    return false;
}

}  // namespace

bool PollSchedule::due(std::int64_t now, std::int64_t last_poll) {
    std::int64_t seen = seen_ < 0 ? now - 1 : seen_;
    seen_ = std::max(seen_, now);
    if (now == last_poll) return false;
    switch (rule_.kind) {
        case 1:
            return crossed(std::max(seen, last_poll), now, rule_.interval, rule_.offset);
        case 2:
            return now - last_poll >= static_cast<std::int64_t>(rule_.interval);
        default:
            return false;
    }
}

bool CronSecond::due(std::int64_t now) {
    std::int64_t seen = seen_ < 0 ? now - 1 : seen_;
    seen_ = std::max(seen_, now);
    if (!crossed(seen, now, 60, 45) || now - last_run_ < 10) return false;
    last_run_ = now;
    return true;
}

std::int64_t local_seconds(std::int64_t unix_time) {
    std::time_t t = static_cast<std::time_t>(unix_time);
    std::tm tm{};
    localtime_r(&t, &tm);
    return unix_time + tm.tm_gmtoff;
}

bool mail_beacon_for(std::string_view line, std::string_view mycall, bool enabled) {
    if (!enabled || mycall.empty() || !contains_nocase(line, "MAIL FOR")) return false;
    // Each test starts the search at the first of its three characters.
    for (std::string_view letters :
         {std::string_view("for"), std::string_view("FOR"), std::string_view("For")}) {
        std::size_t at = line.find_first_of(letters);
        if (at != std::string_view::npos && contains_nocase(line.substr(at), mycall)) return true;
    }
    return false;
}

}  // namespace zabu::standby
