// The time a download may take, by the clock hour it starts in.
#pragma once
#include <cstdint>

#include "config/config.h"

namespace zabu::homebbs {

// The built-in ceiling, or the smaller @DOWNLOAD-LIMIT-TIME value for the
// hour when that is set.
std::uint32_t download_budget(const config::Config& cfg, int hour);

// Ports where the deadline applies: every port but the direct lines.
bool deadline_applies(int tnc_type);

}  // namespace zabu::homebbs
