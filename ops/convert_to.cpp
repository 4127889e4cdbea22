// Colour reduction of the attached image: to a number of colours, or to a fixed palette.
#include "image/color_reduction.h"
#include "image/fixed_palette.h"
#include "ops/image_proc.h"

namespace quillmere {

// The image is made qm24RGB first; it is marked changed only when ReduceColors reports that it
// reduced it.
void TImageProc::ConvertTo(std::int32_t numColors, TQmDitherMethod ditherMethod) const {
    if (!PrepareOperation({qm24RGB})) {
        return;
    }
    if (ReduceColors(*fAttachedIEBitmap, numColors, ditherMethod)) {
        CompleteOperation();
    }
}

bool TImageProc::ConvertTo(TQmPixelFormat pixelFormat, TQmPaletteType paletteType,
                           TQmDitherType ditherType, bool checkParametersOnly) const {
    if (!PrepareOperation({qm1g, qm8p, qm8g, qm16g, qm24RGB, qmCMYK, qm48RGB})) {
        return false;
    }
    const bool converted = ConvertToFixedPalette(*fAttachedIEBitmap, pixelFormat, paletteType,
                                                 ditherType, checkParametersOnly);
    // A parameter check leaves the image as it was, so it is not marked changed; the answer is
    // passed back either way.
    if (converted && !checkParametersOnly) {
        CompleteOperation();
    }
    return converted;
}

}  // namespace quillmere
