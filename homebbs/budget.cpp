#include "homebbs/budget.h"

#include "link/port.h"

namespace zabu::homebbs {

std::uint32_t download_budget(const config::Config& cfg, int hour) {
    std::uint32_t ceiling = 300;
    if (hour >= 1 && hour <= 5)
        ceiling = 600;
    else if (hour >= 18)
        ceiling = 60;
    if (hour < 0 || hour > 23 || !config::spans_set(cfg.download_limit_time)) return ceiling;
    std::uint32_t set = cfg.download_limit_time[static_cast<std::size_t>(hour)];
    return set < ceiling ? set : ceiling;
}

bool deadline_applies(int tnc_type) { return !link::tnc_is_direct_line(tnc_type); }

}  // namespace zabu::homebbs
