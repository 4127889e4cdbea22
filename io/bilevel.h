#pragma once

#include <cstdint>
#include <span>

#include "image/bitmap.h"

namespace quillmere {

/// The 1-bit image that GIF and TIFF write for bilevel output, into `target`: a qm1g source as
/// it is; a source of exactly two colours with the darker one (by grey weight) black and the
/// other white; any other source through the 1-bit conversion. False when `target` cannot be
/// allocated.
bool MakeBilevelImage(const TQmBitmap& source, TQmBitmap& target);

/// The entry of `palette` nearest to `colour` by the sum of the absolute R, G, B differences;
/// the first entry wins ties.
std::int32_t NearestPaletteEntry(std::span<const TRGB> palette, TRGB colour);

}  // namespace quillmere
