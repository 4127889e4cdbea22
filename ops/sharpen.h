#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// Sharpens a qm24RGB or qm32RGB image: every colour byte p becomes
/// clamp(trunc((p - mean) x intensity / 10 + p)), where mean is the truncated mean of the pixels
/// within neighbourhood div 2 of it, its own row and column left out (0 when none are left).
/// The fourth byte of a qm32RGB pixel is kept. Progress after each row may exceed 100 a little.
void SharpenImage(TQmBitmap& image, std::int32_t intensity, std::int32_t neighbourhood,
                  const TQmProgressEvent& progress);

}  // namespace quillmere
