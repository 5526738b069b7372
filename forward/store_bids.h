// Forwarding asks the station's own BID table: store::BidFile answers from
// the IDs it holds in memory and follows the file.
#pragma once
#include <string_view>

#include "forward/partner.h"
#include "store/bid_file.h"

namespace zabu::forward {

class StoreBids : public BidLookup {
  public:
    explicit StoreBids(const store::BidFile& file) : file_(file) {}
    bool bid_known(std::string_view bid) override { return file_.bid_known(bid) == 1; }

  private:
    const store::BidFile& file_;
};

}  // namespace zabu::forward
