// Which partners a message goes to: the [distribution] rules, the
// [distribution-swap] list of BBS names rewritten in incoming addresses, and
// the address completion that also asks the friend database.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/distributor.h"
#include "store/index_record.h"

namespace zabu::forward {

// The friend database as the address completion asks it.
class FriendHomes {
  public:
    virtual ~FriendHomes() = default;
    struct Home {
        std::string bbs;    // the friend's home BBS
        std::string route;  // its hierarchical route
    };
    // The home BBS of the friend with this callsign.
    virtual std::optional<Home> friend_home(std::string_view callsign) = 0;
    // The route of the first friend whose home BBS is bbs.
    virtual std::optional<std::string> friend_route_of_bbs(std::string_view bbs) = 0;
};

// Without a friend database no friend is known, so an address stays as the
// message gave it.
class NoFriendHomes : public FriendHomes {
  public:
    std::optional<Home> friend_home(std::string_view) override { return std::nullopt; }
    std::optional<std::string> friend_route_of_bbs(std::string_view) override {
        return std::nullopt;
    }
};

struct DistributionRule {
    std::string to, bbs, from, subject;  // patterns
    struct Target {
        std::string forward_id;
        bool plus = false;  // written "+ID": forwarding to it ends forwarding to all
    };
    std::vector<Target> targets;
};

class Distribution : public store::Distributor {
  public:
    // Reads [distribution] once; a missing section is fatal 65. A line with
    // fewer than four fields is shown and skipped.
    static Distribution load(const std::string& cfg_path);
    explicit Distribution(std::vector<DistributionRule> rules) : rules_(std::move(rules)) {}

    // The first matching rule sets its forward IDs to be forwarded (and '+'
    // marks); a pending slot then makes the record W. A message without a To
    // BBS is never distributed.
    void distribute(store::IndexRecord& r) const override;
    const std::vector<DistributionRule>& rules() const { return rules_; }

  private:
    std::vector<DistributionRule> rules_;
};

struct SwapEntry {
    std::string name;         // upper case, at most 9 characters
    std::string replacement;  // may be empty
};

class SwapList {
  public:
    // Reads [distribution-swap]; a missing section means no swaps.
    static SwapList load(const std::string& cfg_path);
    explicit SwapList(std::vector<SwapEntry> entries = {}) : entries_(std::move(entries)) {}
    // The first entry named bbs.
    const SwapEntry* find(std::string_view bbs) const;
    const std::vector<SwapEntry>& entries() const { return entries_; }

  private:
    std::vector<SwapEntry> entries_;
};

// Completes the address of a message received by a forwarding protocol or
// posted here, and marks where it came from (forward_id, unless a swap
// rewrote its BBS so that it may go back there).
void address_complete(store::IndexRecord& r, std::string_view forward_id, const SwapList& swaps,
                      FriendHomes& friends, const std::string& allow_field_char);

}  // namespace zabu::forward
