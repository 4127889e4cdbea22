// Resampling of black-and-white images, which the kernels would only see as 0 and 255 anyway.
#include "image/one_bit_resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/progress.h"

namespace quillmere {

namespace {

// Fractions between source samples are kept in 17 bits, so 1.0 is 131072.
constexpr int FractionBits = 17;
constexpr double FractionScale = 1 << FractionBits;

// Reads bit x of a qm1g row, top bit leftmost, as the grey the kernels see: 255 for a set (white)
// bit, 0 for a clear one.
std::int32_t BitValue(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0 ? 255 : 0;
}

void SetBit(std::uint8_t* row, std::int32_t x, bool white) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    row[x >> 3] = static_cast<std::uint8_t>(white ? row[x >> 3] | mask : row[x >> 3] & ~mask);
}

// Writes one qm24RGB pixel whose three bytes all carry the grey; callers pass values already
// within 0 to 255.
void WriteGrey(std::uint8_t* out, std::int32_t x, std::int32_t grey) {
    const auto v = static_cast<std::uint8_t>(grey);
    out[3 * x] = v;
    out[3 * x + 1] = v;
    out[3 * x + 2] = v;
}

/// Where target sample t interpolates: the source index and the 17-bit fraction past it.
struct TInterpolationStep {
    // fNext is fIndex + 1, except at the last source sample, where both are the same.
    std::int32_t fIndex;
    std::int32_t fNext;
    std::int32_t fFraction;
};

// Maps target t to q = t x srcSize / dstSize. Example: srcSize 4, dstSize 10, t 3 gives q 1.2, so
// index 1, next 2 and fraction 0.2 x 131072 = 26214; t 9 gives index 3 with next clamped to 3, so
// its fraction has no effect.
std::vector<TInterpolationStep> InterpolationSteps(std::int32_t srcSize, std::int32_t dstSize) {
    std::vector<TInterpolationStep> steps;
    for (std::int32_t t = 0; t < dstSize; ++t) {
        const double q = static_cast<double>(t) * srcSize / dstSize;
        const auto index = static_cast<std::int32_t>(q);
        const auto fraction = static_cast<std::int32_t>((q - index) * FractionScale);
        steps.push_back({index, std::min(index + 1, srcSize - 1), fraction});
    }
    return steps;
}

/// a + (b - a) x fraction in fixed point. The shift is arithmetic so that falling values
/// interpolate like rising ones.
std::int32_t Interpolate(std::int32_t a, std::int32_t b, std::int32_t fraction) {
    return a + static_cast<std::int32_t>((std::int64_t{b - a} * fraction) >> FractionBits);
}

// Each target row first interpolates along the columns of the two source rows around it, then
// blends those two by the row fraction. When one axis shrinks while the other grows, source
// samples between steps on the shrinking axis are skipped, not averaged.
void InterpolateBits(const TQmBitmap& source, TQmBitmap& target) {
    const auto columns = InterpolationSteps(source.Width(), target.Width());
    const auto rows = InterpolationSteps(source.Height(), target.Height());
    std::vector<std::int32_t> upper(columns.size());
    std::vector<std::int32_t> lower(columns.size());
    const auto interpolateRow = [&columns](const std::uint8_t* in, std::vector<std::int32_t>& out) {
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const TInterpolationStep& c = columns[x];
            out[x] = Interpolate(BitValue(in, c.fIndex), BitValue(in, c.fNext), c.fFraction);
        }
    };
    TQmProgressReporter progress(source.OnProgress());
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        const TInterpolationStep& r = rows[static_cast<std::size_t>(y)];
        interpolateRow(source.RowPointer(r.fIndex), upper);
        interpolateRow(source.RowPointer(r.fNext), lower);
        std::uint8_t* out = target.RowPointer(y);
        for (std::int32_t x = 0; x < target.Width(); ++x) {
            const auto i = static_cast<std::size_t>(x);
            WriteGrey(out, x, std::clamp(Interpolate(upper[i], lower[i], r.fFraction), 0, 255));
        }
        progress.Report(y + 1, target.Height());
    }
}

/// The source range of one target sample in a reduction: from trunc(f x t - f / 2) to
/// trunc(f x t + half), clamped into the image.
TQmSourceSpan BoxSpan(double f, double half, std::int32_t t, std::int32_t srcSize) {
    // Example: f 2.5 with half 1.25 and t 1 gives trunc(1.25) = 1 to trunc(3.75) = 3; t 0 gives
    // trunc(-1.25) = -1, clamped to 0, to 1. As half is never negative, first never exceeds last,
    // and clamping keeps that order.
    const auto first = static_cast<std::int64_t>(f * t - f / 2);
    const auto last = static_cast<std::int64_t>(f * t + half);
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(first, 0, srcSize - 1)),
            static_cast<std::int32_t>(std::clamp<std::int64_t>(last, 0, srcSize - 1))};
}

// Each target pixel is the share of set bits in the box of its column span by its row span, scaled
// to 255.
void AverageBits(const TQmBitmap& source, TQmBitmap& target) {
    const double fy = static_cast<double>(source.Height()) / target.Height();
    const double fx = static_cast<double>(source.Width()) / target.Width();
    std::vector<TQmSourceSpan> columns;
    for (std::int32_t x = 0; x < target.Width(); ++x) {
        columns.push_back(BoxSpan(fx, fx / 2, x, source.Width()));
    }
    // Set bits of a source row before each position, so a column span counts in one step.
    std::vector<std::int32_t> before(static_cast<std::size_t>(source.Width()) + 1);
    std::vector<std::int32_t> setBits(columns.size());
    TQmProgressReporter progress(source.OnProgress());
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        // Rows reach only trunc(fy) / 2 past the centre, while columns reach fx / 2. Example: fy
        // 2.5 gives half 1, so t 1 spans rows trunc(1.25) = 1 to trunc(3.5) = 3.
        const TQmSourceSpan rows = BoxSpan(fy, std::trunc(fy) / 2, y, source.Height());
        std::fill(setBits.begin(), setBits.end(), 0);
        for (std::int32_t r = rows.fFirst; r <= rows.fLast; ++r) {
            const std::uint8_t* in = source.RowPointer(r);
            for (std::int32_t x = 0; x < source.Width(); ++x) {
                // before[0] is never written and stays 0, so before[x + 1] counts the set bits in
                // columns 0 to x.
                before[static_cast<std::size_t>(x) + 1] =
                    before[static_cast<std::size_t>(x)] + (BitValue(in, x) != 0);
            }
            for (std::size_t x = 0; x < columns.size(); ++x) {
                setBits[x] += before[static_cast<std::size_t>(columns[x].fLast) + 1] -
                              before[static_cast<std::size_t>(columns[x].fFirst)];
            }
        }
        std::uint8_t* out = target.RowPointer(y);
        const std::int64_t rowCount = rows.fLast - rows.fFirst + 1;
        for (std::size_t x = 0; x < columns.size(); ++x) {
            // Never zero, as each span holds at least one sample. Example: 3 set bits in a 2 x 3
            // box give 255 x 3 / 6 = 127.
            const std::int64_t pixels = rowCount * (columns[x].fLast - columns[x].fFirst + 1);
            WriteGrey(out, static_cast<std::int32_t>(x),
                      static_cast<std::int32_t>(255 * std::int64_t{setBits[x]} / pixels));
        }
        progress.Report(y + 1, target.Height());
    }
}

}  // namespace

TQmSourceSpan QmProjectedSpan(std::int32_t t, std::int32_t srcSize, std::int32_t dstSize) {
    const std::int64_t s = srcSize;
    const std::int64_t d = dstSize;
    // first is ceil(t x s / d) and last is ceil((t + 1) x s / d) - 1, exactly the samples i with
    // trunc(i x d / s) = t. Example: s 10, d 4, t 1 gives 3 to 4.
    const auto first = static_cast<std::int32_t>((t * s + d - 1) / d);
    const auto last = static_cast<std::int32_t>(((t + 1) * s + d - 1) / d - 1);
    // Enlarging can leave a target sample with no source of its own: s 3, d 8, t 1 gives first 1
    // and last 0, so the span becomes sample trunc(3 / 8) = 0 alone.
    if (last < first) {
        const auto nearest = static_cast<std::int32_t>(t * s / d);
        return {nearest, nearest};
    }
    return {first, last};
}

void QmOneBitToGrey(const TQmBitmap& source, TQmBitmap& target) {
    // Enlarging along either axis takes the interpolating path, even if the other axis shrinks.
    if (target.Width() > source.Width() || target.Height() > source.Height()) {
        InterpolateBits(source, target);
    } else {
        AverageBits(source, target);
    }
}

void QmProjectOneBit(const TQmBitmap& source, TQmBitmap& target, bool blackWins) {
    std::vector<TQmSourceSpan> columns;
    for (std::int32_t x = 0; x < target.Width(); ++x) {
        columns.push_back(QmProjectedSpan(x, source.Width(), target.Width()));
    }
    const std::int32_t winner = blackWins ? 0 : 255;
    std::vector<bool> won(columns.size());
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        const TQmSourceSpan rows = QmProjectedSpan(y, source.Height(), target.Height());
        std::fill(won.begin(), won.end(), false);
        for (std::int32_t r = rows.fFirst; r <= rows.fLast; ++r) {
            const std::uint8_t* in = source.RowPointer(r);
            for (std::size_t x = 0; x < columns.size(); ++x) {
                // The search stops at the first winning bit, and won carries over across the rows
                // of the span.
                for (std::int32_t s = columns[x].fFirst; !won[x] && s <= columns[x].fLast; ++s) {
                    won[x] = BitValue(in, s) == winner;
                }
            }
        }
        std::uint8_t* out = target.RowPointer(y);
        for (std::size_t x = 0; x < columns.size(); ++x) {
            // White when white wins and was found, or when black wins and was not found.
            SetBit(out, static_cast<std::int32_t>(x), won[x] != blackWins);
        }
    }
}

}  // namespace quillmere
