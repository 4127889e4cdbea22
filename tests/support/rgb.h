#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/bitmap.h"

namespace quillmere::testing {

/// The colour of a pixel of the formats readers produce, as R, G, B.
inline std::array<std::uint8_t, 3> PixelRgb(const TQmBitmap& image, std::int32_t x,
                                            std::int32_t y) {
    const std::uint8_t* row = image.RowPointer(y);
    switch (image.PixelFormat()) {
        case qm1g: {
            const std::uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
            return {v, v, v};
        }
        case qm8g:
            return {row[x], row[x], row[x]};
        case qm8p: {
            TRGB entry;
            image.GetPaletteEntry(row[x], entry);
            return {entry.r, entry.g, entry.b};
        }
        default: {
            const std::uint8_t* p = row + 3 * x;
            return {p[2], p[1], p[0]};
        }
    }
}

/// The whole image as R, G, B, top row first.
inline std::vector<std::uint8_t> ImageRgb(const TQmBitmap& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()) *
                3);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const auto pixel = PixelRgb(image, x, y);
            rgb.insert(rgb.end(), pixel.begin(), pixel.end());
        }
    }
    return rgb;
}

/// The largest difference between two R, G, B buffers in any channel; 256 when their sizes
/// differ.
inline int MaxChannelDifference(const std::vector<std::uint8_t>& a,
                                const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) {
        return 256;
    }
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

}  // namespace quillmere::testing
