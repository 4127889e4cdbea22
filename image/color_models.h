#pragma once

#include "image/color.h"

namespace quillmere {

/// RGB to inverted CMYK by the plain formula: k = max(R, G, B), c = R x 255 div k, ...
TCMYK RGB2CMYK(TRGB rgb);
/// Inverted CMYK to RGB by the plain formula: R = c x k div 255, ...
TRGB CMYK2RGB(TCMYK cmyk);

/// sRGB (D65) to CIE L*a*b*, stored as trunc(L* x 2.55), trunc(a*), trunc(b*).
TCIELab RGB2CIELab(TRGB rgb);
/// CIE L*a*b* back to sRGB, each channel rounded and clamped to 0..255.
TRGB CIELab2RGB(TCIELab lab);

}  // namespace quillmere
