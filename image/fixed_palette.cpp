#include "image/fixed_palette.h"

#include <algorithm>
#include <array>
#include <optional>

#include "image/global_settings.h"
#include "image/ordered_dither.h"
#include "platform/error.h"

namespace quillmere {

namespace {

constexpr int CubeLevels = 6;
constexpr int CubeSize = CubeLevels * CubeLevels * CubeLevels;
constexpr int GreyRampLevels = 46;
// Every ninth level of the grey ramp is one of the cube's greys.
constexpr int CubeGreyStep = (GreyRampLevels - 1) / (CubeLevels - 1);
// Pixels whose channels differ by at most this much are dithered on the fine grey ramp: the
// cube could show such a faint tint only as coarse colour noise, while the ramp has eight times
// the grey levels.
constexpr int GreyTolerance = 6;

/// For each of the 64 thresholds of the dither matrix and each byte value, the output level
/// among the given ascending level values (the palette's own values, so that a palette colour
/// comes out as itself). A value between two levels goes up where its fraction of the step
/// exceeds the threshold (M + 0.5) / 64, so over the 8 x 8 square the levels average out to the
/// value. A solid conversion uses the middle threshold everywhere: the nearest level.
class TDitherLevels {
  public:
    TDitherLevels(const std::vector<int>& values, bool ordered) {
        for (int m = 0; m < 64; ++m) {
            const int threshold = ordered ? 2 * m + 1 : 64;  // twice (M + 0.5)
            std::size_t level = 0;
            for (int v = 0; v < 256; ++v) {
                while (level + 1 < values.size() && values[level + 1] <= v) {
                    ++level;
                }
                const bool between = level + 1 < values.size();
                const bool up = between && (v - values[level]) * 128 >
                                               threshold * (values[level + 1] - values[level]);
                fLevels[static_cast<std::size_t>(m)][static_cast<std::size_t>(v)] =
                    static_cast<std::uint8_t>(level + (up ? 1 : 0));
            }
        }
    }
    std::uint8_t Level(std::uint8_t threshold, std::uint8_t value) const {
        return fLevels[threshold][value];
    }

  private:
    std::array<std::array<std::uint8_t, 256>, 64> fLevels{};
};

/// `count` levels from 0 to 255, evenly spaced and rounded.
std::vector<int> EvenLevels(int count) {
    std::vector<int> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        values[static_cast<std::size_t>(i)] = (i * 255 + (count - 1) / 2) / (count - 1);
    }
    return values;
}

/// Grey of a colour by the global weights, with the weights read once per image.
class TGreyWeights {
  public:
    TGreyWeights()
        : fRed(QmGlobalSettings().RedToGrayCoef),
          fGreen(QmGlobalSettings().GreenToGrayCoef),
          fBlue(QmGlobalSettings().BlueToGrayCoef) {}
    std::uint8_t Grey(TRGB c) const {
        return static_cast<std::uint8_t>(
            std::clamp((c.r * fRed + c.g * fGreen + c.b * fBlue) / 100, 0, 255));
    }

  private:
    int fRed, fGreen, fBlue;
};

/// Number of grey levels of a grey palette type; nullopt for the others.
std::optional<int> GreyLevelsOf(TQmPaletteType paletteType) {
    switch (paletteType) {
        case qmptFixedBW:
            return 2;
        case qmptFixedGray4:
            return 4;
        case qmptFixedGray16:
            return 16;
        case qmptFixedGray256:
            return 256;
        default:
            return std::nullopt;
    }
}

bool IsSupportedSource(TQmPixelFormat format) {
    switch (format) {
        case qm1g:
        case qm8p:
        case qm8g:
        case qm16g:
        case qm24RGB:
        case qmCMYK:
        case qm48RGB:
            return true;
        default:
            return false;
    }
}

bool IsSupportedTarget(TQmPixelFormat format) {
    return IsSupportedSource(format);
}

bool OffersPalette(TQmPixelFormat format, TQmPaletteType paletteType) {
    if (format == qm1g) {
        return paletteType == qmptFixedBW;
    }
    return paletteType == qmptFixedHalftone256 || GreyLevelsOf(paletteType).has_value();
}

/// Palette entry of each level of the 46-grey ramp.
std::array<std::uint8_t, GreyRampLevels> GreyRampEntries() {
    std::array<std::uint8_t, GreyRampLevels> entries{};
    int extra = CubeSize;
    for (int level = 0; level < GreyRampLevels; ++level) {
        const int cubeLevel = level / CubeGreyStep;
        entries[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(
            level % CubeGreyStep == 0 ? cubeLevel * (CubeLevels * CubeLevels + CubeLevels + 1)
                                      : extra++);
    }
    return entries;
}

/// The pixels of a qm24RGB image, each replaced by the palette index `indexOf(colour, threshold)`
/// where the threshold is the dither matrix entry at the pixel.
template <typename IndexOf>
void IndexPixels(const TQmBitmap& source, TQmBitmap& target, IndexOf indexOf) {
    const auto width = static_cast<std::size_t>(source.Width());
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        const auto* in = reinterpret_cast<const TRGB*>(source.RowPointer(y));
        std::uint8_t* out = target.RowPointer(y);
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = indexOf(in[x], QmBayer8[x & 7][y & 7]);
        }
    }
}

void IndexHalftone256(const TQmBitmap& source, TQmBitmap& target, bool ordered) {
    const TDitherLevels cube(EvenLevels(CubeLevels), ordered);
    const TDitherLevels ramp(EvenLevels(GreyRampLevels), ordered);
    const std::array<std::uint8_t, GreyRampLevels> rampEntries = GreyRampEntries();
    const TGreyWeights weights;
    IndexPixels(source, target, [&](TRGB c, std::uint8_t threshold) {
        const int spread = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
        if (spread <= GreyTolerance) {
            return rampEntries[ramp.Level(threshold, weights.Grey(c))];
        }
        return static_cast<std::uint8_t>(
            (cube.Level(threshold, c.r) * CubeLevels + cube.Level(threshold, c.g)) * CubeLevels +
            cube.Level(threshold, c.b));
    });
}

void IndexGreyLevels(const TQmBitmap& source, TQmBitmap& target, int levels, bool ordered) {
    const TDitherLevels ramp(EvenLevels(levels), ordered);
    const TGreyWeights weights;
    IndexPixels(source, target, [&](TRGB c, std::uint8_t threshold) {
        return ramp.Level(threshold, weights.Grey(c));
    });
}

void SetGreyRampPalette(TQmBitmap& target, int levels) {
    const std::vector<int> values = EvenLevels(levels);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(values[i]);
        target.PaletteBuffer()[i] = TRGB{v, v, v};
    }
    target.SetPaletteUsed(levels);
}

/// Packs a qm8p image of indexes 0 and 1 into 1-bit rows.
void PackBits(const TQmBitmap& indexes, TQmBitmap& target) {
    for (std::int32_t y = 0; y < indexes.Height(); ++y) {
        const std::uint8_t* in = indexes.RowPointer(y);
        std::uint8_t* out = target.RowPointer(y);
        std::fill_n(out, target.RowLen(), 0);
        for (std::int32_t x = 0; x < indexes.Width(); ++x) {
            if (in[x] != 0) {
                out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80u >> (x & 7)));
            }
        }
    }
}

/// The dithered palette image of a qm24RGB source; false when memory cannot be had.
bool MakePaletteImage(const TQmBitmap& source, TQmPaletteType paletteType, bool ordered,
                      TQmBitmap& result) {
    if (!result.Allocate(source.Width(), source.Height(), qm8p)) {
        return false;
    }
    if (paletteType == qmptFixedHalftone256) {
        const std::vector<TRGB> palette = QmHalftone256Palette();
        std::copy(palette.begin(), palette.end(), result.PaletteBuffer().begin());
        result.SetPaletteUsed(static_cast<std::int32_t>(palette.size()));
        IndexHalftone256(source, result, ordered);
    } else {
        const int levels = *GreyLevelsOf(paletteType);
        SetGreyRampPalette(result, levels);
        IndexGreyLevels(source, result, levels, ordered);
    }
    return true;
}

}  // namespace

std::vector<TRGB> QmHalftone256Palette() {
    std::vector<TRGB> palette;
    palette.reserve(256);
    const std::vector<int> cube = EvenLevels(CubeLevels);
    for (int r : cube) {
        for (int g : cube) {
            for (int b : cube) {
                palette.push_back(TRGB{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(r)});
            }
        }
    }
    const std::vector<int> ramp = EvenLevels(GreyRampLevels);
    for (std::size_t level = 0; level < ramp.size(); ++level) {
        if (level % CubeGreyStep != 0) {
            const auto v = static_cast<std::uint8_t>(ramp[level]);
            palette.push_back(TRGB{v, v, v});
        }
    }
    return palette;
}

bool ConvertToFixedPalette(TQmBitmap& image, TQmPixelFormat format, TQmPaletteType paletteType,
                           TQmDitherType ditherType, bool checkParametersOnly) {
    if (!IsSupportedTarget(format)) {
        throw UnsupportedPixelFormat();
    }
    if (!IsSupportedSource(image.PixelFormat()) || image.IsEmpty()) {
        return false;
    }
    if (format != qm8p && format != qm1g) {
        if (!checkParametersOnly) {
            image.SetPixelFormat(format);
        }
        return image.PixelFormat() == format || checkParametersOnly;
    }
    if (!OffersPalette(format, paletteType) ||
        (ditherType != qmdtSolid && ditherType != qmdtOrdered8x8)) {
        return false;
    }
    if (checkParametersOnly) {
        return true;
    }

    TQmBitmap colours;
    const TQmBitmap* source = &image;
    if (image.PixelFormat() != qm24RGB) {
        colours.AssignImage(image);
        colours.SetPixelFormat(qm24RGB);
        if (colours.PixelFormat() != qm24RGB) {
            return false;
        }
        source = &colours;
    }
    TQmBitmap result;
    if (!MakePaletteImage(*source, paletteType, ditherType == qmdtOrdered8x8, result)) {
        return false;
    }
    if (format == qm1g) {
        TQmBitmap bits;
        if (!bits.Allocate(result.Width(), result.Height(), qm1g)) {
            return false;
        }
        PackBits(result, bits);
        image.AssignImage(bits);
    } else {
        image.AssignImage(result);
    }
    return image.PixelFormat() == format;
}

}  // namespace quillmere
