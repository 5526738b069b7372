// The ordered key table: the first row whose name equals a line's key is
// used, and the configuration dump writes the rows in this order.
#pragma once
#include <cstdint>
#include <span>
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
    kInt = 2048,       // int; the decimal is taken as 16 bits like kNumber
    kUnsigned = 4096,  // unsigned; likewise
    kLineRest = 8192,  // std::string: all after the line's first '=', blanks cut
    kRead = 16384,     // the row's own reader (a lookup, a range, a fatal check)
};

// Stores value into target; for kRead rows.
using ValueReader = void (*)(std::string_view value, void* target);

struct KeyRow {
    const char* name;
    ValueType type;
    void* target;  // the member bound, of the type's C++ type
    ValueReader read = nullptr;
};

// How a line splits into key and value.
enum class KeyForm {
    kRest,   // the key ends at '=' or a blank; the value is all after that one character
    kWords,  // key and value are the first two words between blanks ':' ',' '='
};

// The 111 rows bound to the members of cfg.
std::vector<KeyRow> key_table(Config& cfg);

// 0 when the line's key is in the table (the value is stored), -1 when not.
int key_table_apply(Config& cfg, std::string_view line);

// The same over any rows; the first row whose name equals the key (any case)
// takes the value.
int key_rows_apply(std::span<const KeyRow> rows, std::string_view line, KeyForm form);

}  // namespace zabu::config
