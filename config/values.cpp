#include "config/values.h"

#include "common/colors.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "frame/report.h"

namespace zabu::config {

std::uint32_t time_value(std::string_view text, std::uint32_t default_unit) {
    std::uint32_t digits = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        digits = digits * 10 + static_cast<std::uint32_t>(text[i++] - '0');
    std::uint32_t unit = default_unit;
    if (i < text.size()) {
        switch (text[i]) {
            case 's':
            case 'S':
                unit = kSecond;
                break;
            case 'm':
            case 'M':
                unit = kMinute;
                break;
            case 'h':
            case 'H':
                unit = kHour;
                break;
            case 'd':
            case 'D':
                unit = kDay;
                break;
            case 'w':
            case 'W':
                unit = kWeek;
                break;
            default:
                break;
        }
    }
    return digits * unit;
}

namespace {

int on_off(std::string_view text) {
    if (wildcard_match(text, "ON*") == 0 || wildcard_match(text, "YES*") == 0 ||
        wildcard_match(text, "OK*") == 0)
        return 1;
    if (wildcard_match(text, "OFF*") == 0 || wildcard_match(text, "NO*") == 0) return 0;
    return -1;
}

}  // namespace

std::uint16_t switch_value(std::string_view text) {
    int v = on_off(text);
    if (v >= 0) return static_cast<std::uint16_t>(v);
    if (wildcard_match(text, "AUTO*") == 0) return 2;
    return static_cast<std::uint16_t>(parse_decimal(text));
}

std::uint16_t yesno_value(std::string_view text) {
    int v = on_off(text);
    if (v >= 0) return static_cast<std::uint16_t>(v);
    return ascii_iequal(text, "TRUE") ? 1 : 0;
}

std::uint16_t color_value(std::string_view text) {
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        // A number too long for its field wraps as the field does, never overflows.
        return static_cast<std::uint16_t>(static_cast<unsigned long>(parse_decimal(text)) * 32u +
                                          1u);
    struct Row {
        const char* english;
        const char* japanese;
        int attr;
    };
    static const Row kColors[] = {
        {"BLACK", "黒", kBlack},   {"BLUE", "青", kBlue},   {"RED", "赤", kRed},
        {"PURPLE", "紫", kPurple}, {"GREEN", "緑", kGreen}, {"CYAN", "水", kCyan},
        {"YELLOW", "黄", kYellow}, {"WHITE", "白", kWhite},
    };
    for (const auto& row : kColors)
        if (ascii_iequal(text, row.english) || text == sj(row.japanese))
            return static_cast<std::uint16_t>(row.attr);
    frame::startup_print(0, sjc("カラーコード表現が不正です[%s]"), std::string(text).c_str());
    return 0xFFFF;
}

void station_parse(std::string_view value, std::string_view allow_chars, std::string& call,
                   std::string& route) {
    auto words = split_words(value, ". =\t");
    // An empty value names no station; keep what there was.
    if (words.empty()) return;
    call.clear();
    route.clear();
    for (char c : words[0]) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  allow_chars.find(c) != std::string_view::npos;
        if (!ok || call.size() == 6) break;
        call.push_back(c);
    }
    call = ascii_upper(call);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (i > 1) route.push_back('.');
        route += ascii_upper(words[i]);
    }
}

Polling polling_parse(std::string_view value, Polling current) {
    auto words = split_words(value, " \t");
    if (words.empty()) return current;
    auto word = [&](std::size_t i, std::uint32_t otherwise) {
        return i < words.size() ? time_value(words[i], kMinute) : otherwise;
    };
    char first = words[0][0];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    if (first >= '0' && first <= '9') return {1, 3600, word(0, 0)};
    switch (first) {
        case 'A':
            return {2, word(1, 60), current.offset};
        case 'E':
            return {1, word(1, 60), word(2, 0)};
        case 'N':
            return {1, 3600, word(1, 0)};
        default:
            return current;
    }
}

}  // namespace zabu::config
