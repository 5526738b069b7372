#include "ui/template/macro_text.h"

#include "common/text.h"

namespace zabu::ui {

std::string free_space_text(std::int64_t free_bytes) {
    static constexpr const char* kUnits[] = {"", "K", "M", "G"};
    int unit = 0;
    while (free_bytes > 2048 && unit < 3) {
        free_bytes /= 1024;
        ++unit;
    }
    return string_printf("%lld%s", static_cast<long long>(free_bytes), kUnits[unit]);
}

std::string access_count_text(unsigned access_count, unsigned record_access_count) {
    if (record_access_count == 0) return "First";
    if (access_count % 100 == 0) return string_printf(sjc("%u回記念"), access_count);
    return string_printf("%u", access_count);
}

std::string status_letters(std::uint8_t flags) {
    static constexpr char kLetters[] = "SHOUWKFY";
    std::string out;
    for (int bit = 0; bit < 8; ++bit)
        if (flags & (0x80 >> bit)) out.push_back(kLetters[bit]);
    return out;
}

}  // namespace zabu::ui
