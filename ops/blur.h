#pragma once

#include <array>
#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// The fixed-point Gaussian of one blur: weights for the offsets -100 ... 100, scaled so that
/// 65536 stands for 1.0, and the half-width outside which every weight rounds to 0.
struct TQmBlurKernel {
    static constexpr std::int32_t Reach = 100;

    std::array<std::int32_t, 2 * Reach + 1> Weights{};
    std::uint8_t HalfWidth = 1;

    std::int32_t Weight(std::int32_t offset) const { return Weights[offset + Reach]; }
};

/// The kernel of a Gaussian whose standard deviation is `radius` pixels (radius > 0).
TQmBlurKernel MakeBlurKernel(double radius);

/// Blurs a qm8g or qm24RGB image in place: a horizontal pass over the rows, then a vertical
/// pass over the columns, edges replicated. Does nothing for a radius <= 0 or an empty image.
/// Progress runs over rows then columns: trunc(done x 100 / (width + height)).
void BlurImage(TQmBitmap& image, double radius, const TQmProgressEvent& progress);

}  // namespace quillmere
