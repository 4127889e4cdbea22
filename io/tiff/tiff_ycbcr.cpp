/*
 * Reads a TIFF directory's YCbCr tags into TQmYCbCrParams and uses them to turn subsampled YCbCr
 * data units into a 24-bit bitmap. ReadYCbCrParams keeps only plausible tag values and otherwise
 * leaves the struct's defaults. StoreYCbCrBlocks builds one TQmYCbCrConverter per call, whose
 * 256-entry tables are filled once so each pixel costs only lookups and additions. For every pixel
 * it takes the luma byte inside its block and the chroma pair of the nearest block, then hands the
 * three codes to ToRGB.
 */
#include "io/tiff/tiff_ycbcr.h"

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

constexpr std::uint16_t TagYCbCrCoefficients = 529;
constexpr std::uint16_t TagYCbCrSubSampling = 530;
constexpr std::uint16_t TagYCbCrPositioning = 531;
constexpr std::uint16_t TagReferenceBlackWhite = 532;

std::int32_t SubsamplingFactor(TQmTIFFIFDReader& ifd, std::uint64_t index) {
    const std::int64_t factor = ifd.ReadInteger(TagYCbCrSubSampling, 2, index);
    // Any value other than 1 or 4 comes out as 2, so the block sizes used later are always 1, 2 or
    // 4 and never zero.
    return factor == 1 || factor == 4 ? static_cast<std::int32_t>(factor) : 2;
}

/// A code's distance from the component's black as a share of the way to its white, times
/// `range`.
float Scaled(int code, double black, double white, double range) {
    // Equal black and white would divide by zero, so the span falls back to 1. Example: code 200
    // with black 128, white 255 and range 127 gives 72 * 127 / 127 = 72.
    const double span = white - black == 0 ? 1 : white - black;
    return static_cast<float>((code - black) * range / span);
}

std::uint8_t ClampToByte(float value) {
    // Rounds before clamping, so -3.4 becomes 0 and 300.2 becomes 255 instead of wrapping.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

TQmYCbCrParams ReadYCbCrParams(TQmTIFFIFDReader& ifd) {
    TQmYCbCrParams params;
    const std::vector<double> weights = ifd.ReadArrayRationals(TagYCbCrCoefficients);
    // Green must be above zero because the converter divides by it. A wrong count, or any weight
    // that is non-finite or outside 0..1, keeps the default coefficients.
    if (weights.size() == 3 && weights[1] > 0 &&
        std::all_of(weights.begin(), weights.end(),
                    [](double w) { return std::isfinite(w) && w >= 0 && w <= 1; })) {
        std::copy(weights.begin(), weights.end(), params.Coefficients.begin());
    }
    const std::vector<double> reference = ifd.ReadArrayRationals(TagReferenceBlackWhite);
    // The six values are taken only as a whole, so one bad entry never leaves the result half
    // defaults and half tag values.
    if (reference.size() == 6 && std::all_of(reference.begin(), reference.end(), [](double v) {
            return std::isfinite(v) && std::abs(v) < 65536;
        })) {
        std::copy(reference.begin(), reference.end(), params.ReferenceBlackWhite.begin());
    }
    params.SubsampleH = SubsamplingFactor(ifd, 0);
    params.SubsampleV = SubsamplingFactor(ifd, 1);
    params.Cosited = ifd.ReadInteger(TagYCbCrPositioning, 1) == 2;
    return params;
}

TQmYCbCrConverter::TQmYCbCrConverter(const TQmYCbCrParams& params) {
    const auto [red, green, blue] = params.Coefficients;
    const std::array<double, 6>& ref = params.ReferenceBlackWhite;
    // Luma runs from its reference black (0) to its reference white (255). A chroma component's
    // reference "black" is its zero and its reference white stands 127 steps above it; the
    // colour differences then weigh in by the luma coefficients.
    for (int code = 0; code < 256; ++code) {
        fLuma[code] = Scaled(code, ref[0], ref[1], 255);
        const float cb = Scaled(code, ref[2], ref[3], 127);
        const float cr = Scaled(code, ref[4], ref[5], 127);
        // With the default red weight 0.299 the factor is 1.402, so a Cr code 72 above its zero
        // adds about 100.9 to red.
        fRedFromCr[code] = static_cast<float>(2 - 2 * red) * cr;
        fBlueFromCb[code] = static_cast<float>(2 - 2 * blue) * cb;
        // Green is solved from the luma equation. ToRGB subtracts the red and blue differences
        // from luma, each weighted by its coefficient over green's.
        fGreenFromCr[code] = static_cast<float>((2 - 2 * red) * red / green) * cr;
        fGreenFromCb[code] = static_cast<float>((2 - 2 * blue) * blue / green) * cb;
    }
}

TRGB TQmYCbCrConverter::ToRGB(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) const {
    const float luma = fLuma[y];
    return TRGB{ClampToByte(luma + fBlueFromCb[cb]),
                ClampToByte(luma - fGreenFromCr[cr] - fGreenFromCb[cb]),
                ClampToByte(luma + fRedFromCr[cr])};
}

void StoreYCbCrBlocks(const TQmYCbCrBlocks& blocks, const TQmYCbCrParams& params,
                      TQmBitmap& bitmap) {
    const TQmYCbCrConverter converter(params);
    const auto h = static_cast<std::uint32_t>(params.SubsampleH);
    const auto v = static_cast<std::uint32_t>(params.SubsampleV);
    const std::uint32_t blockBytes = h * v + 2;
    const std::uint32_t blocksAcross = (blocks.Width + h - 1) / h;
    const std::uint32_t blocksDown = (blocks.Height + v - 1) / v;
    // With cosited chroma the sample of the next block is nearer beyond the middle of a block.
    const auto chromaBlock = [&](std::uint32_t position, std::uint32_t factor,
                                 std::uint32_t count) {
        const std::uint32_t block = position / factor;
        // With factor 2 the remainder is at most 1, so this never moves on. With factor 4 only a
        // remainder of 3 does: x = 7 picks block 2. The count check keeps the last block from
        // moving past the data.
        const bool nextIsNearer = params.Cosited && 2 * (position % factor) > factor;
        return nextIsNearer && block + 1 < count ? block + 1 : block;
    };
    for (std::uint32_t y = 0; y < blocks.Height; ++y) {
        const std::uint8_t* lumaRow = blocks.Data.data() + (y / v) * blocks.RowBytes;
        const std::uint8_t* chromaRow =
            blocks.Data.data() + chromaBlock(y, v, blocksDown) * blocks.RowBytes;
        auto* pixels = reinterpret_cast<TRGB*>(bitmap.RowPointer(static_cast<std::int32_t>(y)));
        for (std::uint32_t x = 0; x < blocks.Width; ++x) {
            // A 2 x 2 block is 6 bytes (4 luma, Cb, Cr). For x = 3, y = 1 the luma byte is 1*6 +
            // 1*2 + 1 = 9 within the row of blocks.
            const std::uint8_t luma = lumaRow[(x / h) * blockBytes + (y % v) * h + x % h];
            const std::uint8_t* chroma =
                chromaRow + chromaBlock(x, h, blocksAcross) * blockBytes + h * v;
            pixels[x] = converter.ToRGB(luma, chroma[0], chroma[1]);
        }
    }
}

}  // namespace quillmere
