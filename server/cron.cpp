/*
 * Finds the [cron] lines due at a given minute and runs their command lists. cron_run turns the
 * time into fields once, reads the section line by line, lets cron_line_due compare the five
 * fields, and hands the remaining text to the command runner.
 */
#include "server/cron.h"

#include <ctime>
#include <vector>

#include "common/text.h"
#include "common/time_text.h"
#include "config/reader.h"
#include "server/fields.h"
#include "store/index_record.h"

namespace zabu::server {
namespace {

// As long as a command file's line, with its line end.
constexpr std::size_t kCronLine = 257;

}  // namespace

// Items are alternatives, and one that fits is enough. For 2, "1-3,5" fits by its range; "-3"
// starts at 0, and "20-" has no upper end. After a star the rest of the item is not read.
bool cron_field_matches(std::string_view field, int value) {
    for (const std::string& item : split_words(field, ", ")) {
        if (item[0] == '*') return true;
        std::size_t dash = item.find('-');
        if (dash == std::string::npos) {
            if (parse_decimal(item) == value) return true;
            continue;
        }
        std::string_view low = std::string_view(item).substr(0, dash);
        std::string_view high = std::string_view(item).substr(dash + 1);
        long lo = low.empty() ? 0 : parse_decimal(low);
        bool open_top = high.empty();
        long hi = open_top ? 0 : parse_decimal(high);
        if (value >= lo && (open_top || value <= hi)) return true;
    }
    return false;
}

CronTime cron_time(std::int64_t unix_time) {
    std::tm tm = local_tm(unix_time);
    return {tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min};
}

std::optional<std::string> cron_line_due(std::string_view line, const CronTime& t) {
    std::string rest;
    std::vector<std::string> f = fields_split(line, 5, " \t\r\n", &rest);
    // In a line with four time fields the command is taken as the fifth, which leaves rest empty.
    if (f.size() < 5 || rest.empty()) return std::nullopt;
    const int values[5] = {t.month, t.day, t.weekday, t.hour, t.minute};
    for (int i = 0; i < 5; ++i)
        if (!cron_field_matches(f[static_cast<std::size_t>(i)], values[i])) return std::nullopt;
    return rest;
}

void cron_run(const config::Config& cfg, ServerHost& host, CommandRunner& commands,
              std::int64_t unix_time) {
    auto section = config::section_open(cfg.path, "[cron]");
    if (!section) return;
    // Taken once, so a slow list cannot move later lines into another minute.
    CronTime t = cron_time(unix_time);
    while (auto line = section->next_line(kCronLine)) {
        if (comment_line(*line)) continue;
        std::optional<std::string> list = cron_line_due(*line, t);
        if (!list) continue;
        // A fresh record for each line keeps changes such as HOLD's from the next list. The result
        // is ignored, so a failing list does not stop later lines.
        store::IndexRecord r = host.blank_record();
        commands.list_run(r, *list);
        if (host.quit_pending()) break;
    }
    host.windows_redraw();
}

}  // namespace zabu::server
