// Dates in the texts the station shows, logs and sends: local time of the
// process (TZ), always with English day and month names, whatever the locale.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zabu {

// Formats t (seconds since 1970 UTC) in local time. Knows %a %A %b %B %d %m
// %H %M %S %y %Y and %%; any other character is copied.
std::string time_text(std::string_view fmt, std::int64_t t);

// "Mon, 05 Jun 95 21:04:09 +0900": the RFC date of t followed by the zone text.
std::string rfc_date(std::int64_t t, std::string_view timezone);

}  // namespace zabu
