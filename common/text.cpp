#include "common/text.h"

#include <cstdio>
#include <unordered_map>

#include "common/sjis.h"
#include "platform/text_codec.h"

namespace zabu {

std::string string_vprintf(const char* fmt, std::va_list ap) {
    std::va_list copy;
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string string_printf(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::string s = string_vprintf(fmt, ap);
    va_end(ap);
    return s;
}

const std::string& sj(const char* utf8_literal) {
    static std::unordered_map<const char*, std::string> cache;
    auto it = cache.find(utf8_literal);
    if (it == cache.end())
        it = cache.emplace(utf8_literal, platform::utf8_to_sjis(utf8_literal)).first;
    return it->second;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string strip_crlf(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

bool line_keep(std::string& line, std::size_t keep) {
    if (line.size() <= keep) return false;
    line.resize(sjis_whole_len(std::string_view(line).substr(0, keep)));
    return true;
}

bool file_line_get(std::FILE* f, std::string& out, std::size_t keep, bool* cut) {
    out.clear();
    *cut = false;
    int c = std::getc(f);
    if (c == EOF) return false;
    // One byte more than kept: a CR there is the line's end, not its text.
    for (; c != EOF && c != '\n'; c = std::getc(f)) {
        if (out.size() <= keep)
            out += static_cast<char>(c);
        else
            *cut = true;
    }
    out = strip_crlf(out);
    if (line_keep(out, keep)) *cut = true;
    return true;
}

bool text_line_get(std::string_view text, std::size_t& pos, std::string& out, std::size_t keep,
                   bool* cut) {
    out.clear();
    *cut = false;
    if (pos >= text.size()) return false;
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    // Only what can be kept is copied: a line of megabytes costs nothing.
    std::size_t take = 0;
    for (std::size_t i = pos; i < end && out.size() <= keep; ++i, ++take)
        if (text[i] != '\r') out += text[i];
    if (take < end - pos) *cut = true;
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (line_keep(out, keep)) *cut = true;
    return true;
}

std::vector<std::string> split_words(std::string_view s, std::string_view delims) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && delims.find(s[i]) != std::string_view::npos) ++i;
        std::size_t start = i;
        while (i < s.size() && delims.find(s[i]) == std::string_view::npos) ++i;
        if (i > start) words.emplace_back(s.substr(start, i - start));
    }
    return words;
}

long parse_decimal(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    unsigned long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        v = v * 10 + static_cast<unsigned long>(s[i++] - '0');
    return static_cast<long>(neg ? 0 - v : v);
}

}  // namespace zabu
