#include "forward/distribution.h"

#include "common/callsign.h"
#include "common/colors.h"
#include "common/text.h"
#include "config/reader.h"
#include "forward/slots.h"
#include "frame/pattern.h"
#include "frame/report.h"
#include "link/tnc.h"
#include "store/index.h"
#include "store/text_field.h"

namespace zabu::forward {

using store::field_get;
using store::field_set;
using store::IndexRecord;

namespace {

constexpr std::size_t kSwapNameMax = 9;

bool comment(const std::string& first_field) {
    return !first_field.empty() && first_field[0] == ';';
}

}  // namespace

Distribution Distribution::load(const std::string& cfg_path) {
    auto section = config::section_open(cfg_path, "[distribution]");
    if (!section) frame::fatal_error(65);
    std::vector<DistributionRule> rules;
    while (auto line = section->next_line()) {
        auto f = split_words(*line, " \t");
        if (f.empty() || comment(f[0])) continue;
        if (f.size() < 4) {
            frame::notice(kRed, 100, sjc("[distribution]sectionに間違いがあります(%s)"),
                          line->c_str());
            continue;
        }
        DistributionRule r{f[0], f[1], f[2], f[3], {}};
        for (std::size_t i = 4; i < f.size(); ++i) {
            bool plus = f[i][0] == '+';
            std::string id = plus ? f[i].substr(1) : f[i];
            if (!id.empty()) r.targets.push_back({id, plus});
        }
        rules.push_back(std::move(r));
    }
    return Distribution(std::move(rules));
}

void Distribution::distribute(IndexRecord& r) const {
    std::string to_bbs = field_get(r.to_bbs);
    if (to_bbs.empty()) return;
    std::string to = field_get(r.to);
    std::string joined = to_bbs + "." + field_get(r.route);
    std::string from = field_get(r.from);
    std::string subject = field_get(r.subject);
    for (const DistributionRule& rule : rules_) {
        if (!frame::pattern_match(rule.to, to)) continue;
        if (!frame::pattern_match(rule.bbs, to_bbs) && !frame::pattern_match(rule.bbs, joined))
            continue;
        if (!frame::pattern_match(rule.from, from)) continue;
        if (!frame::pattern_match(rule.subject, subject)) continue;
        for (const auto& t : rule.targets) {
            std::uint8_t bits = store::kSlotToForward;
            if (t.plus) bits |= store::kSlotPlus;
            slot_set(r, t.forward_id, bits);
        }
        break;
    }
    if (slot_pending_count(r) != 0) r.status |= store::kStatusWaiting;
}

SwapList SwapList::load(const std::string& cfg_path) {
    std::vector<SwapEntry> entries;
    auto section = config::section_open(cfg_path, "[distribution-swap]");
    if (!section) return SwapList();
    while (auto line = section->next_line()) {
        auto f = split_words(*line, " \t");
        if (f.empty() || comment(f[0])) continue;
        SwapEntry e;
        e.name = ascii_upper(f[0].substr(0, kSwapNameMax));
        if (f.size() > 1) e.replacement = ascii_upper(f[1].substr(0, kSwapNameMax));
        entries.push_back(std::move(e));
    }
    return SwapList(std::move(entries));
}

const SwapEntry* SwapList::find(std::string_view bbs) const {
    for (const SwapEntry& e : entries_)
        if (e.name == bbs) return &e;
    return nullptr;
}

void address_complete(IndexRecord& r, std::string_view forward_id, const SwapList& swaps,
                      FriendHomes& friends, const std::string& allow_field_char) {
    slots_clear_all(r);
    if (const SwapEntry* e = swaps.find(field_get(r.to_bbs))) {
        field_set(r.to_bbs, std::string_view(e->replacement).substr(0, kCallMax));
        field_set(r.route, "");
    } else {
        slot_set(r, forward_id, store::kSlotReceivedFrom);
    }
    if (field_get(r.to_bbs).empty()) {
        if (auto home = friends.friend_home(field_get(r.to))) {
            field_set(r.to_bbs, link::field_word(home->bbs, allow_field_char));
            field_set(r.route, home->route);
        }
    }
    std::string to_bbs = field_get(r.to_bbs);
    if (field_get(r.route).empty() && callsign_test(to_bbs) == 1) {
        if (auto route = friends.friend_route_of_bbs(to_bbs)) field_set(r.route, *route);
    }
    if (to_bbs == "%") {
        field_set(r.to_bbs, "");
        field_set(r.route, "");
    }
}

}  // namespace zabu::forward
