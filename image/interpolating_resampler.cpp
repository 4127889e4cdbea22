// Resampling methods that the batch never chooses but the filter list offers: nearest pixel,
// bilinear and bicubic interpolation, and the projections of grey and colour images.
#include "image/interpolating_resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "image/one_bit_resampler.h"
#include "image/progress.h"

namespace quillmere {

namespace {

// Multiplies in 64 bits so that a large index times a large source size cannot overflow, then
// truncates. For example, a source of 5 and a target of 3 give source indices 0, 1 and 3.
std::int32_t NearestIndex(std::int32_t t, std::int32_t srcSize, std::int32_t dstSize) {
    const std::int64_t index = std::int64_t{t} * srcSize / dstSize;
    return static_cast<std::int32_t>(std::min<std::int64_t>(index, srcSize - 1));
}

// Bits are packed most significant first: pixel x is bit 7 - (x & 7) of byte x >> 3. For example,
// x = 10 tests byte 1 with mask 0x20.
bool BitAt(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0;
}

/// Position of target sample t in source coordinates, pixel centres aligned.
double SourcePosition(std::int32_t t, std::int32_t srcSize, std::int32_t dstSize) {
    // Maps centre to centre. Reducing 4 to 2 gives positions 0.5 and 2.5. Enlarging 2 to 4 gives
    // -0.25 first, which AxisTaps clamps to 0.
    return (t + 0.5) * srcSize / dstSize - 0.5;
}

/// Interpolation weights of the neighbours -1 .. +2 of a fraction f.
std::array<double, 4> CubicWeights(double f) {
    // Catmull-Rom weights sum to 1 for every f. At f = 0 they are 0, 1, 0, 0, so a sample that
    // falls on a pixel centre copies that pixel.
    const double f2 = f * f;
    const double f3 = f2 * f;
    return {-0.5 * f3 + f2 - 0.5 * f, 1.5 * f3 - 2.5 * f2 + 1.0, -1.5 * f3 + 2.0 * f2 + 0.5 * f,
            0.5 * f3 - 0.5 * f2};
}

/// The neighbours and weights of one target sample along an axis.
struct TTaps {
    // Source indices base - 1 to base + 2, clamped into the axis. At the borders they repeat the
    // edge pixel.
    std::array<std::int32_t, 4> fIndex{};
    std::array<double, 4> fWeight{};
};

std::vector<TTaps> AxisTaps(std::int32_t srcSize, std::int32_t dstSize, bool bicubic) {
    std::vector<TTaps> taps(static_cast<std::size_t>(dstSize));
    for (std::int32_t t = 0; t < dstSize; ++t) {
        // Clamping p keeps base within 0 to srcSize - 1 and f in [0, 1). For example, p = 2.5 with
        // srcSize 4 gives base 2, f 0.5 and indices 1, 2, 3, 3.
        const double p = std::clamp(SourcePosition(t, srcSize, dstSize), 0.0, srcSize - 1.0);
        const auto base = static_cast<std::int32_t>(std::floor(p));
        const double f = p - base;
        TTaps& tap = taps[static_cast<std::size_t>(t)];
        for (int k = 0; k < 4; ++k) {
            tap.fIndex[k] = std::clamp(base + k - 1, 0, srcSize - 1);
        }
        // Bilinear uses only the two middle taps, with weights 1 - f and f. The outer taps get
        // weight 0.
        tap.fWeight = bicubic ? CubicWeights(f) : std::array<double, 4>{0.0, 1.0 - f, f, 0.0};
    }
    return taps;
}

template <typename TSample, int Channels>
void Interpolate(const TQmBitmap& source, TQmBitmap& target, bool bicubic) {
    // Taps are computed once per axis. Each target sample is a separable sum over a 4 x 4
    // neighbourhood: first across the four columns of each of the four rows, then down the rows.
    const auto columns = AxisTaps(source.Width(), target.Width(), bicubic);
    const auto rows = AxisTaps(source.Height(), target.Height(), bicubic);
    TQmProgressReporter progress(source.OnProgress());
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        const TTaps& row = rows[static_cast<std::size_t>(y)];
        std::array<const TSample*, 4> in{};
        for (int k = 0; k < 4; ++k) {
            in[k] = reinterpret_cast<const TSample*>(source.RowPointer(row.fIndex[k]));
        }
        auto* out = reinterpret_cast<TSample*>(target.RowPointer(y));
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const TTaps& column = columns[x];
            for (int c = 0; c < Channels; ++c) {
                double value = 0.0;
                for (int j = 0; j < 4; ++j) {
                    double across = 0.0;
                    for (int i = 0; i < 4; ++i) {
                        across += column.fWeight[i] *
                                  in[j][static_cast<std::size_t>(column.fIndex[i]) * Channels + c];
                    }
                    value += row.fWeight[j] * across;
                }
                // Catmull-Rom weights can be negative, so the rounded result may overshoot. It is
                // clamped to the sample type's range; for example, 262.4 in 8 bits is stored as
                // 255.
                const double limit = std::numeric_limits<TSample>::max();
                out[x * Channels + c] =
                    static_cast<TSample>(std::clamp(std::nearbyint(value), 0.0, limit));
            }
        }
        // Progress is reported after each finished target row.
        progress.Report(y + 1, target.Height());
    }
}

template <typename TSample, int Channels>
void Project(const TQmBitmap& source, TQmBitmap& target, bool blackWins) {
    // Each target column's source span (fFirst to fLast) is computed once and reused for every
    // row.
    std::vector<TQmSourceSpan> columns;
    for (std::int32_t x = 0; x < target.Width(); ++x) {
        columns.push_back(QmProjectedSpan(x, source.Width(), target.Width()));
    }
    const std::size_t count = columns.size() * Channels;
    // The start value is the maximum when taking minima and 0 when taking maxima, so any source
    // sample replaces it or equals it. A span with fFirst above fLast leaves the start value in
    // place.
    const TSample start = blackWins ? std::numeric_limits<TSample>::max() : 0;
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        auto* out = reinterpret_cast<TSample*>(target.RowPointer(y));
        std::fill(out, out + count, start);
        const TQmSourceSpan rows = QmProjectedSpan(y, source.Height(), target.Height());
        for (std::int32_t r = rows.fFirst; r <= rows.fLast; ++r) {
            const auto* in = reinterpret_cast<const TSample*>(source.RowPointer(r));
            for (std::size_t x = 0; x < columns.size(); ++x) {
                for (std::int32_t s = columns[x].fFirst; s <= columns[x].fLast; ++s) {
                    for (int c = 0; c < Channels; ++c) {
                        const TSample v = in[static_cast<std::size_t>(s) * Channels + c];
                        TSample& o = out[x * Channels + c];
                        // Channels are reduced independently, so a colour output may combine
                        // channels from different source pixels.
                        o = blackWins ? std::min(o, v) : std::max(o, v);
                    }
                }
            }
        }
    }
}

}  // namespace

// Source columns are computed once. For each target row, one source row is chosen the same way.
void QmNearestResample(const TQmBitmap& source, TQmBitmap& target) {
    std::vector<std::int32_t> columns;
    for (std::int32_t x = 0; x < target.Width(); ++x) {
        columns.push_back(NearestIndex(x, source.Width(), target.Width()));
    }
    const auto pixelBytes = static_cast<std::size_t>(source.BitCount() / 8);
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        const std::uint8_t* in =
            source.RowPointer(NearestIndex(y, source.Height(), target.Height()));
        std::uint8_t* out = target.RowPointer(y);
        // One-bit rows are cleared over their full RowLen first. Only set bits are then written,
        // and the padding bits stay zero.
        if (source.BitCount() == 1) {
            std::memset(out, 0, static_cast<std::size_t>(target.RowLen()));
            for (std::size_t x = 0; x < columns.size(); ++x) {
                if (BitAt(in, columns[x])) {
                    out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80u >> (x & 7)));
                }
            }
            continue;
        }
        // Other formats copy whole pixels of BitCount / 8 bytes unchanged.
        for (std::size_t x = 0; x < columns.size(); ++x) {
            std::memcpy(out + x * pixelBytes,
                        in + static_cast<std::size_t>(columns[x]) * pixelBytes, pixelBytes);
        }
    }
}

// The same formats that QmInterpolateResample dispatches on.
bool QmCanInterpolate(TQmPixelFormat format) {
    return format == qm8g || format == qm16g || format == qm24RGB || format == qm32RGB ||
           format == qm48RGB;
}

// Dispatches on the source format with the matching sample type and channel count. Any other
// format reaches default and leaves target as it is.
void QmInterpolateResample(const TQmBitmap& source, TQmBitmap& target, bool bicubic) {
    switch (source.PixelFormat()) {
        case qm8g:
            Interpolate<std::uint8_t, 1>(source, target, bicubic);
            break;
        case qm16g:
            Interpolate<std::uint16_t, 1>(source, target, bicubic);
            break;
        case qm24RGB:
            Interpolate<std::uint8_t, 3>(source, target, bicubic);
            break;
        case qm32RGB:
            // qm32RGB interpolates all four bytes of each pixel, the fourth among them.
            Interpolate<std::uint8_t, 4>(source, target, bicubic);
            break;
        case qm48RGB:
            Interpolate<std::uint16_t, 3>(source, target, bicubic);
            break;
        default:
            break;
    }
}

// Projection is dispatched only for qm8g, qm16g and qm24RGB. Other formats leave target untouched.
void QmProjectResample(const TQmBitmap& source, TQmBitmap& target, bool blackWins) {
    switch (source.PixelFormat()) {
        case qm8g:
            Project<std::uint8_t, 1>(source, target, blackWins);
            break;
        case qm16g:
            Project<std::uint16_t, 1>(source, target, blackWins);
            break;
        case qm24RGB:
            Project<std::uint8_t, 3>(source, target, blackWins);
            break;
        default:
            break;
    }
}

}  // namespace quillmere
