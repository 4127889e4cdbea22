#pragma once

#include <cstdint>
#include <initializer_list>

namespace quillmere {

/// Pixel formats; the ordinals are part of stored settings and file parameters.
enum TQmPixelFormat : std::uint8_t {
    qmnull = 0,    // no image
    qm1g = 1,      // 8 pixels a byte, leftmost pixel in the top bit; 1 white, 0 black
    qm8p = 2,      // palette index
    qm8g = 3,      // grey, 0 black to 255 white
    qm16g = 4,     // grey, unsigned 16-bit little-endian
    qm24RGB = 5,   // bytes blue, green, red
    qm32f = 6,     // grey as float, 0.0 black to 1.0 white
    qmCMYK = 7,    // bytes C, M, Y, K stored inverted (255 = no ink)
    qm48RGB = 8,   // 16-bit little-endian words red, green, blue
    qmCIELab = 9,  // byte L (L* x 2.55), signed bytes a*, b*
    qm32RGB = 10   // bytes blue, green, red and a fourth byte that is not alpha
};

inline constexpr int QmPixelFormatCount = 11;

inline constexpr std::int32_t QmBitsPerPixel[QmPixelFormatCount] = {0,  1,  8,  8,  16, 24,
                                                                    32, 32, 48, 24, 32};
inline constexpr std::int32_t QmChannelsPerPixel[QmPixelFormatCount] = {0, 1, 1, 1, 1, 3,
                                                                        1, 4, 3, 3, 4};

constexpr std::int32_t BitsPerPixelOf(TQmPixelFormat format) {
    return format < QmPixelFormatCount ? QmBitsPerPixel[format] : 0;
}

constexpr std::int32_t ChannelsPerPixelOf(TQmPixelFormat format) {
    return format < QmPixelFormatCount ? QmChannelsPerPixel[format] : 0;
}

/// Bytes of one row of `width` pixels of `bitCount` bits, padded to `bitAlignment` bits.
/// Computed in 64 bits; 0 for a non-positive width or alignment.
constexpr std::int64_t QmRowLen(std::int32_t width, std::int32_t bitCount,
                                std::int32_t bitAlignment) {
    if (width <= 0 || bitCount <= 0 || bitAlignment <= 0) {
        return 0;
    }
    const std::int64_t bits = std::int64_t{width} * bitCount;
    return (bits + bitAlignment - 1) / bitAlignment * (bitAlignment / 8);
}

/// A set of pixel formats, bit n standing for ordinal n.
class TQmPixelFormatSet {
  public:
    constexpr TQmPixelFormatSet() = default;
    constexpr TQmPixelFormatSet(std::initializer_list<TQmPixelFormat> formats) {
        for (TQmPixelFormat format : formats) {
            Include(format);
        }
    }

    constexpr void Include(TQmPixelFormat format) {
        fBits = static_cast<std::uint16_t>(fBits | (1u << format));
    }
    constexpr bool Contains(TQmPixelFormat format) const { return (fBits >> format) & 1u; }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr std::uint16_t Bits() const { return fBits; }

  private:
    std::uint16_t fBits = 0;
};

}  // namespace quillmere
