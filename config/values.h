// Parsers of configuration values, shared with port sections, scripts,
// the file server and the polling setting.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zabu::config {

constexpr std::uint32_t kSecond = 1;
constexpr std::uint32_t kMinute = 60;
constexpr std::uint32_t kHour = 3600;
constexpr std::uint32_t kDay = 86400;
constexpr std::uint32_t kWeek = 604800;

// Digits then an optional unit letter S M H D W (only the first character
// after the digits counts); no or another letter means default_unit.
std::uint32_t time_value(std::string_view text, std::uint32_t default_unit);
// ON*/YES*/OK* 1, OFF*/NO* 0, AUTO* 2, else the decimal value.
std::uint16_t switch_value(std::string_view text);
// ON*/YES*/OK* 1, OFF*/NO* 0, exactly TRUE 1, anything else 0.
std::uint16_t yesno_value(std::string_view text);
// A digit first: n*32+1; else the English (any case) or Japanese name; 0xFFFF
// and a start-up report line when nothing matches.
std::uint16_t color_value(std::string_view text);

// @MYCALL / @HOMEBBS: "qq0aaa.fkok.jpn" -> "QQ0AAA", "FKOK.JPN".
void station_parse(std::string_view value, std::string_view allow_chars, std::string& call,
                   std::string& route);

struct Polling {
    int mode;
    std::uint32_t interval;
    std::uint32_t offset;
};
// @POLLING-INTERVAL forms; an unknown form leaves `current` as it is.
Polling polling_parse(std::string_view value, Polling current);

}  // namespace zabu::config
