#pragma once

#include <cstddef>

#include "image/color.h"

namespace quillmere {

/// Rows of RGB to inverted CMYK and back through the CMYK ICC profile named by the global
/// CMYKProfilePath and the standard sRGB profile, perceptual intent, 16-bit samples (each byte
/// x 257 in, the high byte out). The transforms are made on first use and kept.
///
/// Each answers false, writing nothing, when UseCMYKProfile is off, no profile is named, or the
/// file is not a usable CMYK profile; the caller then converts by the plain formula.
bool ProfileRGBToCMYKRow(const TRGB* rgb, TCMYK* cmyk, std::size_t count);
bool ProfileCMYKToRGBRow(const TCMYK* cmyk, TRGB* rgb, std::size_t count);

}  // namespace quillmere
