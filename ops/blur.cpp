#include "ops/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "platform/hot_loop.h"

namespace quillmere {

namespace {

constexpr std::uint32_t RoundingHalf = 32768;
// Samples summed at a time, so that the sums stay in the first-level cache across all taps.
constexpr std::size_t SumChunk = 1024;
// Columns the vertical pass filters together: one row segment of this many pixels is read per
// tap, so the rows are walked in contiguous pieces instead of one byte column at a time.
constexpr std::int32_t StripPixels = 1024;

/// The kernel's weights from the centre outwards. The kernel is symmetric, so the two samples
/// at the same distance are added first and multiplied once. Every weight but the centre one
/// is below 32768 (the centre weight is at least as large and the total is about 65536), so
/// those products are 16 x 16 bits, which vectorise well.
struct TTapWeights {
    std::uint32_t Centre;
    std::vector<std::uint16_t> Sides;  // distance 1 ... R

    explicit TTapWeights(const TQmBlurKernel& kernel)
        : Centre(static_cast<std::uint32_t>(kernel.Weight(0))) {
        for (std::int32_t j = 1; j <= kernel.HalfWidth; ++j) {
            Sides.push_back(static_cast<std::uint16_t>(kernel.Weight(j)));
        }
    }
};

// The loops where the blur spends its time (see QM_HOT_LOOP).

QM_HOT_LOOP void StartSums(std::uint32_t* __restrict sums, const std::uint8_t* __restrict centre,
                           std::uint32_t weight, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        sums[k] = RoundingHalf + weight * centre[k];
    }
}

QM_HOT_LOOP void AddTapPair(std::uint32_t* __restrict sums, const std::uint8_t* __restrict before,
                            const std::uint8_t* __restrict after, std::uint16_t weight,
                            std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const auto pair = static_cast<std::uint16_t>(before[k] + after[k]);
        sums[k] += static_cast<std::uint32_t>(weight) * pair;
    }
}

/// out[k] = (sum over j = -R ... R of q[j] x taps[R + j][k] + 32768) shr 16, for k < count.
/// The sums are unsigned 32-bit: 255 x the largest possible weight total stays far below 2^32,
/// and the shifted sum never exceeds 255 (201 weights, each rounded, total at most
/// 65536 + 101).
void FilterSamples(std::span<const std::uint8_t* const> taps, const TTapWeights& weights,
                   std::uint8_t* out, std::size_t count) {
    const std::size_t halfWidth = weights.Sides.size();
    std::uint32_t sums[SumChunk];
    for (std::size_t start = 0; start < count; start += SumChunk) {
        const std::size_t n = std::min(SumChunk, count - start);
        StartSums(sums, taps[halfWidth] + start, weights.Centre, n);
        for (std::size_t j = 1; j <= halfWidth; ++j) {
            AddTapPair(sums, taps[halfWidth - j] + start, taps[halfWidth + j] + start,
                       weights.Sides[j - 1], n);
        }
        for (std::size_t k = 0; k < n; ++k) {
            out[start + k] = static_cast<std::uint8_t>(sums[k] >> 16);
        }
    }
}

/// Blurs along the rows. Each row is copied into a line with R replicated pixels on either
/// side, so every tap is the same line shifted by whole pixels.
class THorizontalPass {
  public:
    THorizontalPass(const TQmBitmap& image, const TQmBlurKernel& kernel)
        : fWidth(image.Width()),
          fPixelBytes(image.BitCount() / 8),
          fHalfWidth(kernel.HalfWidth),
          fWeights(kernel),
          fLine((static_cast<std::size_t>(fWidth) + 2 * static_cast<std::size_t>(fHalfWidth)) *
                fPixelBytes),
          fTaps(2 * static_cast<std::size_t>(fHalfWidth) + 1) {
        for (std::size_t t = 0; t < fTaps.size(); ++t) {
            fTaps[t] = fLine.data() + t * fPixelBytes;
        }
    }

    void FilterRow(std::uint8_t* row) {
        const std::size_t pixelBytes = fPixelBytes;
        const std::size_t rowBytes = static_cast<std::size_t>(fWidth) * pixelBytes;
        const std::size_t edgeBytes = static_cast<std::size_t>(fHalfWidth) * pixelBytes;
        std::uint8_t* line = fLine.data();
        const std::uint8_t* lastPixel = row + rowBytes - pixelBytes;
        for (std::size_t i = 0; i < edgeBytes; i += pixelBytes) {
            std::memcpy(line + i, row, pixelBytes);
            std::memcpy(line + edgeBytes + rowBytes + i, lastPixel, pixelBytes);
        }
        std::memcpy(line + edgeBytes, row, rowBytes);
        FilterSamples(fTaps, fWeights, row, rowBytes);
    }

  private:
    std::int32_t fWidth;
    std::int32_t fPixelBytes;
    std::int32_t fHalfWidth;
    TTapWeights fWeights;
    std::vector<std::uint8_t> fLine;
    std::vector<const std::uint8_t*> fTaps;
};

/// Blurs along the columns, one strip of columns at a time, walking the rows from the top.
/// A row segment is overwritten as soon as it is filtered, so the original segments of the R
/// rows above (and the current one) are kept in a ring of R + 1 segments; rows below are still
/// original in the image.
class TVerticalPass {
  public:
    TVerticalPass(const TQmBitmap& image, const TQmBlurKernel& kernel)
        : fHeight(image.Height()),
          fPixelBytes(image.BitCount() / 8),
          fHalfWidth(kernel.HalfWidth),
          fWeights(kernel),
          fStripBytes(static_cast<std::size_t>(std::min(StripPixels, image.Width())) * fPixelBytes),
          fRing(static_cast<std::size_t>(fHalfWidth + 1) * fStripBytes),
          fTaps(2 * static_cast<std::size_t>(fHalfWidth) + 1) {
        fRows.reserve(static_cast<std::size_t>(fHeight));
        for (std::int32_t y = 0; y < fHeight; ++y) {
            fRows.push_back(image.RowPointer(y));
        }
    }

    /// Filters the columns from `firstColumn` on, `columns` of them.
    void FilterStrip(std::int32_t firstColumn, std::int32_t columns) {
        const std::size_t offset = static_cast<std::size_t>(firstColumn) * fPixelBytes;
        const std::size_t bytes = static_cast<std::size_t>(columns) * fPixelBytes;
        for (std::int32_t y = 0; y < fHeight; ++y) {
            std::uint8_t* segment = fRows[static_cast<std::size_t>(y)] + offset;
            std::memcpy(RingSlot(y), segment, bytes);
            for (std::int32_t j = -fHalfWidth; j <= fHalfWidth; ++j) {
                const std::int32_t r = std::clamp(y + j, 0, fHeight - 1);
                fTaps[static_cast<std::size_t>(j + fHalfWidth)] =
                    r <= y ? RingSlot(r) : fRows[static_cast<std::size_t>(r)] + offset;
            }
            FilterSamples(fTaps, fWeights, segment, bytes);
        }
    }

  private:
    std::uint8_t* RingSlot(std::int32_t row) {
        return fRing.data() + static_cast<std::size_t>(row % (fHalfWidth + 1)) * fStripBytes;
    }

    std::int32_t fHeight;
    std::int32_t fPixelBytes;
    std::int32_t fHalfWidth;
    TTapWeights fWeights;
    std::size_t fStripBytes;
    std::vector<std::uint8_t> fRing;
    std::vector<const std::uint8_t*> fTaps;
    std::vector<std::uint8_t*> fRows;
};

}  // namespace

TQmBlurKernel MakeBlurKernel(double radius) {
    constexpr std::int32_t Reach = TQmBlurKernel::Reach;
    std::array<double, 2 * Reach + 1> gauss;
    double total = 0;
    for (std::int32_t i = -Reach; i <= Reach; ++i) {
        const double a = i / radius;
        gauss[i + Reach] = std::exp(-a * a / 2);
        total += gauss[i + Reach];
    }
    TQmBlurKernel kernel;
    for (std::size_t i = 0; i < gauss.size(); ++i) {
        // nearbyint rounds halves to even in the default rounding mode.
        kernel.Weights[i] = static_cast<std::int32_t>(std::nearbyint(gauss[i] * 65536 / total));
    }
    std::int32_t halfWidth = Reach;
    while (halfWidth > 1 && kernel.Weight(halfWidth) == 0 && kernel.Weight(-halfWidth) == 0) {
        --halfWidth;
    }
    kernel.HalfWidth = static_cast<std::uint8_t>(halfWidth);
    return kernel;
}

void BlurImage(TQmBitmap& image, double radius, const TQmProgressEvent& progress) {
    // The negated test also turns away a NaN radius.
    if (!(radius > 0) || image.IsEmpty()) {
        return;
    }
    const TQmBlurKernel kernel = MakeBlurKernel(radius);
    const std::int32_t width = image.Width();
    const std::int32_t height = image.Height();
    const std::int64_t lines = std::int64_t{width} + height;
    const auto report = [&progress, lines](std::int64_t done) {
        if (progress) {
            progress(static_cast<int>(done * 100 / lines));
        }
    };

    THorizontalPass horizontal(image, kernel);
    for (std::int32_t y = 0; y < height; ++y) {
        horizontal.FilterRow(image.RowPointer(y));
        report(y);
    }

    TVerticalPass vertical(image, kernel);
    for (std::int32_t first = 0; first < width; first += StripPixels) {
        const std::int32_t columns = std::min(StripPixels, width - first);
        vertical.FilterStrip(first, columns);
        // A strip finishes its columns together; each still gets its own report.
        for (std::int32_t column = first; column < first + columns; ++column) {
            report(std::int64_t{column} + height);
        }
    }
}

}  // namespace quillmere
