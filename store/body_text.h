// A stored body is kept byte for byte as it arrived, in the set its record
// names; everything that shows, searches or quotes it reads it through here.
#pragma once
#include <string>
#include <string_view>

#include "store/index_record.h"

namespace zabu::store {

// The body text (as read from its file) as Shift-JIS for showing: converted
// from the record's set; a Shift-JIS body is returned as it is.
std::string body_text_for_showing(std::string_view stored, const IndexRecord& r);

}  // namespace zabu::store
