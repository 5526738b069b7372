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

namespace {

// One run's decisions, record by record. The bodies move only once the new
// index is in place (reorg_plan.h); until then the run keeps account of the
// numbers the moves it has decided vacate (gone) and take (taken), so that
// numbers are given as if each step were done at once.
class ReorgRun {
  public:
    ReorgRun(Index& index, unsigned start, bool keep_numbers, unsigned options)
        : index_(index), start_(start), keep_numbers_(keep_numbers), options_(options) {}

    // Record j, kept (at its new place, perhaps with a new number) or with
    // its body deleted; the colour of its line in the window.
    int record_take(unsigned j, IndexRecord& r) {
        r.record_number = static_cast<std::uint16_t>(j);
        const unsigned m = r.message_number;
        if ((r.status & kStatusKilled) && !(r.status & kStatusSaved)) {
            body_remove(m);
            counts.deleted++;
            return kRed;
        }
        if ((options_ & kReorgFileCheck) && !own_body(m)) return kPurple;
        if (!(options_ & kReorgExpire) || (r.status & kStatusSaved) ||
            (!(r.status & kStatusExpired) && expiry_check(index_, r) == 0)) {
            record_keep(j, r);
            return kWhite;
        }
        body_remove(m);
        counts.expired++;
        return kGreen;
    }

    // The deletes no kept record objects to, the active marks at their
    // records' new places, the environment's new values.
    void plan_finish(std::uint32_t now) {
        // A body a kept record still names is never deleted, even when a
        // damaged index gives a killed record the same number.
        std::erase_if(plan.deletes, [&](unsigned m) { return old_numbers_.count(m) != 0; });
        // Slots i..2999 end up cleared; slot 0 and those past 2999 keep their bits.
        mark_move(0, 0);
        for (unsigned s = kMaxRecords + 1; s < kActiveWords * 16; ++s) mark_move(s, s);
        plan.has_env = true;
        plan.marks = marks_;
        plan.next_message_number = keep_numbers_ ? 0 : start_;  // a start number is never 0
        plan.last_delete = now;
    }

    ReorgCounts counts;
    ReorgPlan plan;
    std::vector<IndexRecord> kept;

  private:
    void record_keep(unsigned j, IndexRecord& r) {
        const unsigned m = r.message_number;
        if (!keep_numbers_) {
            if (!own_body(m)) return;  // nothing to renumber: the record goes
            number_give(r);
        }
        old_numbers_.insert(m);
        r.record_number = static_cast<std::uint16_t>(kept.size() + 1);
        mark_move(j, r.record_number);
        kept.push_back(r);
    }
    // The next free number from the start on, for r's body.
    void number_give(IndexRecord& r) {
        unsigned n = start_;
        while (n < 65535 && occupied(n)) ++n;
        plan.renames.emplace_back(r.message_number, n);
        gone_.insert(r.message_number);
        taken_.insert(n);
        r.message_number = static_cast<std::uint16_t>(n);
        start_ = n + 1;
    }
    void body_remove(unsigned m) {
        plan.deletes.push_back(m);
        gone_.insert(m);
    }
    bool on_disk(unsigned m) { return platform::file_exists(index_.files(), index_.body_path(m)); }
    bool own_body(unsigned m) { return !gone_.count(m) && !taken_.count(m) && on_disk(m); }
    bool occupied(unsigned m) { return taken_.count(m) || (!gone_.count(m) && on_disk(m)); }
    void mark_move(unsigned from, unsigned to) {
        if (index_.env().active_get(from) && to / 16 < kActiveWords)
            marks_[to / 16] = static_cast<std::uint16_t>(marks_[to / 16] | (1u << (to % 16)));
    }

    Index& index_;
    unsigned start_;
    const bool keep_numbers_;
    const unsigned options_;
    std::array<std::uint16_t, kActiveWords> marks_{};
    std::set<unsigned> gone_, taken_, old_numbers_;
};

}  // namespace

ReorgCounts Reorganiser::reorganise(bool renumber, unsigned start, unsigned options) {
    if (!window_.open(sj("メッセージファイル整理中"))) frame::fatal_error(1);
    deleter_.run_start();
    EnvFile& env = index_.env();
    if (start == 0 || start > 49999) start = 1;
    ReorgRun run(index_, start, env.block().next_message_number < kAutoRenumberAt && !renumber,
                 options);
    ReorgCounts& counts = run.counts;
    counts.before = index_.count();
    IndexRecord r;
    for (unsigned j = 1; j <= counts.before; ++j) {
        if (index_.record_read(j, r) != 0) {
            // A count above the file: one notice, not one for every missing record.
            if (index_.record_past_end(j)) break;
            continue;
        }
        const int attr = run.record_take(j, r);
        if (!(options & kReorgSilent)) window_.line(attr, r);
    }
    run.plan_finish(static_cast<std::uint32_t>(index_.clock().unix_time()));
    index_.index_replace(run.kept, run.plan);
    counts.after = index_.count();
    plan_env_apply(env, run.plan);
    plan_apply(index_, run.plan, deleter_);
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
