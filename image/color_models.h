#pragma once

#include <cstddef>

#include "image/color.h"

namespace quillmere {

/// RGB to inverted CMYK by the plain formula: k = max(R, G, B), c = R x 255 div k, ...
TCMYK RGB2CMYK(TRGB rgb);
/// Inverted CMYK to RGB by the plain formula: R = c x k div 255, ...
TRGB CMYK2RGB(TCMYK cmyk);

/// A row of RGB pixels to CMYK and back: the conversion every CMYK reader, writer and pixel
/// format change goes through. Through the configured CMYK colour profile when there is a usable
/// one (see cmyk_profile.h), by the formula otherwise.
void RGBToCMYKRow(const TRGB* rgb, TCMYK* cmyk, std::size_t count);
void CMYKToRGBRow(const TCMYK* cmyk, TRGB* rgb, std::size_t count);

/// sRGB (D65) to CIE L*a*b*, stored as trunc(L* x 2.55), trunc(a*), trunc(b*).
TCIELab RGB2CIELab(TRGB rgb);
/// CIE L*a*b* back to sRGB, each channel rounded and clamped to 0..255.
TRGB CIELab2RGB(TCIELab lab);

}  // namespace quillmere
