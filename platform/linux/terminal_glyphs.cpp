#include "platform/linux/terminal_glyphs.h"

#include <cwchar>
#include <string>

#include "platform/sjis_byte.h"
#include "platform/text_codec.h"

namespace zabu::platform {

namespace {

bool lead_byte(std::uint8_t c) { return sjis_lead_byte(c); }
bool trail_byte(std::uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Decodes one UTF-8 character; 0 when the text is not exactly one.
wchar_t utf8_char(const std::string& s) {
    std::mbstate_t st{};
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, s.data(), s.size(), &st);
    if (n == 0 || n > s.size() || n != s.size()) return 0;
    return wc;
}

}  // namespace

wchar_t GlyphTable::single(std::uint8_t b) const {
    if (b == 0x1E) return L'\u2191';
    if (b == 0x1F) return L'\u2193';
    if (b >= 0x20 && b <= 0x7E) return static_cast<wchar_t>(b);
    if (b >= 0xA1 && b <= 0xDF) return static_cast<wchar_t>(0xFF61 + (b - 0xA1));
    if (b < 0x20) return L' ';
    return L'\uFFFD';
}

wchar_t GlyphTable::pair(std::uint8_t lead, std::uint8_t trail, int* width) {
    if (cache_.empty()) cache_.assign(65536, -1);
    std::int32_t& slot = cache_[static_cast<std::size_t>(lead) * 256 + trail];
    if (slot < 0) {
        char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        wchar_t wc = utf8_char(sjis_to_utf8(std::string_view(two, 2)));
        int w = wc ? ::wcwidth(wc) : 0;
        if (wc == L'\uFFFD') w = 0;  // undecodable: shown as a replacement below
        if (w < 0) w = 0;
        if (w > 2) w = 2;
        slot = static_cast<std::int32_t>(wc & 0xFFFFFF) | (w << 24);
    }
    *width = slot >> 24;
    return static_cast<wchar_t>(slot & 0xFFFFFF);
}

void row_glyphs(const Cell* cells, int n, GlyphTable& table, std::vector<Glyph>& out) {
    int c = 0;
    while (c < n) {
        std::uint8_t b = cells[c].ch;
        std::uint8_t a = cells[c].attr;
        if (cells_paired(cells, n, c)) {
            int w = 0;
            wchar_t wc = trail_byte(cells[c + 1].ch) ? table.pair(b, cells[c + 1].ch, &w) : 0;
            if (w == 2) {
                out.push_back({wc, c, 2, a});
            } else {
                out.push_back({w == 1 ? wc : L'\uFFFD', c, 1, a});
                out.push_back({L' ', c + 1, 1, a});
            }
            c += 2;
            continue;
        }
        // Half a character whose partner is gone, or a lead byte on its own:
        // never shown, and never paired with the cell after it.
        if (cells[c].part != kCellWhole || lead_byte(b))
            out.push_back({L' ', c, 1, a});
        else
            out.push_back({table.single(b), c, 1, a});
        ++c;
    }
}

}  // namespace zabu::platform
