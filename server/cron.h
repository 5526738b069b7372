// Cron: when a [cron] line's time fields match, and the run of the lines due.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "server/commands.h"

namespace zabu::server {

// One time field of a [cron] line against a value.
bool cron_field_matches(std::string_view field, int value);

struct CronTime {
    int month;    // 1-12
    int day;      // 1-31
    int weekday;  // 0 Sunday
    int hour;
    int minute;
};
CronTime cron_time(std::int64_t unix_time);

// The command list of a [cron] line due at t, or nothing (also for a line
// with a missing field).
std::optional<std::string> cron_line_due(std::string_view line, const CronTime& t);

// Runs the [cron] lines due in the minute that holds unix_time (the section
// is read at every call).
void cron_run(const config::Config& cfg, ServerHost& host, CommandRunner& commands,
              std::int64_t unix_time);

}  // namespace zabu::server
