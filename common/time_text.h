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

}  // namespace zabu
