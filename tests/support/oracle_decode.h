#pragma once

#include <stdio.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/bitmap.h"

namespace quillmere::testing {

/// Decodes an image file with ImageMagick's `convert` into a qm24RGB image, for tests that need
/// real photographs before our own readers exist for their format. False when ImageMagick is
/// not installed or cannot read the file.
inline bool DecodeWithImageMagick(const std::filesystem::path& file, TQmBitmap& image) {
    const std::string command = "convert '" + file.string() + "' -depth 8 ppm:- 2>/dev/null";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) {
        return false;
    }
    int width = 0;
    int height = 0;
    int maxValue = 0;
    if (std::fscanf(pipe.get(), "P6 %d %d %d", &width, &height, &maxValue) != 3 ||
        maxValue != 255 || width <= 0 || height <= 0 || std::fgetc(pipe.get()) == EOF) {
        return false;
    }
    if (!image.Allocate(width, height, qm24RGB)) {
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    for (std::int32_t y = 0; y < height; ++y) {
        if (std::fread(rgb.data(), 1, rgb.size(), pipe.get()) != rgb.size()) {
            return false;
        }
        std::uint8_t* row = image.RowPointer(y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            row[3 * x] = rgb[3 * x + 2];
            row[3 * x + 1] = rgb[3 * x + 1];
            row[3 * x + 2] = rgb[3 * x];
        }
    }
    return true;
}

/// A file of the shared test corpus, or an empty path when the corpus is absent.
inline std::filesystem::path CorpusFile(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(QM_SHARED_DIR) / "corpus" / relative;
    return std::filesystem::exists(path) ? path : std::filesystem::path();
}

}  // namespace quillmere::testing
