#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// Changes brightness, contrast and saturation of a qm24RGB image in one table-driven pass,
/// reporting trunc(row x 100 / height) after each row. Each argument is meant to lie in
/// -100 ... 100 (0: no change); others go through the same formulas.
void MapBrightnessContrastSaturation(TQmBitmap& image, std::int32_t brightness,
                                     std::int32_t contrast, std::int32_t saturation,
                                     const TQmProgressEvent& progress);

}  // namespace quillmere
