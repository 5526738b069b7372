#include "server/file_server.h"

#include <ctime>

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "common/time_text.h"
#include "config/reader.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

constexpr std::size_t kPatternMax = 80;
constexpr std::size_t kCommandsMax = 650;
constexpr std::size_t kRuleLine = 256;

bool is_sep(char c, std::string_view seps) { return seps.find(c) != std::string_view::npos; }

std::string cut(std::string text, std::size_t max) {
    if (text.size() > max) text = width_cut(text, max);
    return text;
}

}  // namespace

std::vector<std::string> fields_split(std::string_view text, std::size_t count,
                                      std::string_view seps, std::string* rest) {
    std::vector<std::string> out;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && is_sep(text[i], seps)) ++i;
    };
    while (out.size() < count) {
        skip();
        if (i >= text.size()) break;
        std::string field;
        bool quoted = text[i] == '"';
        if (quoted) ++i;
        bool lone_lead = false;
        while (i < text.size()) {
            char c = text[i];
            if (quoted ? c == '"' : is_sep(c, seps)) break;
            if (sjis_lead(c)) {
                if (i + 1 >= text.size()) {
                    lone_lead = true;
                    ++i;
                    break;
                }
                field += text.substr(i, 2);
                i += 2;
                continue;
            }
            field += c;
            ++i;
        }
        if (quoted && i < text.size()) ++i;  // the closing quote
        if (lone_lead && field.empty()) break;
        out.push_back(std::move(field));
    }
    if (rest) {
        skip();
        *rest = std::string(text.substr(i < text.size() ? i : text.size()));
    }
    return out;
}

Rule rule_parse(std::string_view line) {
    Rule r;
    std::string rest;
    std::vector<std::string> f = fields_split(line, 4, " \t", &rest);
    if (f.size() < 4 || rest.empty()) {
        r.valid = false;
        return r;
    }
    r.to = cut(f[0], kPatternMax);
    r.to_bbs = cut(f[1], kPatternMax);
    r.from = cut(f[2], kPatternMax);
    r.subject = cut(f[3], kPatternMax);
    r.commands = cut(rest, kCommandsMax);
    return r;
}

std::vector<Rule> rules_read(const config::Config& cfg) {
    std::vector<Rule> rules;
    auto section = config::section_open(cfg.path, "[file-server]");
    if (!section) {
        frame::notice(kRed, 100, "%s", sjc("file-serverセクションが見つかりません"));
        return rules;
    }
    int count = 0;
    while (auto line = section->next_line(kRuleLine)) {
        if (comment_line(*line)) continue;
        ++count;
        Rule r = rule_parse(*line);
        if (!r.valid)
            frame::startup_print(kWhite, sjc("[file-server]section の%d行目の指定が不正です\n"),
                                 count);
        rules.push_back(std::move(r));
    }
    return rules;
}

bool rule_matches(const Rule& rule, const store::IndexRecord& r) {
    return rule.valid && frame::pattern_match(rule.to, store::field_get(r.to)) &&
           frame::pattern_match(rule.from, store::field_get(r.from)) &&
           frame::pattern_match(rule.to_bbs, store::field_get(r.to_bbs)) &&
           frame::pattern_match(rule.subject, store::field_get(r.subject));
}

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
    if (f.size() < 5 || rest.empty()) return std::nullopt;
    const int values[5] = {t.month, t.day, t.weekday, t.hour, t.minute};
    for (int i = 0; i < 5; ++i)
        if (!cron_field_matches(f[static_cast<std::size_t>(i)], values[i])) return std::nullopt;
    return rest;
}

}  // namespace zabu::server
