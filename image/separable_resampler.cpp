// The separable kernel filter: integer weights x 256 computed once per target column and row,
// a horizontal pass over source rows (split over threads) and a vertical pass over the work
// image. Each pass divides by the weight sum (truncating) and clamps, so negative lobes cannot
// leave the sample range.
#include "image/separable_resampler.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "image/progress.h"
#include "image/resample_kernels.h"
#include "platform/hot_loop.h"

namespace quillmere {

namespace {

// Runs are padded to a multiple of this many taps, so the dot products run in whole vectors.
constexpr std::int32_t TapMultiple = 8;
// The horizontal pass is the first half of the reported progress, the vertical the second.
constexpr int HorizontalShare = 50;

// 8-bit samples are widened to 16 bits, where a multiply-add of two 16-bit vectors yields
// 32-bit sums; 16-bit samples need 32 bits.
template <typename TSample>
using TPlaneValue = std::conditional_t<sizeof(TSample) == 1, std::int16_t, std::int32_t>;

template <typename TSample>
TSample ClampSample(std::int32_t value) {
    return static_cast<TSample>(
        std::clamp<std::int32_t>(value, 0, std::numeric_limits<TSample>::max()));
}

// The loops where the filter spends its time. The generic forms serve every sample type; the
// 8-bit forms are hot loops (see QM_HOT_LOOP).

/// sums[i x stride] = the run of `taps` plane samples from offsets[i], weighted by the i-th
/// `taps` weights. A plain reduction, which the compiler turns into multiply-add vectors.
template <typename TPlane>
[[gnu::always_inline]] inline void SumRunsInline(const TPlane* __restrict plane,
                                                 const std::int32_t* offsets,
                                                 const std::int16_t* __restrict weights,
                                                 std::int32_t taps, std::size_t columns,
                                                 std::int32_t* __restrict sums, int stride) {
    for (std::size_t i = 0; i < columns; ++i) {
        const TPlane* samples = plane + offsets[i];
        const std::int16_t* w = weights + i * static_cast<std::size_t>(taps);
        std::int32_t sum = 0;
        for (std::int32_t k = 0; k < taps; ++k) {
            sum += std::int32_t{samples[k]} * w[k];
        }
        sums[i * static_cast<std::size_t>(stride)] = sum;
    }
}

template <typename TSample>
[[gnu::always_inline]] inline void AccumulateRowInline(std::int32_t* __restrict sums,
                                                       const TSample* __restrict row,
                                                       std::int32_t weight, std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) {
        sums[x] += weight * row[x];
    }
}

/// sum div divisor, truncating toward zero, clamped. The quotient is formed in double, which
/// holds every 32-bit sum exactly and cannot round a non-integer quotient of these small
/// ranges onto an integer, so it equals the integer division and vectorises.
template <typename TSample>
[[gnu::always_inline]] inline void DivideRowInline(const std::int32_t* __restrict sums,
                                                   const double* __restrict divisors,
                                                   TSample* __restrict out, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = ClampSample<TSample>(static_cast<std::int32_t>(sums[k] / divisors[k]));
    }
}

template <typename TPlane>
void SumRuns(const TPlane* plane, const std::int32_t* offsets, const std::int16_t* weights,
             std::int32_t taps, std::size_t columns, std::int32_t* sums, int stride) {
    SumRunsInline(plane, offsets, weights, taps, columns, sums, stride);
}

QM_HOT_LOOP void SumRuns(const std::int16_t* plane, const std::int32_t* offsets,
                         const std::int16_t* weights, std::int32_t taps, std::size_t columns,
                         std::int32_t* sums, int stride) {
    SumRunsInline(plane, offsets, weights, taps, columns, sums, stride);
}

template <typename TSample>
void AccumulateRow(std::int32_t* sums, const TSample* row, std::int32_t weight, std::size_t count) {
    AccumulateRowInline(sums, row, weight, count);
}

QM_HOT_LOOP void AccumulateRow(std::int32_t* sums, const std::uint8_t* row, std::int32_t weight,
                               std::size_t count) {
    AccumulateRowInline(sums, row, weight, count);
}

template <typename TSample>
void DivideRow(const std::int32_t* sums, const double* divisors, TSample* out, std::size_t count) {
    DivideRowInline(sums, divisors, out, count);
}

QM_HOT_LOOP void DivideRow(const std::int32_t* sums, const double* divisors, std::uint8_t* out,
                           std::size_t count) {
    DivideRowInline(sums, divisors, out, count);
}

template <typename TSample>
TSample* SampleRow(const TQmBitmap& image, std::int32_t y) {
    return reinterpret_cast<TSample*>(image.RowPointer(y));
}

/// The horizontal pass over one band of source rows. Each source row is split into one plane
/// per channel, extended by its mirror image at both ends, so that every target column reads a
/// contiguous run of each plane.
template <typename TSample, int Channels>
class THorizontalPass {
  public:
    using TPlane = TPlaneValue<TSample>;

    THorizontalPass(const TQmContributions& contributions,
                    const std::vector<std::int32_t>& sourceIndex,
                    const std::vector<double>& divisors, std::int32_t sourceWidth)
        : fContributions(contributions),
          fSourceWidth(sourceWidth),
          fSourceIndex(sourceIndex),
          fDivisors(divisors),
          fPlanes(sourceIndex.size() * Channels),
          fSums(divisors.size()) {
        for (const std::int32_t first : contributions.fFirst) {
            fOffsets.push_back(static_cast<std::int32_t>(first - contributions.fLow));
        }
    }

    void Run(const TQmBitmap& source, TQmBitmap& work, std::int32_t firstRow, std::int32_t endRow,
             TQmProgressReporter* progress) {
        for (std::int32_t y = firstRow; y < endRow; ++y) {
            SplitRow(SampleRow<const TSample>(source, y));
            SumColumns();
            DivideRow(fSums.data(), fDivisors.data(), SampleRow<TSample>(work, y), fSums.size());
            if (progress != nullptr) {
                progress->Report(y - firstRow + 1, endRow - firstRow, 0, HorizontalShare);
            }
        }
    }

  private:
    void SplitRow(const TSample* row) {
        const auto length = static_cast<std::int64_t>(fSourceIndex.size());
        TPlane* planes[Channels];
        for (int c = 0; c < Channels; ++c) {
            planes[c] = fPlanes.data() + c * length;
        }
        // Positions begin .. end - 1 are the row itself, split by a plain strided loop that the
        // compiler turns into vector shuffles; the margins hold mirror images.
        const std::int64_t low = fContributions.fLow;
        const std::int64_t begin = std::clamp<std::int64_t>(-low, 0, length);
        const std::int64_t end = std::clamp<std::int64_t>(fSourceWidth - low, begin, length);
        SplitMirrored(row, planes, 0, begin);
        SplitInside(row + (begin + low) * Channels, planes, begin, end - begin);
        SplitMirrored(row, planes, end, length);
    }

    void SplitMirrored(const TSample* row, TPlane* const* planes, std::int64_t first,
                       std::int64_t end) const {
        for (std::int64_t e = first; e < end; ++e) {
            const TSample* pixel = row + static_cast<std::size_t>(fSourceIndex[e]) * Channels;
            for (int c = 0; c < Channels; ++c) {
                planes[c][e] = pixel[c];
            }
        }
    }

    static void SplitInside(const TSample* row, TPlane* const* planes, std::int64_t offset,
                            std::int64_t width) {
        for (int c = 0; c < Channels; ++c) {
            TPlane* plane = planes[c] + offset;
            for (std::int64_t x = 0; x < width; ++x) {
                plane[x] = row[x * Channels + c];
            }
        }
    }

    void SumColumns() {
        const std::size_t length = fSourceIndex.size();
        for (int c = 0; c < Channels; ++c) {
            SumRuns(fPlanes.data() + c * length, fOffsets.data(), fContributions.fWeights.data(),
                    fContributions.fTaps, fOffsets.size(), fSums.data() + c, Channels);
        }
    }

    const TQmContributions& fContributions;
    std::int32_t fSourceWidth;
    const std::vector<std::int32_t>& fSourceIndex;
    const std::vector<double>& fDivisors;
    std::vector<std::int32_t> fOffsets;  // where each column's run starts in the planes
    std::vector<TPlane> fPlanes;
    std::vector<std::int32_t> fSums;
};

template <typename TSample, int Channels>
void HorizontalPass(const TQmBitmap& source, TQmBitmap& work, TResampleFilter filter,
                    std::int32_t threadCount, TQmProgressReporter& progress) {
    const TQmContributions contributions =
        QmBuildContributions(filter, source.Width(), work.Width(), TapMultiple);
    std::vector<std::int32_t> sourceIndex(
        static_cast<std::size_t>(contributions.fHigh - contributions.fLow));
    for (std::size_t e = 0; e < sourceIndex.size(); ++e) {
        sourceIndex[e] =
            QmMirrorIndex(contributions.fLow + static_cast<std::int64_t>(e), source.Width());
    }
    std::vector<double> divisors(contributions.fWeightSums.size() * Channels);
    for (std::size_t k = 0; k < divisors.size(); ++k) {
        const std::int32_t sum = contributions.fWeightSums[k / Channels];
        divisors[k] = sum != 0 ? sum : 256;
    }

    const std::int32_t bands = std::clamp(threadCount, 1, std::max(source.Height(), 1));
    const std::int32_t rowsPerBand = source.Height() / bands;
    std::vector<THorizontalPass<TSample, Channels>> passes;
    passes.reserve(static_cast<std::size_t>(bands));
    for (std::int32_t b = 0; b < bands; ++b) {
        passes.emplace_back(contributions, sourceIndex, divisors, source.Width());
    }
    {
        std::vector<std::jthread> workers;
        for (std::int32_t b = 1; b < bands; ++b) {
            const std::int32_t first = b * rowsPerBand;
            const std::int32_t end = b == bands - 1 ? source.Height() : first + rowsPerBand;
            auto& pass = passes[static_cast<std::size_t>(b)];
            try {
                workers.emplace_back([&pass, &source, &work, first, end] {
                    pass.Run(source, work, first, end, nullptr);
                });
            } catch (const std::system_error&) {
                // No thread to be had: the band is done here instead.
                pass.Run(source, work, first, end, nullptr);
            }
        }
        const std::int32_t firstEnd = bands == 1 ? source.Height() : rowsPerBand;
        passes.front().Run(source, work, 0, firstEnd, &progress);
    }  // the workers join here
}

template <typename TSample, int Channels>
void VerticalPass(const TQmBitmap& work, TQmBitmap& target, TResampleFilter filter,
                  TQmProgressReporter& progress) {
    const TQmContributions contributions =
        QmBuildContributions(filter, work.Height(), target.Height(), 1);
    const std::size_t count = static_cast<std::size_t>(target.Width()) * Channels;
    std::vector<std::int32_t> sums(count);
    std::vector<double> divisors(count);
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::int16_t* weights = contributions.WeightsOf(y);
        for (std::int32_t k = 0; k < contributions.fTaps; ++k) {
            const std::int32_t weight = weights[k];
            if (weight == 0) {
                continue;
            }
            const std::int32_t row =
                QmMirrorIndex(std::int64_t{contributions.fFirst[y]} + k, work.Height());
            AccumulateRow(sums.data(), SampleRow<const TSample>(work, row), weight, count);
        }
        TSample* out = SampleRow<TSample>(target, y);
        const std::int32_t weightSum = contributions.fWeightSums[static_cast<std::size_t>(y)];
        if (weightSum != 0) {
            std::fill(divisors.begin(), divisors.end(), weightSum);
            DivideRow(sums.data(), divisors.data(), out, count);
        } else {
            // Weights that cancel out: the sum is taken as a plain x 256 value.
            for (std::size_t x = 0; x < count; ++x) {
                const std::uint32_t scaled = static_cast<std::uint32_t>(sums[x]) >> 8;
                out[x] = static_cast<TSample>(
                    std::min<std::uint32_t>(scaled, std::numeric_limits<TSample>::max()));
            }
        }
        progress.Report(y + 1, target.Height(), HorizontalShare, 100 - HorizontalShare);
    }
}

template <typename TSample, int Channels>
void Resample(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter,
              std::int32_t threadCount) {
    TQmBitmap work;
    work.SetMinFileSize(source.MinFileSize());
    if (!work.Allocate(target.Width(), source.Height(), source.PixelFormat())) {
        target.FreeImage(true);
        return;
    }
    TQmProgressReporter progress(source.OnProgress());
    HorizontalPass<TSample, Channels>(source, work, filter, threadCount, progress);
    VerticalPass<TSample, Channels>(work, target, filter, progress);
}

}  // namespace

void QmSeparableResample(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter,
                         std::int32_t threadCount) {
    switch (source.PixelFormat()) {
        case qm24RGB:
            Resample<std::uint8_t, 3>(source, target, filter, threadCount);
            break;
        case qm8g:
            Resample<std::uint8_t, 1>(source, target, filter, 1);
            break;
        case qm16g:
            Resample<std::uint16_t, 1>(source, target, filter, 1);
            break;
        default:
            break;
    }
}

}  // namespace quillmere
