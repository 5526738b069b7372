#include "common/callsign.h"

#include <cctype>
#include <string>

#include "common/text.h"

namespace zabu {

namespace {
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int callsign_test(std::string_view t) {
    if (t.size() <= 3) return 2;
    char c0 = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if (c0 == '7' || c0 == '8' || c0 == 'J') return is_digit(t[2]) ? 1 : 2;
    bool lld = is_letter(t[0]) && is_letter(t[1]) && is_digit(t[2]);
    bool dld = is_digit(t[0]) && is_letter(t[1]) && is_digit(t[2]);
    bool ldl = is_letter(t[0]) && is_digit(t[1]) && is_letter(t[2]);
    return lld || dld || ldl ? 1 : 2;
}

int callsign_check(std::string_view call) {
    std::string c = ascii_upper(call);
    if (c.size() < 5) return 0;
    if (c[0] == 'J') {
        char s = c[1];
        if (s < 'A' || s > 'S' || s == 'B' || s == 'C') return 0;
        if (s == 'D' && c[2] != '1') return 0;
        return digit(c[2]) && upper_letter(c[3]) && upper_letter(c[4]);
    }
    if (c[0] == '7' || c[0] == '8') {
        if (c[1] < 'J' || c[1] > 'S') return 0;
        return digit(c[2]) && upper_letter(c[3]) && upper_letter(c[4]);
    }
    if (c[0] == 'H' && c[1] == 'L') return digit(c[2]) && upper_letter(c[3]);
    return 0;
}

}  // namespace zabu
