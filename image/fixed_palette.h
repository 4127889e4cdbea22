#pragma once

#include <vector>

#include "image/bitmap.h"
#include "image/color.h"
#include "image/pixel_format.h"

namespace quillmere {

/// Palettes of the fixed-palette conversion; the ordinals are part of the interface.
enum TQmPaletteType {
    qmptMedianCut = 0,
    qmptFixedBW = 1,
    qmptFixedHalftone8 = 2,
    qmptFixedHalftone27 = 3,
    qmptFixedHalftone64 = 4,
    qmptFixedHalftone125 = 5,
    qmptFixedWebPalette = 6,
    qmptFixedHalftone252 = 7,
    qmptFixedHalftone256 = 8,
    qmptFixedGray4 = 9,
    qmptFixedGray16 = 10,
    qmptFixedGray256 = 11
};

/// Dither patterns of the fixed-palette conversion; the ordinals are part of the interface.
enum TQmDitherType {
    qmdtSolid = 0,
    qmdtOrdered4x4 = 1,
    qmdtOrdered8x8 = 2,
    qmdtOrdered16x16 = 3,
    qmdtSpiral4x4 = 4,
    qmdtSpiral8x8 = 5,
    qmdtDualSpiral4x4 = 6,
    qmdtDualSpiral8x8 = 7,
    qmdtErrorDiffusion = 8
};

/// Converts an image of qm1g, qm8p, qm8g, qm16g, qm24RGB, qmCMYK or qm48RGB to `format`.
/// qm8p and qm1g targets take a fixed palette (qmptFixedBW, qmptFixedGray4/16/256 or
/// qmptFixedHalftone256; qm1g only qmptFixedBW), each pixel chosen with the 8 x 8 ordered
/// dither (qmdtOrdered8x8) or as the nearest level (qmdtSolid). The other targets are plain
/// pixel format conversions, for which palette and dither do not matter.
///
/// Answers false, leaving the image unchanged, for palette and dither types it does not offer,
/// for a source format outside the list, and when memory for the result cannot be had. With
/// `checkParametersOnly` it only answers. Raises EQmError "Unsupported pixel format" for a
/// target format outside the list (qmnull, qm32f, qmCIELab, qm32RGB).
bool ConvertToFixedPalette(TQmBitmap& image, TQmPixelFormat format, TQmPaletteType paletteType,
                           TQmDitherType ditherType, bool checkParametersOnly);

/// The fixed 256-colour halftone palette: entries 0 to 215 the 6 x 6 x 6 colour cube
/// (index 36 R + 6 G + B for levels 0 to 5, each level 51 apart), entries 216 to 255 the 40 greys
/// that with the cube's six make an even ramp of 46 greys (255 / 45 apart).
std::vector<TRGB> QmHalftone256Palette();

}  // namespace quillmere
