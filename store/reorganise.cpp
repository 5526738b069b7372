#include "store/reorganise.h"

#include <set>

#include "common/colors.h"
#include "common/text.h"
#include "frame/report.h"
#include "platform/file.h"

namespace zabu::store {

Reorganiser::Reorganiser(Index& index, ReorgWindow& window, LogRotation& rotation)
    : index_(index), window_(window), rotation_(rotation), deleter_(index, window) {}

int expiry_check(Index& index, IndexRecord& r) {
    if (r.status & kStatusExpired) return 0;
    const config::Config& cfg = index.cfg();
    std::uint32_t limit = r.type == 'B' ? cfg.old_day_bull : cfg.old_day_pmail;
    auto now = static_cast<std::uint32_t>(index.clock().unix_time());
    if (static_cast<std::uint32_t>(now - r.receive_date) <= limit) return 0;
    r.status |= kStatusExpired;
    if (r.record_number >= 1 && r.record_number <= index.count())
        index.record_write(r.record_number, r);
    return 1;
}

unsigned Reorganiser::free_number(unsigned lowest) {
    unsigned b = lowest;
    while (b < 65535 && platform::file_exists(index_.files(), index_.body_path(b))) ++b;
    return b;
}

unsigned Reorganiser::body_renumber(unsigned m, unsigned lowest) {
    std::string from = index_.body_path(m);
    if (!platform::file_exists(index_.files(), from)) return 0;
    unsigned b = free_number(lowest);
    std::string to = index_.body_path(b);
    if (index_.files().rename(from, to) != 0)
        frame::notice(kRed, 100, sjc("ファイル名(%s-%s)の変更に失敗しました"), from.c_str(),
                      to.c_str());
    return b;
}

ReorgCounts Reorganiser::reorganise(bool renumber, unsigned start, unsigned options) {
    if (!window_.open(sj("メッセージファイル整理中"))) frame::fatal_error(1);
    deleter_.run_start();
    EnvFile& env = index_.env();
    EnvBlock& e = env.block();
    if (start == 0 || start > 49999) start = 1;
    bool keep_numbers = e.next_message_number < kAutoRenumberAt && !renumber;

    ReorgCounts counts;
    counts.before = index_.count();
    std::vector<IndexRecord> kept;
    ReorgPlan plan;
    std::array<std::uint16_t, kActiveWords> marks{};
    auto mark_move = [&](unsigned from, unsigned to) {
        if (env.active_get(from) && to / 16 < kActiveWords)
            marks[to / 16] = static_cast<std::uint16_t>(marks[to / 16] | (1u << (to % 16)));
    };
    // The bodies move only once the new index is in place (reorg_plan.h);
    // until then the run keeps account of the numbers the moves it has
    // decided vacate (gone) and take (taken), so that numbers are given as
    // if each step were done at once.
    std::set<unsigned> gone, taken, old_numbers;
    auto on_disk = [&](unsigned m) {
        return platform::file_exists(index_.files(), index_.body_path(m));
    };
    auto own_body = [&](unsigned m) { return !gone.count(m) && !taken.count(m) && on_disk(m); };
    auto occupied = [&](unsigned m) { return taken.count(m) || (!gone.count(m) && on_disk(m)); };
    auto remove_body = [&](unsigned m) {
        plan.deletes.push_back(m);
        gone.insert(m);
    };
    unsigned i = 1;
    IndexRecord r;
    for (unsigned j = 1; j <= counts.before; ++j) {
        if (index_.record_read(j, r) != 0) {
            // A count above the file: one notice, not one for every missing record.
            if (index_.record_past_end(j)) break;
            continue;
        }
        r.record_number = static_cast<std::uint16_t>(j);
        int attr = kWhite;
        bool keep = false;
        const unsigned m = r.message_number;
        if ((r.status & kStatusKilled) && !(r.status & kStatusSaved)) {
            remove_body(m);
            counts.deleted++;
            attr = kRed;
        } else if ((options & kReorgFileCheck) && !own_body(m)) {
            attr = kPurple;
        } else if (!(options & kReorgExpire) || (r.status & kStatusSaved) ||
                   (!(r.status & kStatusExpired) && expiry_check(r) == 0)) {
            keep = true;
        } else {
            remove_body(m);
            counts.expired++;
            attr = kGreen;
        }
        if (keep) {
            if (!keep_numbers) {
                if (!own_body(m))
                    keep = false;
                else {
                    unsigned n = start;
                    while (n < 65535 && occupied(n)) ++n;
                    plan.renames.emplace_back(m, n);
                    gone.insert(m);
                    taken.insert(n);
                    r.message_number = static_cast<std::uint16_t>(n);
                    start = n + 1;
                }
            }
            if (keep) {
                old_numbers.insert(m);
                r.record_number = static_cast<std::uint16_t>(i);
                mark_move(j, i);
                kept.push_back(r);
                ++i;
            }
        }
        if (!(options & kReorgSilent)) window_.line(attr, r);
    }

    // A body a kept record still names is never deleted, even when a damaged
    // index gives a killed record the same number.
    std::erase_if(plan.deletes, [&](unsigned m) { return old_numbers.count(m) != 0; });

    // Slots i..2999 end up cleared; slot 0 and those past 2999 keep their bits.
    mark_move(0, 0);
    for (unsigned s = kMaxRecords + 1; s < kActiveWords * 16; ++s) mark_move(s, s);
    plan.has_env = true;
    plan.marks = marks;
    plan.next_message_number = keep_numbers ? 0 : start;  // a start number is never 0
    plan.last_delete = static_cast<std::uint32_t>(index_.clock().unix_time());
    index_.index_replace(kept, plan);
    counts.after = index_.count();
    plan_env_apply(env, plan);
    plan_apply(index_, plan, deleter_);
    window_.close();
    frame::log_event("SYS", 1, sjc("整理前:%u  整理後:%u 削除:%u 期限切削除:%u"), counts.before,
                     counts.after, counts.deleted, counts.expired);
    return counts;
}

void Reorganiser::reorganise_dialog(ReorgDialog& dialog) {
    auto choice = dialog.choose(sj("ファイル整理"), {sj("  クイック  "), sj("ファイル確認"),
                                                     sj(" サイレント "), sj(" リナンバー ")});
    if (!choice) {
        frame::notice(kGreen, 75, "%s", sjc("中止します"));
        return;
    }
    unsigned options = (choice->quick ? kReorgExpire : 0) |
                       (choice->file_check ? kReorgFileCheck : 0) |
                       (choice->silent ? kReorgSilent : 0);
    unsigned start = 0;
    if (choice->renumber)
        start = static_cast<unsigned>(parse_decimal(dialog.ask_number(sj("新規番号"))));
    reorganise(choice->renumber, start, options);
    index_.bid().bid_age();
    rotation_.log_rotate();
}

bool Reorganiser::reorganise_due() {
    const config::Config& cfg = index_.cfg();
    auto now = static_cast<std::uint32_t>(index_.clock().unix_time());
    std::uint32_t since = now - index_.env().block().last_delete_zabu_idx;
    return cfg.expire != 0 && since > cfg.expire_interval;
}

void Reorganiser::reorganise_auto() {
    frame::log_event("SYS", 1, "%s", sjc("ZABU.IDXの整理開始"));
    reorganise(false, 0, kReorgExpire);
    index_.bid().bid_age();
    rotation_.log_rotate();
    frame::log_event("SYS", 1, "%s", sjc("ZABU.IDXの整理終了"));
}

}  // namespace zabu::store
