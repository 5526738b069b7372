#include "platform/text_codec.h"

#include <iconv.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sjis_byte.h"

namespace zabu::platform {
namespace {

// One converter per direction, opened on first use and kept for the run.
struct Converter {
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    // Converts one unit; false when iconv refuses it.
    bool convert(std::string_view in, std::string& out) {
        if (cd == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char buf[16];
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1))
            return false;
        if (src_left != 0) return false;
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return true;
    }
};

// Length of the UTF-8 sequence at s[i] when its lead and continuation bytes
// are all there; 1 for a byte that starts no whole sequence, so a stray byte
// (a Latin-1 file name, say) never swallows the text after it.
std::size_t utf8_len(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

}  // namespace

namespace {

// What CP932 makes of each unit of one or two bytes, asked of iconv once:
// received text and the screen bring the same few hundred characters again
// and again. An entry holds the UTF-8 bytes (at most three: every CP932
// character is in the BMP) in its low 24 bits and their count above them;
// 0 is a unit not asked yet.
class Utf8Units {
  public:
    // Writes the unit's UTF-8 at d (room for three bytes); the count written.
    std::size_t put(const unsigned char* unit, std::size_t n, char* d) {
        std::uint32_t& e = n == 1 ? singles_[unit[0]] : pair(unit[0], unit[1]);
        if (e == 0) e = look_up(unit, n);
        d[0] = static_cast<char>(e);
        d[1] = static_cast<char>(e >> 8);
        d[2] = static_cast<char>(e >> 16);
        return e >> 24;
    }

  private:
    std::uint32_t& pair(unsigned char lead, unsigned char trail) {
        if (pairs_.empty()) pairs_.resize(0x10000);
        return pairs_[lead << 8 | trail];
    }
    // A unit iconv refuses, or that gives no single character, is one
    // replacement character.
    std::uint32_t look_up(const unsigned char* unit, std::size_t n) {
        std::string u;
        if (!conv_.convert(std::string_view(reinterpret_cast<const char*>(unit), n), u) ||
            u.empty() || u.size() > 3)
            u = "\xEF\xBF\xBD";
        std::uint32_t e = static_cast<std::uint32_t>(u.size()) << 24;
        for (std::size_t i = 0; i < u.size(); ++i)
            e |= static_cast<std::uint32_t>(static_cast<unsigned char>(u[i])) << (8 * i);
        return e;
    }
    Converter conv_{"UTF-8", "CP932"};
    std::uint32_t singles_[256] = {};
    std::vector<std::uint32_t> pairs_;
};

}  // namespace

void sjis_to_utf8_append(std::string_view sjis, std::string& out) {
    static Utf8Units units;
    const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    // No byte gives more than three.
    const std::size_t start = out.size();
    out.resize(start + 3 * n);
    char* d = out.data() + start;
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs are most of any text: eight bytes are copied at a time
        // (there is room for them), up to the first that is not ASCII.
        while (std::endian::native == std::endian::little && i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            std::memcpy(d, &word, 8);
            std::uint64_t high = word & 0x8080808080808080u;
            std::size_t ascii = high ? static_cast<std::size_t>(std::countr_zero(high)) / 8 : 8;
            i += ascii;
            d += ascii;
            if (ascii < 8) break;
        }
        while (i < n && s[i] < 0x80) *d++ = static_cast<char>(s[i++]);
        if (i == n) break;
        std::size_t unit = (sjis_lead_byte(s[i]) && i + 1 < n) ? 2 : 1;
        d += units.put(s + i, unit, d);
        i += unit;
    }
    out.resize(static_cast<std::size_t>(d - out.data()));
}

std::string sjis_to_utf8(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() * 3 / 2);
    sjis_to_utf8_append(sjis, out);
    return out;
}

namespace {
Converter& to_cp932() {
    static Converter conv("CP932", "UTF-8");
    return conv;
}
}  // namespace

bool utf8_char_to_sjis(std::string_view utf8_char, std::string& out) {
    return to_cp932().convert(utf8_char, out);
}

std::string utf8_to_sjis(std::string_view utf8) {
    Converter& conv = to_cp932();
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::size_t n = utf8_len(utf8, i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (!conv.convert(utf8.substr(i, n), out)) {
            out.push_back('?');
        }
        i += n;
    }
    return out;
}

}  // namespace zabu::platform
