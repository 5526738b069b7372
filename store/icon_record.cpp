#include "store/icon_record.h"

#include <cstring>

#include "common/bytes.h"

namespace zabu::store {

namespace {
constexpr std::size_t kName = 16, kCreated = 32, kWidth = 36, kHeight = 37, kDelay = 38,
                      kPalette = 48, kImage = 112;

std::size_t bit_byte(int x, int y) { return static_cast<std::size_t>(y * 4 + x / 8); }
std::uint8_t bit_mask(int x) { return static_cast<std::uint8_t>(0x80 >> (x % 8)); }
}  // namespace

int IconRecord::pixel(int x, int y) const {
    int colour = 0;
    for (int k = 0; k < 4; ++k)
        if (planes[k * kPlaneSize + bit_byte(x, y)] & bit_mask(x)) colour |= 1 << k;
    return colour;
}

void IconRecord::pixel_set(int x, int y, int colour) {
    for (int k = 0; k < 4; ++k) {
        std::uint8_t& b = planes[k * kPlaneSize + bit_byte(x, y)];
        if (colour & (1 << k))
            b = static_cast<std::uint8_t>(b | bit_mask(x));
        else
            b = static_cast<std::uint8_t>(b & ~bit_mask(x));
    }
}

std::uint32_t IconRecord::rgb(int colour) const {
    const std::uint8_t* e = &palette[static_cast<std::size_t>(colour) * 4];
    return (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
}

platform::Picture IconRecord::picture() const {
    platform::Picture p{kIconSide, kIconSide, {}};
    p.rgb.reserve(kIconSide * kIconSide);
    for (int y = 0; y < kIconSide; ++y)
        for (int x = 0; x < kIconSide; ++x) p.rgb.push_back(rgb(pixel(x, y)));
    return p;
}

IconBytes icon_encode(const IconRecord& icon) {
    IconBytes b{};
    std::memcpy(b.data(), kIconIdent.data(), kIconIdent.size());
    put_text(b.data() + kName, 16, icon.name);
    put_u32le(b.data() + kCreated, icon.created);
    b[kWidth] = kIconSide;
    b[kHeight] = kIconSide;
    b[kDelay] = icon.delay;
    std::memcpy(b.data() + kPalette, icon.palette.data(), icon.palette.size());
    std::memcpy(b.data() + kImage, icon.planes.data(), icon.planes.size());
    return b;
}

IconRecord icon_decode(std::span<const std::uint8_t, kIconRecordSize> bytes) {
    IconRecord icon;
    icon.name = get_text(bytes.data() + kName, kName);
    icon.created = get_u32le(bytes.data() + kCreated);
    icon.delay = bytes[kDelay];
    std::memcpy(icon.palette.data(), bytes.data() + kPalette, icon.palette.size());
    std::memcpy(icon.planes.data(), bytes.data() + kImage, icon.planes.size());
    return icon;
}

bool icon_ident_ok(std::span<const std::uint8_t, kIconRecordSize> bytes) {
    return std::memcmp(bytes.data(), kIconIdent.data(), kIconIdent.size()) == 0;
}

}  // namespace zabu::store
