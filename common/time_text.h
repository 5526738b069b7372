// Dates in the texts the station shows, logs and sends: local time of the
// process (TZ), always with English day and month names, whatever the locale.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zabu {

// The broken-down local time of t; all fields zero when t cannot be converted.
std::tm local_tm(std::int64_t t);

// Seconds since 1970 UTC of a local date and time (month 1..12), with the
// zone's daylight saving time as it was on that date; -1 when it cannot be
// told. Fields out of range carry over (day 32 is the next month's first).
std::int64_t local_time_seconds(int year, int month, int day, int hour, int minute, int second = 0);

// t shifted by the zone's offset at t: local seconds on the Unix time's
// scale, so that whole minutes and hours fall on the station's clock.
std::int64_t local_seconds(std::int64_t t);

// Formats t (seconds since 1970 UTC) in local time. Knows %a %A %b %B %d %m
// %H %M %S %y %Y and %%; any other character is copied.
std::string time_text(std::string_view fmt, std::int64_t t);

// "Mon, 05 Jun 95 21:04:09 +0900": the RFC date of t followed by the zone text.
std::string rfc_date(std::int64_t t, std::string_view timezone);

}  // namespace zabu
