#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// Images of fewer pixels than this are resampled on one thread.
inline constexpr std::int64_t ImageProcThreadsMinSize = 65536;

/// The resampling engine: fills the allocated `target` from `source` with the filter, and
/// resamples the source's alpha channel into the target's alpha channel alongside. qm8g and
/// qm16g targets stay; every other target ends up qm24RGB, except that rfNone keeps the
/// source's format and the projections keep qm1g. An empty source or target does nothing.
void QmResampleImage(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filterType);

/// The size Resample resolves a request to, before ShrinkOnly is considered.
struct TQmResampleSize {
    std::int32_t fWidth;
    std::int32_t fHeight;
};
TQmResampleSize QmResolveResampleSize(std::int32_t width, std::int32_t height,
                                      std::int32_t newWidth, std::int32_t newHeight,
                                      bool maintainAspectRatio);

/// Worker threads for the horizontal pass of the kernel filter over this source.
std::int32_t QmResampleThreadCount(const TQmBitmap& source);

}  // namespace quillmere
