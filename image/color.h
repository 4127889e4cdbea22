#pragma once

#include <cstdint>

namespace quillmere {

/// One palette entry or 24-bit pixel: blue, green, red, in that byte order.
struct TRGB {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;

    friend bool operator==(const TRGB&, const TRGB&) = default;
};
static_assert(sizeof(TRGB) == 3, "palettes and pixel rows are read as packed TRGB arrays");

/// A colour value 0x00BBGGRR: red in the low byte. The high byte carries no colour.
using TColor = std::uint32_t;

constexpr std::uint8_t ColorRed(TColor color) {
    return static_cast<std::uint8_t>(color);
}
constexpr std::uint8_t ColorGreen(TColor color) {
    return static_cast<std::uint8_t>(color >> 8);
}
constexpr std::uint8_t ColorBlue(TColor color) {
    return static_cast<std::uint8_t>(color >> 16);
}
constexpr std::uint8_t ColorHighByte(TColor color) {
    return static_cast<std::uint8_t>(color >> 24);
}

constexpr TColor RGBToColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor{r} | (TColor{g} << 8) | (TColor{b} << 16);
}

constexpr TRGB ColorToTRGB(TColor color) {
    return TRGB{ColorBlue(color), ColorGreen(color), ColorRed(color)};
}

/// A CMYK pixel, each byte stored inverted: 255 is no ink, 0 full ink.
struct TCMYK {
    std::uint8_t c = 0;
    std::uint8_t m = 0;
    std::uint8_t y = 0;
    std::uint8_t k = 0;

    friend bool operator==(const TCMYK&, const TCMYK&) = default;
};
static_assert(sizeof(TCMYK) == 4);

/// A CIE L*a*b* pixel: L* x 2.55 in an unsigned byte, a* and b* in signed bytes.
struct TCIELab {
    std::uint8_t l = 0;
    std::int8_t a = 0;
    std::int8_t b = 0;

    friend bool operator==(const TCIELab&, const TCIELab&) = default;
};
static_assert(sizeof(TCIELab) == 3);

}  // namespace quillmere
