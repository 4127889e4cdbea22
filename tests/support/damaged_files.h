#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "image/bitmap.h"
#include "io/io_params.h"

namespace quillmere::testing {

/// Reads every file of a corpus folder of damaged files with `read` (path, image, parameters;
/// true when it loaded). Either outcome is fine while the reader stays inside its data and
/// memory, which the sanitizer build checks; an image that loads has pixels.
template <typename TRead>
void ExpectDamagedFilesHarmless(const std::filesystem::path& folder, TRead read) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        TQmBitmap image;
        TQmIOParams params;
        if (read(entry.path(), image, params)) {
            EXPECT_GT(image.Width(), 0) << entry.path();
        }
    }
}

}  // namespace quillmere::testing
