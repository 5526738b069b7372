// The messages waiting to be sent to one partner.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "forward/view.h"
#include "store/index.h"

namespace zabu::forward {

constexpr std::size_t kPendingMax = 500;
constexpr std::size_t kPendingFbb = 5;

// Record numbers, in index order, of the messages pending for the forward ID
// that are neither killed nor held and whose forward-after time has come: at
// most 5 in FBB mode, else at most 500.
std::vector<unsigned> pending_list(store::Index& index, std::string_view forward_id, bool fbb_mode,
                                   std::uint32_t now, ForwardView* view = nullptr);

}  // namespace zabu::forward
