// The [file-server] rules and the [cron] time fields: how their lines are
// cut into fields and when they match.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "store/index_record.h"

namespace zabu::server {

// Cuts up to `count` fields off text: separators are skipped, a field that
// begins with '"' runs to the next '"' (both dropped), another to the next
// separator; a double-byte character is never split and a lone lead byte at
// the end is no field. rest is what follows the last field taken, its leading
// separators skipped.
std::vector<std::string> fields_split(std::string_view text, std::size_t count,
                                      std::string_view separators, std::string* rest = nullptr);

struct Rule {
    std::string to, to_bbs, from, subject;  // patterns
    std::string commands;
    bool valid = true;  // a line with fewer than five fields never fires
};

// One rule line (comments are the caller's business).
Rule rule_parse(std::string_view line);
// Reads [file-server]: a missing section is a notice and no rules; a bad line
// is reported on the start-up report by its rule count.
std::vector<Rule> rules_read(const config::Config& cfg);
bool rule_matches(const Rule& rule, const store::IndexRecord& r);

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

// Lines whose first character is ';' or '#'.
inline bool comment_line(std::string_view line) {
    return !line.empty() && (line[0] == ';' || line[0] == '#');
}

}  // namespace zabu::server
