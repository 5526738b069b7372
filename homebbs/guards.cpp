#include "homebbs/guards.h"

namespace zabu::homebbs {

const AccessKindInfo& access_kind_info(AccessKind kind) {
    static const AccessKindInfo kKinds[] = {
        {"定時アクセス", "AR", {}, "*"},
        {"臨時アクセス", "AE", {}, "*"},
        {"最優先メッセージのみのダウンロード", "AP", {true, false}, "*"},
        {"個人メールのみのダウンロード", "AM", {true, true}, "HOME"},
        {"特定局のみのアクセス", "AS", {}, nullptr},
    };
    return kKinds[static_cast<int>(kind) - 1];
}

bool SameHourGuard::pass(int hour) {
    if (hour != hour_) {
        hour_ = hour;
        count_ = 0;
        return true;
    }
    ++count_;
    return !(count_ > 2 && hour >= 19);
}

TemporaryAccessGuard::Verdict TemporaryAccessGuard::check(std::int64_t now, bool shift_held) {
    Verdict v = Verdict::kPass;
    if (last_ && now - *last_ < 3600) {
        if (!shift_held) return Verdict::kRefused;
        v = Verdict::kForced;
    }
    last_ = now;
    return v;
}

}  // namespace zabu::homebbs
