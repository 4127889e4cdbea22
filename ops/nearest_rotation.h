#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Rotation by nearest source pixel, for every pixel format: output round(|cos W| + |sin H|) by
/// round(|sin W| + |cos H|), filled with the background (0 for 1-bit images), whole multiples
/// of 90 degrees moved exactly. `angle` in degrees, counter-clockwise.
void QmRotateNearest(const TQmBitmap& source, TQmBitmap& target, double angle, TColor background,
                     const TQmProgressEvent& progress);

/// The rotation of 1-bit images: exact turns at 90, -90, 270 and +-180 degrees, otherwise
/// sampling with cosine and sine cut to four decimals. The background bit is white when red,
/// green and blue of the background are all non-zero. A qm8g `source` (the alpha channel of a
/// 1-bit image) takes the same route with background 0.
void QmRotateOneBit(const TQmBitmap& source, TQmBitmap& target, double angle, TColor background,
                    const TQmProgressEvent& progress);

}  // namespace quillmere
