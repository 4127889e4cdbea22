#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Size of the canvas that holds an image of width x height turned by `angle` degrees: the
/// bounding box of the turned corner pixel centres, plus one, rounded.
struct TQmRotatedSize {
    std::int32_t fWidth;
    std::int32_t fHeight;
};
TQmRotatedSize QmInterpolatedRotationSize(std::int32_t width, std::int32_t height, double angle);

/// Rotation with bilinear or bicubic sampling of a qm24RGB image, or of a qm8g alpha channel
/// (one channel, background 0). Neighbours outside the source count as the background, so the
/// edges blend into it.
void QmRotateInterpolated(const TQmBitmap& source, TQmBitmap& target, double angle, bool bicubic,
                          TColor background, const TQmProgressEvent& progress);

}  // namespace quillmere
