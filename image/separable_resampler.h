#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// Resamples `source` into the allocated `target` (both qm24RGB, both qm8g or both qm16g) with
/// a kernel filter, horizontally and then vertically, holding only the few horizontally
/// resampled rows the vertical pass needs next. The work is split over `threadCount` bands of
/// target rows, the caller's thread taking the first. Progress goes to the source's OnProgress.
void QmSeparableResample(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter,
                         std::int32_t threadCount);

}  // namespace quillmere
