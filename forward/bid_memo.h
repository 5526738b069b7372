// The bulletin IDs of ZABU.BID held in memory, so that answering a partner's
// proposals never scans the file. The memo follows the file: lines appended
// since the last look are read from where it stopped; a file that shrank
// (aged, replaced) is read again from the start.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "forward/partner.h"

namespace zabu::forward {

class BidMemo : public BidLookup {
  public:
    explicit BidMemo(std::string path) : path_(std::move(path)) {}
    // Lines of exactly two words count; IDs compare without ASCII case.
    bool bid_known(std::string_view bid) override;
    std::size_t size() const { return ids_.size(); }

  private:
    void catch_up();
    std::string path_;
    std::uint64_t read_to_ = 0;
    std::string partial_;  // a last line still without its line end
    std::unordered_set<std::string> ids_;
};

}  // namespace zabu::forward
