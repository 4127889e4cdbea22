#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// Gives `image` the storage settings of `model` (row alignment, file-storage threshold,
/// origin), so that a replacement built in `image` can take `model`'s place. Call before
/// allocating `image`.
void QmMatchStorageSettings(const TQmBitmap& model, TQmBitmap& image);

/// Copies a w x h block of pixels from (srcX, srcY) of `source` to (dstX, dstY) of `target`,
/// both of the same pixel format; the block must lie inside both. Works on 1-bit rows too.
void QmCopyPixelBlock(const TQmBitmap& source, std::int32_t srcX, std::int32_t srcY,
                      TQmBitmap& target, std::int32_t dstX, std::int32_t dstY, std::int32_t w,
                      std::int32_t h);

}  // namespace quillmere
