#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "image/bitmap.h"
#include "image/geometry_types.h"

namespace quillmere::bench {

/// A photo-sized qm24RGB image of width x height: the binary PPM named by QM_BENCH_PPM when set
/// (the comparison script decodes a real photo into one), resampled to that size if it has
/// another, otherwise smooth gradients with fine texture, which cost the geometry operations the
/// same as a photo: their loops do not depend on the pixel values.
inline void LoadBenchImage(TQmBitmap& image, std::int32_t width, std::int32_t height) {
    if (const char* path = std::getenv("QM_BENCH_PPM"); path != nullptr && *path != '\0') {
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        std::int32_t w = 0, h = 0, maxValue = 0;
        in >> magic >> w >> h >> maxValue;
        in.get();
        if (magic == "P6" && maxValue == 255 && image.Allocate(w, h, qm24RGB)) {
            for (std::int32_t y = 0; y < h && in; ++y) {
                std::uint8_t* row = image.RowPointer(y);
                in.read(reinterpret_cast<char*>(row), std::streamsize{3} * w);
                for (std::int32_t x = 0; x < w; ++x) {
                    std::swap(row[3 * x], row[3 * x + 2]);  // RGB on file, BGR in memory
                }
            }
            image.Resample(width, height, rfLanczos3, false, false);
            return;
        }
    }
    image.Allocate(width, height, qm24RGB);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (std::int32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
        }
    }
}

}  // namespace quillmere::bench
