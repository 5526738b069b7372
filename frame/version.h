// Program identity shown in titles, reports and kept in ZABU.ENV.
#pragma once
#include <cstdint>

namespace zabu::frame {

constexpr const char* kVersion = "9.17";
constexpr std::uint16_t kRevision = 10235;
constexpr const char* kBuildDate = "Jan  6 1997";
constexpr const char* kBuildTime = "15:13:52";

}  // namespace zabu::frame
