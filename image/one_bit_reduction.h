#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Reduces `source` (any format but qm1g, qmCMYK, qmCIELab and qm32RGB) into `target`, an
/// allocated qm1g image of the same size, by the target's DefaultDitherMethod:
/// - qmThreshold: white where a pixel's grey is at least the grey of the image's mean colour;
/// - qmOrdered: white where the 8 x 8 Bayer matrix entry at (x mod 8, y mod 8) lies below the
///   pixel's grey shr 2;
/// - qmDithering (our addition for black-and-white output that shows grey levels as dots):
///   Floyd-Steinberg error diffusion of each pixel's grey.
void ReduceToOneBit(const TQmBitmap& source, TQmBitmap& target);

/// Grey of a colour by the global weights (21/71/8 % by default), integer arithmetic.
std::uint8_t Grey8Of(TRGB rgb);

}  // namespace quillmere
