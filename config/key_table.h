// The ordered key table: the first row whose name equals a line's key is
// used, and the configuration dump writes the rows in this order.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace zabu::config {

enum class ValueType : std::uint16_t {
    kText = 1,
    kNumber = 2,
    kLines = 4,
    kDaySpan = 8,
    kSpans24 = 16,
    kSwitch = 32,
    kColor = 64,
    kSecondSpan = 128,
    kLongNumber = 512,
    kYesNo = 1024,
};

struct KeyRow {
    const char* name;
    ValueType type;
    void* target;  // the member of the Config, of the type's C++ type
};

// The 111 rows bound to the members of cfg.
std::vector<KeyRow> key_table(Config& cfg);

// 0 when the line's key is in the table (the value is stored), -1 when not.
int key_table_apply(Config& cfg, std::string_view line);

}  // namespace zabu::config
