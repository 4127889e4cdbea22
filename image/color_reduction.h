#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// Reduces a qm24RGB image to `numColors` colours, in place (other formats are left alone):
/// - below 3: to qm1g, by the 8 x 8 ordered pattern with qmOrdered, otherwise by the threshold
///   at the grey of the mean colour;
/// - 3 to 256 with qmDithering: error diffusion into a qm8p image whose PaletteUsed is
///   numColors and whose other palette entries are black;
/// - 3 to 1024 otherwise: every pixel becomes the colour of its palette entry; the image stays
///   qm24RGB;
/// - above 1024: nothing.
/// False when nothing was changed.
bool ReduceColors(TQmBitmap& image, std::int32_t numColors, TQmDitherMethod ditherMethod);

/// Error diffusion of a qm24RGB image onto a palette of `numColors` (1 to 256) entries chosen by
/// TQmQuantizer: each pixel takes the nearest entry and passes its error on to the right
/// (7/16) and to the next row (3/16 below-left, 5/16 below, 1/16 below-right). `target` becomes
/// a qm8p image of the same size. False when its memory cannot be had.
bool DiffuseErrorIntoPalette(const TQmBitmap& source, std::int32_t numColors, TQmBitmap& target);

}  // namespace quillmere
