/*
 * Reads the [access] section into entries, checks them at start-up and looks up the letter of an
 * hour. Reading reports a missing section to its caller, while validation ends the program at the
 * first problem it finds. The checks rely on fatal_error() not returning, since the entries are
 * used right after it.
 */
#include "homebbs/schedule.h"

#include <cctype>

#include "common/colors.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "config/reader.h"
#include "frame/report.h"

namespace zabu::homebbs {

std::optional<std::vector<AccessEntry>> schedule_read(const config::Config& cfg) {
    auto section = config::section_open(cfg.path, "[access]");
    if (!section) return std::nullopt;
    std::vector<AccessEntry> entries;
    std::vector<std::string> lines;
    while (auto line = section->next_line(config::kSectionLine)) {
        // Comments are skipped before lines are counted; a blank line still counts, as an empty
        // letter line must keep its place.
        if (!line->empty() && (*line)[0] == ';') continue;
        lines.push_back(std::move(*line));
        if (lines.size() == 3) {
            entries.push_back({lines[0], lines[1], lines[2]});
            lines.clear();
        }
    }
    // One or two lines left over at the end make no entry and are dropped.
    return entries;
}

void schedule_validate(const config::Config& cfg) {
    auto entries = schedule_read(cfg);
    if (!entries) frame::fatal_error(62);
    int homes = 0;
    const AccessEntry* home_access = nullptr;
    for (const auto& e : *entries) {
        // Two HOME entries are allowed; the third raises homes to 3 and fails.
        if (e.forward_id == "HOME" && ++homes > 2) {
            frame::startup_print(
                kRed, "%s\n",
                sjc("[access]"
                    "sectionの設定が不正です。転送ID\"HOME\"が３箇所以上にわたって指定されて"
                    "います"));
            frame::fatal_error(22);
        }
        if (e.letters.find_first_of("BSW") == std::string::npos) continue;
        if (home_access) {
            frame::startup_print(
                kRed, "%s\n",
                sjc("[access]sectionの設定が不正です  複数の局にわたってBアクセス設定がなされてい"
                    "ます"));
            frame::fatal_error(22);
        }
        home_access = &e;
        if (e.forward_id != "HOME") {
            frame::startup_print(
                kRed, "%s\n",
                sjc("[access section]の設定が不正です  Bアクセス指定は転送IDをHOMEにする必要があり"
                    "ます"));
            frame::fatal_error(22);
        }
    }
}

char access_letter(const AccessEntry& e, int hour) {
    // A short line simply gives no access for the hours it lacks: with "BB", hour 2 returns 0.
    if (hour < 0 || static_cast<std::size_t>(hour) >= e.letters.size()) return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(e.letters[hour])));
}

bool forward_id_passes(const std::string& forward_id, const std::string& filter) {
    return wildcard_match(forward_id, filter) == 0;
}

}  // namespace zabu::homebbs
