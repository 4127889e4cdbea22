#include "image/one_bit_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/global_settings.h"
#include "image/ordered_dither.h"

namespace quillmere {

namespace {

// A sample that is not a number reads as black; converting it directly would be undefined.
std::uint8_t FloatToByte(float value) {
    return std::isnan(value) ? 0
                             : static_cast<std::uint8_t>(std::clamp(value * 255.0f, 0.0f, 255.0f));
}

/// The colour of each pixel of row y: palette colours, grey levels as (v, v, v), 16-bit
/// samples by their high byte.
void ColourRow(const TQmBitmap& source, std::int32_t y, std::vector<TRGB>& colours) {
    const std::uint8_t* row = source.RowPointer(y);
    const auto width = static_cast<std::size_t>(source.Width());
    const auto grey = [](std::uint8_t v) { return TRGB{v, v, v}; };
    for (std::size_t x = 0; x < width; ++x) {
        switch (source.PixelFormat()) {
            case qm8p: {
                TRGB entry{};
                source.GetPaletteEntry(row[x], entry);
                colours[x] = entry;
                break;
            }
            case qm8g:
                colours[x] = grey(row[x]);
                break;
            case qm16g:
                colours[x] = grey(row[2 * x + 1]);
                break;
            case qm32f: {
                float value;
                std::memcpy(&value, row + 4 * x, 4);
                colours[x] = grey(FloatToByte(value));
                break;
            }
            case qm48RGB:
                colours[x] = TRGB{row[6 * x + 5], row[6 * x + 3], row[6 * x + 1]};
                break;
            default:  // qm24RGB
                std::memcpy(&colours[x], row + 3 * x, 3);
                break;
        }
    }
}

/// Grey of the mean colour: each channel's mean is the mean of its row means, all in integers.
std::uint8_t MeanGrey(const TQmBitmap& source) {
    std::vector<TRGB> colours(static_cast<std::size_t>(source.Width()));
    std::uint64_t sums[3] = {0, 0, 0};
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        ColourRow(source, y, colours);
        std::uint64_t row[3] = {0, 0, 0};
        for (const TRGB& c : colours) {
            row[0] += c.r;
            row[1] += c.g;
            row[2] += c.b;
        }
        for (int channel = 0; channel < 3; ++channel) {
            sums[channel] += row[channel] / colours.size();
        }
    }
    const auto mean = [&](int channel) {
        return static_cast<std::uint8_t>(sums[channel] /
                                         static_cast<std::uint64_t>(source.Height()));
    };
    return Grey8Of(TRGB{mean(2), mean(1), mean(0)});
}

void SetWhite(std::vector<std::uint8_t>& bits, std::size_t x) {
    bits[x >> 3] = static_cast<std::uint8_t>(bits[x >> 3] | (0x80u >> (x & 7)));
}

/// Floyd-Steinberg error diffusion on the grey of each pixel, left to right: 7/16 of a pixel's
/// error to the right, 3/16, 5/16 and 1/16 to the row below. The errors live in two rows of
/// integers with a pixel of margin at each end, so the edges need no test.
void DiffuseToOneBit(const TQmBitmap& source, TQmBitmap& target) {
    const auto width = static_cast<std::size_t>(source.Width());
    std::vector<TRGB> colours(width);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(target.RowLen()));
    std::vector<int> errors(width + 2, 0);
    std::vector<int> below(width + 2, 0);
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        ColourRow(source, y, colours);
        std::fill(bits.begin(), bits.end(), 0);
        std::fill(below.begin(), below.end(), 0);
        for (std::size_t x = 0; x < width; ++x) {
            const int wanted = Grey8Of(colours[x]) + errors[x + 1] / 16;
            const bool white = wanted >= 128;
            if (white) {
                SetWhite(bits, x);
            }
            const int error = wanted - (white ? 255 : 0);
            errors[x + 2] += error * 7;
            below[x] += error * 3;
            below[x + 1] += error * 5;
            below[x + 2] += error;
        }
        std::swap(errors, below);
        std::memcpy(target.RowPointer(y), bits.data(), bits.size());
    }
}

}  // namespace

std::uint8_t Grey8Of(TRGB rgb) {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    const int grey = (rgb.r * settings.RedToGrayCoef + rgb.g * settings.GreenToGrayCoef +
                      rgb.b * settings.BlueToGrayCoef) /
                     100;
    return static_cast<std::uint8_t>(std::clamp(grey, 0, 255));
}

void ReduceToOneBit(const TQmBitmap& source, TQmBitmap& target) {
    if (target.DefaultDitherMethod() == qmDithering) {
        DiffuseToOneBit(source, target);
        return;
    }
    const bool ordered = target.DefaultDitherMethod() == qmOrdered;
    const std::uint8_t threshold = ordered ? 0 : MeanGrey(source);
    std::vector<TRGB> colours(static_cast<std::size_t>(source.Width()));
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(target.RowLen()));
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        ColourRow(source, y, colours);
        std::fill(bits.begin(), bits.end(), 0);
        for (std::size_t x = 0; x < colours.size(); ++x) {
            const std::uint8_t grey = Grey8Of(colours[x]);
            const bool white = ordered ? QmBayer8[x & 7][y & 7] < (grey >> 2) : grey >= threshold;
            if (white) {
                SetWhite(bits, x);
            }
        }
        std::memcpy(target.RowPointer(y), bits.data(), bits.size());
    }
}

}  // namespace quillmere
