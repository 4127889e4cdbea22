#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/bitmap.h"
#include "image/color.h"

namespace quillmere::testing {

/// Bytes of the pixels of a row, padding excluded.
inline std::size_t PixelBytes(const TQmBitmap& image) {
    return static_cast<std::size_t>((std::int64_t{image.Width()} * image.BitCount() + 7) / 8);
}

/// Writes a pattern that differs from row to row and from byte to byte.
inline void PaintPattern(TQmBitmap& image, int seed = 0) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (std::size_t i = 0; i < PixelBytes(image); ++i) {
            row[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(y) * 13 +
                                               static_cast<std::size_t>(seed));
        }
    }
}

/// The pixel bytes of row y, padding excluded.
inline std::vector<std::uint8_t> RowBytes(const TQmBitmap& image, std::int32_t y) {
    const std::uint8_t* row = image.RowPointer(y);
    return std::vector<std::uint8_t>(row, row + PixelBytes(image));
}

/// A colour given in the usual R, G, B order (TRGB keeps the bytes as B, G, R).
inline TRGB Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TRGB{b, g, r};
}

/// The pixel at (x, y) of a qm24RGB or qm32RGB image.
inline TRGB GetRGB(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    TRGB pixel;
    std::memcpy(&pixel, image.GetSegment(y, x), sizeof pixel);
    return pixel;
}

inline void SetRGB(TQmBitmap& image, std::int32_t x, std::int32_t y, TRGB pixel) {
    std::memcpy(image.GetSegment(y, x), &pixel, sizeof pixel);
}

}  // namespace quillmere::testing
