// Dates in the texts the station shows and sends: local time of the process
// (TZ), always with English day and month names, whatever the locale says.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "common/time_text.h"

namespace zabu::ui {

using zabu::time_text;

// "Mon, 05 Jun 95 21:04:09 +0900": the RFC date of t followed by the zone text.
std::string rfc_date(std::int64_t t, std::string_view timezone);

}  // namespace zabu::ui
