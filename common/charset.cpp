#include "common/charset.h"

#include <array>
#include <cstdint>

#include "common/sjis.h"
#include "common/text.h"
#include "platform/text_codec.h"

namespace zabu {
namespace {

constexpr std::string_view kGeta = "\x81\xAC";  // 〓
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

struct SetName {
    Charset set;
    const char* name;
};
constexpr SetName kSetNames[] = {{Charset::kSjis, "SJIS"},
                                 {Charset::kUtf8, "UTF-8"},
                                 {Charset::kLatin1, "LATIN-1"},
                                 {Charset::kAuto, "AUTO"}};

// The code point of the UTF-8 sequence at s[i] and its length; length 0 when
// the bytes there are no well-formed sequence (overlong forms, surrogates and
// anything past U+10FFFF included).
struct Decoded {
    char32_t cp;
    std::size_t len;
};
Decoded utf8_decode(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                      : b >= 0xE0 && b <= 0xEF ? 3
                      : b >= 0xF0 && b <= 0xF4 ? 4
                                               : 0;
    if (len == 0 || i + len > s.size()) return {0, 0};
    char32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return {0, 0};
        cp = cp << 6 | (c & 0x3F);
    }
    const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, len};
}

void utf8_put(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Shift-JIS has no accented Latin letters: what a reader of the screen
// recognises in their place. Indexed from U+00C0; empty where CP932 itself
// has the character (× ÷).
// clang-format off
constexpr std::array<const char*, 64> kLatinFold = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
};
// clang-format on

const char* latin_fold(char32_t cp) {
    if (cp >= 0xC0 && cp <= 0xFF && *kLatinFold[cp - 0xC0]) return kLatinFold[cp - 0xC0];
    switch (cp) {
        case 0x152:
            return "OE";
        case 0x153:
            return "oe";
        case 0x178:
            return "Y";
        case 0x2013:
            return "-";
        default:
            return nullptr;
    }
}

// One character (code point cp, its UTF-8 bytes utf8) into Shift-JIS.
void sjis_put(char32_t cp, std::string_view utf8, Converted& out) {
    if (cp < 0x80) {
        out.text.push_back(static_cast<char>(cp));
        return;
    }
    if (platform::utf8_char_to_sjis(utf8, out.text)) return;
    if (const char* near = latin_fold(cp)) {
        out.text += near;
        ++out.approximated;
        return;
    }
    out.text += kGeta;
    ++out.replaced;
}

Converted utf8_to_sjis_counted(std::string_view text) {
    Converted out;
    out.text.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = utf8_decode(text, i);
        if (d.len == 0) {
            out.text += kGeta;
            ++out.replaced;
            ++i;
            continue;
        }
        sjis_put(d.cp, text.substr(i, d.len), out);
        i += d.len;
    }
    return out;
}

Converted latin1_to_sjis(std::string_view text) {
    Converted out;
    out.text.reserve(text.size());
    std::string one;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        one.clear();
        utf8_put(b, one);
        sjis_put(b, one, out);
    }
    return out;
}

// The code point of one Shift-JIS character; none when CP932 has no such
// character.
std::optional<char32_t> sjis_code_point(std::string_view unit) {
    const std::string u = platform::sjis_to_utf8(unit);
    if (u == kUtf8Replacement) return std::nullopt;
    const Decoded d = utf8_decode(u, 0);
    if (d.len == 0 || d.len != u.size()) return std::nullopt;
    return d.cp;
}

Converted sjis_to_latin1(std::string_view sjis) {
    Converted out;
    out.text.reserve(sjis.size());
    for (std::size_t i = 0; i < sjis.size();) {
        const std::size_t n = sjis_char_len(sjis, i);
        const auto b = static_cast<unsigned char>(sjis[i]);
        const std::optional<char32_t> cp =
            b < 0x80 ? std::optional<char32_t>(b) : sjis_code_point(sjis.substr(i, n));
        i += n;
        if (cp && (*cp < 0x80 || (*cp >= 0xA0 && *cp <= 0xFF))) {
            out.text.push_back(static_cast<char>(*cp));
        } else if (cp && *cp >= 0xFF01 && *cp <= 0xFF5E) {  // full-width ASCII
            out.text.push_back(static_cast<char>(*cp - 0xFEE0));
            ++out.approximated;
        } else if (cp && *cp == 0x3000) {  // full-width blank
            out.text.push_back(' ');
            ++out.approximated;
        } else {
            out.text.push_back('?');
            ++out.replaced;
        }
    }
    return out;
}

Converted sjis_to_utf8_counted(std::string_view sjis) {
    Converted out{platform::sjis_to_utf8(sjis)};
    for (std::size_t at = 0; (at = out.text.find(kUtf8Replacement, at)) != std::string::npos;
         at += kUtf8Replacement.size())
        ++out.replaced;
    return out;
}

Converted utf8_cleaned(std::string_view text) {
    Converted out;
    out.text.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = utf8_decode(text, i);
        if (d.len == 0) {
            out.text += kUtf8Replacement;
            ++out.replaced;
            ++i;
        } else {
            out.text.append(text.substr(i, d.len));
            i += d.len;
        }
    }
    return out;
}

Converted latin1_to_utf8(std::string_view text) {
    Converted out;
    out.text.reserve(text.size() * 2);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0) {
            out.text += kUtf8Replacement;
            ++out.replaced;
        } else {
            utf8_put(b, out.text);
        }
    }
    return out;
}

// UTF-8 straight into Latin-1: the letters both hold stay letters rather
// than going through Shift-JIS, which would make u of ü.
Converted utf8_to_latin1(std::string_view text) {
    Converted out;
    out.text.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = utf8_decode(text, i);
        i += d.len == 0 ? 1 : d.len;
        if (d.len != 0 && (d.cp < 0x80 || (d.cp >= 0xA0 && d.cp <= 0xFF))) {
            out.text.push_back(static_cast<char>(d.cp));
        } else {
            out.text.push_back('?');
            ++out.replaced;
        }
    }
    return out;
}

// Valid UTF-8 holding at least one multibyte sequence.
bool utf8_with_multibyte(std::string_view text) {
    bool multibyte = false;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = utf8_decode(text, i);
        if (d.len == 0) return false;
        multibyte |= d.len > 1;
        i += d.len;
    }
    return multibyte;
}

bool ascii_alnum(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Whether text reads as Shift-JIS someone wrote (see charset_detect).
bool sjis_plausible(std::string_view text) {
    enum class Kind { kOther, kWord, kKana };  // kWord: ASCII letter/digit or double-byte
    Kind prev = Kind::kOther;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        Kind kind = Kind::kOther;
        if (b < 0x80) {
            kind = ascii_alnum(b) ? Kind::kWord : Kind::kOther;
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            kind = Kind::kKana;
            ++i;
        } else if (sjis_lead(b) && i + 1 < text.size()) {
            const auto t = static_cast<unsigned char>(text[i + 1]);
            if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
            if (b >= 0xF0 && b <= 0xF9) return false;
            if (!sjis_code_point(text.substr(i, 2))) return false;
            kind = Kind::kWord;
            i += 2;
        } else {
            return false;
        }
        if ((prev == Kind::kKana && kind == Kind::kWord) ||
            (prev == Kind::kWord && kind == Kind::kKana))
            return false;
        prev = kind;
    }
    return true;
}

}  // namespace

std::optional<Charset> charset_parse(std::string_view name) {
    for (const auto& n : kSetNames)
        if (ascii_iequal(name, n.name)) return n.set;
    return std::nullopt;
}

const char* charset_name(Charset set) {
    for (const auto& n : kSetNames)
        if (n.set == set) return n.name;
    return "SJIS";
}

Charset charset_detect(std::string_view text) {
    return utf8_with_multibyte(text) && !sjis_plausible(text) ? Charset::kUtf8 : Charset::kSjis;
}

Charset charset_resolve(std::string_view text, Charset set) {
    return set == Charset::kAuto ? charset_detect(text) : set;
}

Converted text_to_sjis(std::string_view text, Charset set) {
    switch (charset_resolve(text, set)) {
        case Charset::kUtf8:
            return utf8_to_sjis_counted(text);
        case Charset::kLatin1:
            return latin1_to_sjis(text);
        default:
            return Converted{std::string(text)};
    }
}

Converted text_from_sjis(std::string_view sjis, Charset set) {
    switch (set) {
        case Charset::kUtf8:
            return sjis_to_utf8_counted(sjis);
        case Charset::kLatin1:
            return sjis_to_latin1(sjis);
        default:
            return Converted{std::string(sjis)};
    }
}

Converted text_to_utf8(std::string_view text, Charset set) {
    switch (charset_resolve(text, set)) {
        case Charset::kUtf8:
            return utf8_cleaned(text);
        case Charset::kLatin1:
            return latin1_to_utf8(text);
        default:
            return sjis_to_utf8_counted(text);
    }
}

Converted text_convert(std::string_view text, Charset from, Charset to) {
    from = charset_resolve(text, from);
    if (to == Charset::kAuto || from == to) return Converted{std::string(text)};
    if (from == Charset::kSjis) return text_from_sjis(text, to);
    if (to == Charset::kSjis) return text_to_sjis(text, from);
    if (to == Charset::kUtf8) return text_to_utf8(text, from);
    return utf8_to_latin1(text);
}

}  // namespace zabu
