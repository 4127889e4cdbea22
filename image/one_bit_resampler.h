#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Resamples a qm1g `source` into the allocated qm24RGB `target`, each bit read as 0 or 255:
/// bilinear interpolation in 17-bit fixed point when either direction is enlarged, otherwise
/// the average of the bits in each target pixel's box.
void QmOneBitToGrey(const TQmBitmap& source, TQmBitmap& target);

/// Projects a qm1g `source` onto the allocated qm1g `target`: a target bit takes the winning
/// colour (black when blackWins, else white) when any source bit that maps onto it has it.
void QmProjectOneBit(const TQmBitmap& source, TQmBitmap& target, bool blackWins);

/// The source samples that map onto target sample t along one axis (truncating), first and
/// last included. When enlarging, where none does, the one nearest by truncation.
struct TQmSourceSpan {
    std::int32_t fFirst;
    std::int32_t fLast;
};
TQmSourceSpan QmProjectedSpan(std::int32_t t, std::int32_t srcSize, std::int32_t dstSize);

}  // namespace quillmere
