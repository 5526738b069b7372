#include "platform/text_codec.h"

#include <iconv.h>

#include <cstring>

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

std::string sjis_to_utf8(std::string_view sjis) {
    static Converter conv("UTF-8", "CP932");
    std::string out;
    out.reserve(sjis.size() * 3 / 2);
    std::size_t i = 0;
    while (i < sjis.size()) {
        unsigned char c = static_cast<unsigned char>(sjis[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t n = (sjis_lead_byte(c) && i + 1 < sjis.size()) ? 2 : 1;
        if (!conv.convert(sjis.substr(i, n), out)) out += "\xEF\xBF\xBD";
        i += n;
    }
    return out;
}

std::string utf8_to_sjis(std::string_view utf8) {
    static Converter conv("CP932", "UTF-8");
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
