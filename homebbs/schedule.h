// The [access] schedule: entries of three lines (forward ID, 24 hourly access
// letters, ATL script name), the start-up checks and the per-hour letter.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

namespace zabu::homebbs {

struct AccessEntry {
    std::string forward_id;
    std::string letters;
    std::string atl;
};

// The complete entries in file order; none when the section is missing.
std::optional<std::vector<AccessEntry>> schedule_read(const config::Config& cfg);

// Start-up: a missing section is fatal 62; HOME heading three entries, an
// upper-case B, S or W in two entries, or in an entry not for HOME, shows its
// text and is fatal 22.
void schedule_validate(const config::Config& cfg);

// The upper-cased letter for hour 0-23, or 0 past the end of the line.
char access_letter(const AccessEntry& e, int hour);

// The forward-ID filter: the filter is a case-insensitive wildcard pattern.
bool forward_id_passes(const std::string& forward_id, const std::string& filter);

// Letters that start a home-BBS session.
inline bool home_letter(char c) { return c == 'B' || c == 'S' || c == 'W'; }

}  // namespace zabu::homebbs
