/*
 * Turns the [select-message] section into an ordered list of rules and applies it in two places:
 * sorting the lines of a message list into the download, hold and priority files, and answering
 * whether an offered bulletin is taken. The rules have to be loaded first and keep their file
 * order, because the first match decides. The two uses differ on a rule without a decision:
 * sorting passes over it, while the offer check stops at it and refuses.
 */
#include "homebbs/selection.h"

#include <cstdio>

#include "common/colors.h"
#include "common/text.h"
#include "config/reader.h"
#include "frame/fatal.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "platform/file.h"
#include "store/bid_file.h"

namespace zabu::homebbs {
namespace {

// Expects an upper-cased letter. An unknown one gives hold just as B does, so the loader has to
// test the letter itself to tell a fault from a real B.
Decision decision_of(char c) {
    switch (c) {
        case 'P':
            return Decision::kPriority;
        case 'O':
            return Decision::kDownload;
        case 'B':
            return Decision::kHold;
        case 'X':
            return Decision::kIgnore;
        case 'A':
            return Decision::kNone;
        default:
            return Decision::kHold;
    }
}

void illegal_line(int n) {
    frame::startup_print(kRed, sjc("\n[select-message]sectionの %d 行目）に不正な指定があります\n"),
                         n);
}

bool matches(const std::string& pattern, std::string_view field) {
    return frame::pattern_match(pattern, field);
}

}  // namespace

std::vector<SelectionRule> selection_rules_load(const config::Config& cfg) {
    auto section = config::section_open(cfg.path, "[select-message]");
    if (!section) frame::fatal_error(61);
    std::vector<SelectionRule> rules;
    int n = 0;
    while (auto line = section->next_line(config::kSectionLine)) {
        // Blank and comment lines are counted too, so a reported number is the line's place below
        // the section heading.
        ++n;
        auto fields = split_words(*line, " \t");
        if (fields.empty() || fields[0][0] == ';') continue;
        SelectionRule r;
        char c = fields[0][0];
        r.lower = c >= 'a' && c <= 'z';
        r.letter = r.lower ? static_cast<char>(c - 'a' + 'A') : c;
        r.decision = decision_of(r.letter);
        bool bad = std::string_view("ABOPX").find(r.letter) == std::string_view::npos;
        // Fields past the fifth are ignored. A call pattern of 30 characters is one too long, and
        // then none of the four patterns is stored, not even those that fit.
        if (fields.size() >= 5 && fields[1].size() <= kCallPatternMax &&
            fields[2].size() <= kCallPatternMax && fields[3].size() <= kCallPatternMax &&
            fields[4].size() <= kSubjectPatternMax) {
            r.to = fields[1];
            r.from = fields[2];
            r.bbs = fields[3];
            r.subject = fields[4];
        } else {
            bad = true;
        }
        if (bad) illegal_line(n);
        // A faulty rule keeps its place: with only a bad letter it still has its patterns, and
        // holds what it matches before later rules are asked.
        rules.push_back(std::move(r));
    }
    return rules;
}

Decision classify(const std::vector<SelectionRule>& rules, const config::Config& cfg,
                  const ListFields& f) {
    // A size equal to the limit still goes to the rules.
    if (f.size > cfg.dl_max_size) return Decision::kHold;
    for (const auto& r : rules) {
        if (r.decision == Decision::kNone) continue;
        if (matches(r.to, f.to) && matches(r.from, f.from) && matches(r.bbs, f.bbs) &&
            matches(r.subject, f.subject))
            return r.decision;
    }
    return Decision::kHold;
}

SelectResult select_messages(const config::Config& cfg, const std::vector<SelectionRule>& rules,
                             const ListPaths& paths, int bbs_type, ListFilter filter,
                             LineView* view) {
    auto lines = list_load(paths.files, paths.lst);
    // Each list file, its fatal code, and the lines it gets.
    struct Out {
        const std::string& path;
        int code;
        platform::File file;
        std::string text;
    };
    Out oml{paths.oml, 50, platform::File(paths.files), {}};
    Out bml{paths.bml, 51, platform::File(paths.files), {}};
    Out pml{paths.pml, 49, platform::File(paths.files), {}};
    // All three are opened before any line is classified, so a failure here ends the run with
    // nothing appended.
    for (Out* o : {&oml, &bml, &pml})
        if (int e = o->file.open_append(o->path); e != 0)
            frame::fatal_file_error(o->code, o->path, e);
    SelectResult res;
    res.lines = lines.size();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        ListFields f = list_fields(*it, bbs_type, cfg.allow_field_char);
        // Taken from every line whatever its decision, so held and ignored messages raise it as
        // well.
        if (!filter.personal_only && f.number > res.highest) res.highest = f.number;
        Decision d = classify(rules, cfg, f);
        Out* out = nullptr;
        int attr = kYellow;
        switch (d) {
            case Decision::kPriority:
                out = &pml;
                attr = kYellow | kReverse;
                ++res.priority;
                break;
            case Decision::kDownload:
                out = &oml;
                ++res.download;
                break;
            case Decision::kIgnore:
                attr = kRed;
                ++res.ignored;
                break;
            // Only kHold arrives here, as classify skips kNone rules and falls back to hold.
            default:
                out = &bml;
                attr = kPurple;
                ++res.hold;
                break;
        }
        if (view) view->show(attr, *it);
        // Lines were loaded without their line ends, so these are put back. An ignored line has no
        // file and is only counted and shown.
        if (out) out->text += *it + "\r\n";
    }
    // A list file that did not take its lines would lose them silently.
    for (Out* o : {&oml, &bml, &pml})
        if (int e = platform::file_append_whole(o->file, o->text); e != 0)
            frame::fatal_file_error(o->code, o->path, e);
    frame::log_event("   ", 8, sjc("自動選択（ダウンロード:%u, 優先:%u, 保留:%u）"), res.download,
                     res.priority, res.hold);
    return res;
}

bool receive_choice(const config::Config& cfg, const std::vector<SelectionRule>& rules,
                    std::string_view to, std::string_view bbs, std::string_view from,
                    std::string_view bid) {
    if (cfg.author_mode && store::bid_is_own(bid)) {
        frame::notice(kCyan, 60, "Zabu Bulletin-ID(%.*s)", static_cast<int>(bid.size()),
                      bid.data());
        return true;
    }
    // The offer's subject is not known here, so a rule's subject pattern plays no part.
    for (const auto& r : rules) {
        if (!matches(r.to, to) || !matches(r.from, from)) continue;
        // An offer without @BBS skips this pattern, whereas classify would test it against the
        // empty field and JPN would fail.
        if (!bbs.empty() && !matches(r.bbs, bbs)) continue;
        // The string follows the order of the Decision enumerators, so both must change together.
        // A rule written with the bad letter Q is shown as B.
        char shown = "XBOP?"[static_cast<int>(r.decision)];
        frame::log_event("+++", 128, "[message] Status: %c To:%s@%s From:%s", shown, r.to.c_str(),
                         r.bbs.c_str(), r.from.c_str());
        return r.decision == Decision::kPriority || r.decision == Decision::kDownload;
    }
    return false;
}

}  // namespace zabu::homebbs
