// The forwarding distribution a stored message goes through; the forwarding
// module implements it with the [distribution] rules.
#pragma once
#include "store/index_record.h"

namespace zabu::store {

class Distributor {
  public:
    virtual ~Distributor() = default;
    // Sets the forward slots the rules name (and W when one is pending).
    virtual void distribute(IndexRecord& r) const = 0;
};

// For what stores messages with no forwarding beside it (tools, unit tests,
// a station built without the forwarding module): the slots stay as filled.
class NoDistribution final : public Distributor {
  public:
    void distribute(IndexRecord&) const override {}
};

}  // namespace zabu::store
