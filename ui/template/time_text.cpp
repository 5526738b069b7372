#include "ui/template/time_text.h"

#include "common/time_text.h"

namespace zabu::ui {

std::string rfc_date(std::int64_t t, std::string_view timezone) {
    std::string out = time_text("%a, %d %b %y %H:%M:%S ", t);
    out += timezone;
    return out;
}

}  // namespace zabu::ui
