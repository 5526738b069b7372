#include "standby/schedule.h"

#include <algorithm>
#include <cctype>

namespace zabu::standby {
namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// True when some t in (after, upto] has (t - offset) a multiple of interval.
bool crossed(std::int64_t after, std::int64_t upto, std::int64_t interval, std::int64_t offset) {
    if (interval <= 0) return false;  // "EVERY 0"
    // The last moment at or before upto; none is after `after` when upto is not.
    std::int64_t last = floor_div(upto - offset, interval) * interval + offset;
    return last > after;
}

bool contains_nocase(std::string_view hay, std::string_view needle) {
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
    // A new last poll starts the seconds seen afresh from it.
    if (polled_ != last_poll) {
        polled_ = last_poll;
        seen_ = last_poll;
    }
    std::int64_t seen = seen_;
    seen_ = std::max(seen_, now);
    if (now == last_poll) return false;
    switch (rule_.kind) {
        case 1:
            return crossed(seen, now, rule_.interval, rule_.offset);
        case 2:
            return now - last_poll >= static_cast<std::int64_t>(rule_.interval);
        default:
            return false;
    }
}

namespace {

constexpr std::int64_t kCronSecond = 45;
// How far behind the clock cron catches up: a clock set a long way forward
// (or back) starts afresh instead of running, or skipping, a day of minutes.
constexpr std::int64_t kCatchUpMinutes = 24 * 60;

// The minute whose second 45 is the last at or before t.
std::int64_t cron_minute(std::int64_t t) { return floor_div(t - kCronSecond, 60); }

}  // namespace

// A minute that ran before a restart in the same second is not run again.
void CronMinutes::restart(std::int64_t now) {
    std::int64_t before = cron_minute(now - 1);
    if (!done_ || *done_ < before) done_ = before;
}

std::optional<std::int64_t> CronMinutes::due(std::int64_t now) {
    std::int64_t latest = cron_minute(now);
    if (!done_ || latest - *done_ > kCatchUpMinutes || *done_ - latest > kCatchUpMinutes)
        done_ = cron_minute(now - 1);
    if (*done_ >= latest) return std::nullopt;
    ++*done_;
    return *done_ * 60 + kCronSecond;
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
