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

// t shifted by the zone's offset at t: local seconds on the Unix time's
// scale, so that whole minutes and hours fall on the station's clock.
std::int64_t local_seconds(std::int64_t t);

// Formats t (seconds since 1970 UTC) in local time. Knows %a %A %b %B %d %m
// %H %M %S %y %Y and %%; any other character is copied.
std::string time_text(std::string_view fmt, std::int64_t t);

// "Mon, 05 Jun 95 21:04:09 +0900": the RFC date of t followed by the zone text.
std::string rfc_date(std::int64_t t, std::string_view timezone);

}  // namespace zabu
