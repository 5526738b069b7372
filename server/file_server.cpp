#include "server/file_server.h"

#include "common/colors.h"
#include "common/sjis.h"
#include "common/text.h"
#include "config/reader.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "server/fields.h"
#include "store/text_field.h"

namespace zabu::server {
namespace {

constexpr std::size_t kPatternMax = 80;
constexpr std::size_t kCommandsMax = 650;
constexpr std::size_t kRuleLine = 256;

std::string cut(std::string text, std::size_t max) {
    if (text.size() > max) text = width_cut(text, max);
    return text;
}

// Clears the running mark whatever way the run ends.
struct RunningMark {
    explicit RunningMark(bool& b) : b_(b) { b_ = true; }
    ~RunningMark() { b_ = false; }
    bool& b_;
};

}  // namespace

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

void FileServer::run(store::IndexRecord& r) {
    if (running_) {
        frame::log_event("WRN", 32, "%s", sjc("注意：サーバー再帰呼出"));
        return;
    }
    RunningMark mark(running_);
    host_.ports_hold(true);
    store::IndexRecord work = r;
    for (const Rule& rule : rules_) {
        if (host_.quit_pending()) break;
        if (!rule_matches(rule, work)) continue;
        commands_.list_run(work, rule.commands);
        host_.windows_redraw();
    }
    r = work;
    host_.ports_hold(false);
}

}  // namespace zabu::server
