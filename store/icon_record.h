// The 624-byte icon record of ZABU.ICO and ZABUMAIL.ICO (files of records
// with no header), field by field, little-endian.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace zabu::store {

constexpr std::size_t kIconRecordSize = 624;
constexpr int kIconSide = 32;
constexpr std::size_t kPlaneSize = 128;
// The identification, its zero byte included.
constexpr std::string_view kIconIdent{"ZABUICON_861\0", 13};

constexpr const char* kIconFile = "ZABU.ICO";
constexpr const char* kMailIconFile = "ZABUMAIL.ICO";

using IconBytes = std::array<std::uint8_t, kIconRecordSize>;

struct IconRecord {
    std::string name;  // at most 15 bytes are kept
    std::uint32_t created = 0;
    std::uint8_t delay = 0;  // 0: shown; n: a frame passed over after n - 1 frame waits
    std::array<std::uint8_t, 64> palette{};             // 16 x blue, green, red, reserved
    std::array<std::uint8_t, 4 * kPlaneSize> planes{};  // four planes, rows from the top

    // The colour number (0-15) of a pixel, x and y from the top left.
    int pixel(int x, int y) const;
    void pixel_set(int x, int y, int colour);
    // Palette entry as 0xRRGGBB.
    std::uint32_t rgb(int colour) const;
    // The 32 x 32 picture in the palette's colours.
    platform::Picture picture() const;
};

IconBytes icon_encode(const IconRecord& icon);
// Reads every field; the identification is not checked here.
IconRecord icon_decode(std::span<const std::uint8_t, kIconRecordSize> bytes);
bool icon_ident_ok(std::span<const std::uint8_t, kIconRecordSize> bytes);

}  // namespace zabu::store
