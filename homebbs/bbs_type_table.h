// The BBS table as a connection script asks it for a type by name.
#pragma once
#include <string_view>

#include "atl/link_host.h"
#include "homebbs/bbs_table.h"

namespace zabu::homebbs {

class BbsTypeTable : public atl::BbsTypes {
  public:
    int bbs_type_find(std::string_view name) override { return homebbs::bbs_type_find(name); }
};

}  // namespace zabu::homebbs
