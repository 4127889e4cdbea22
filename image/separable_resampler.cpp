// The separable kernel filter: integer weights x 256 computed once per target column and row,
// a horizontal pass over source rows and a vertical pass over its results, done together over
// bands of target rows (split over threads). Each pass divides by the weight sum (truncating)
// and clamps, so negative lobes cannot leave the sample range.
#include "image/separable_resampler.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "image/progress.h"
#include "image/resample_kernels.h"
#include "platform/hot_loop.h"

namespace quillmere {

namespace {

// Runs are padded to a multiple of this many taps, so the dot products run in whole vectors.
constexpr std::int32_t TapMultiple = 8;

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

/// The horizontal pass over a source row. Each source row is split into one plane per channel,
/// extended by its mirror image at both ends, so that every target column reads a contiguous
/// run of each plane.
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

    /// Resamples one source row into `out`, which holds the target's width.
    void Run(const TSample* row, TSample* out) {
        SplitRow(row);
        SumColumns();
        DivideRow(fSums.data(), fDivisors.data(), out, fSums.size());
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

/// What the horizontal pass needs for every row: the column contributions, the source column
/// of every plane position and the divisor of every target sample.
struct THorizontalPlan {
    THorizontalPlan(TResampleFilter filter, std::int32_t sourceWidth, std::int32_t targetWidth,
                    int channels)
        : fContributions(QmBuildContributions(filter, sourceWidth, targetWidth, TapMultiple)),
          fSourceIndex(static_cast<std::size_t>(fContributions.fHigh - fContributions.fLow)),
          fDivisors(fContributions.fWeightSums.size() * static_cast<std::size_t>(channels)) {
        for (std::size_t e = 0; e < fSourceIndex.size(); ++e) {
            fSourceIndex[e] =
                QmMirrorIndex(fContributions.fLow + static_cast<std::int64_t>(e), sourceWidth);
        }
        for (std::size_t k = 0; k < fDivisors.size(); ++k) {
            const std::int32_t sum =
                fContributions.fWeightSums[k / static_cast<std::size_t>(channels)];
            fDivisors[k] = sum != 0 ? sum : 256;
        }
    }

    TQmContributions fContributions;
    std::vector<std::int32_t> fSourceIndex;
    std::vector<double> fDivisors;
};

/// The rows of the horizontal pass's result ("work rows"), made when the vertical pass asks for
/// them and kept in a ring of a few rows. Target rows ask for overlapping runs of work rows, so
/// a ring longer than one run makes almost every work row once, without ever holding the
/// source's height of them.
template <typename TSample, int Channels>
class TWorkRows {
  public:
    TWorkRows(const THorizontalPlan& plan, const TQmBitmap& source, std::int32_t targetWidth,
              std::int32_t ringRows)
        : fPass(plan.fContributions, plan.fSourceIndex, plan.fDivisors, source.Width()),
          fSource(source),
          fRowLength(static_cast<std::size_t>(targetWidth) * Channels),
          fRows(fRowLength * static_cast<std::size_t>(ringRows)),
          fRowOf(static_cast<std::size_t>(ringRows), -1) {}

    const TSample* Row(std::int32_t y) {
        const auto slot = static_cast<std::size_t>(y) % fRowOf.size();
        TSample* row = fRows.data() + slot * fRowLength;
        if (fRowOf[slot] != y) {
            fPass.Run(SampleRow<const TSample>(fSource, y), row);
            fRowOf[slot] = y;
        }
        return row;
    }

  private:
    THorizontalPass<TSample, Channels> fPass;
    const TQmBitmap& fSource;
    std::size_t fRowLength;
    std::vector<TSample> fRows;
    std::vector<std::int32_t> fRowOf;  // the work row each slot holds, -1 for none
};

/// The target row `y`: the weighted sum of a run of work rows, which `workRow` gives by their
/// index. `sums` and `divisors` hold the target's row length.
template <typename TSample, typename TWorkRow>
void VerticalRow(const TQmContributions& contributions, std::int32_t sourceHeight, std::int32_t y,
                 TWorkRow&& workRow, std::vector<std::int32_t>& sums, std::vector<double>& divisors,
                 TSample* out) {
    const std::size_t count = sums.size();
    std::fill(sums.begin(), sums.end(), 0);
    const std::int16_t* weights = contributions.WeightsOf(y);
    for (std::int32_t k = 0; k < contributions.fTaps; ++k) {
        const std::int32_t weight = weights[k];
        if (weight == 0) {
            continue;
        }
        const std::int32_t row =
            QmMirrorIndex(std::int64_t{contributions.fFirst[y]} + k, sourceHeight);
        AccumulateRow(sums.data(), workRow(row), weight, count);
    }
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
}

/// The vertical pass over a band of target rows, each the weighted sum of a run of work rows.
template <typename TSample, int Channels>
void VerticalPass(const THorizontalPlan& plan, const TQmContributions& contributions,
                  const TQmBitmap& source, TQmBitmap& target, std::int32_t firstRow,
                  std::int32_t endRow, TQmProgressReporter* progress) {
    // Two more rows than one run, so that the next target row's run finds the rows it shares;
    // never more than the source has.
    const std::int32_t ringRows = std::min(contributions.fTaps + 2, source.Height());
    TWorkRows<TSample, Channels> work(plan, source, target.Width(), ringRows);
    const std::size_t count = static_cast<std::size_t>(target.Width()) * Channels;
    std::vector<std::int32_t> sums(count);
    std::vector<double> divisors(count);
    for (std::int32_t y = firstRow; y < endRow; ++y) {
        VerticalRow(
            contributions, source.Height(), y, [&work](std::int32_t row) { return work.Row(row); },
            sums, divisors, SampleRow<TSample>(target, y));
        if (progress != nullptr) {
            progress->Report(y - firstRow + 1, endRow - firstRow, 0, 100);
        }
    }
}

/// Both passes at once, over bands of target rows split over threads: each band makes the
/// work rows it needs as it goes, so no intermediate image of the source's height is held.
/// Work rows where two bands meet are made by both, the same way, so the bytes do not depend
/// on the number of threads.
template <typename TSample, int Channels>
void Resample(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter,
              std::int32_t threadCount) {
    const THorizontalPlan plan(filter, source.Width(), target.Width(), Channels);
    const TQmContributions vertical =
        QmBuildContributions(filter, source.Height(), target.Height(), 1);
    TQmProgressReporter progress(source.OnProgress());
    const std::int32_t bands = std::clamp(threadCount, 1, std::max(target.Height(), 1));
    const std::int32_t rowsPerBand = target.Height() / bands;
    const auto band = [&](std::int32_t first, std::int32_t end, TQmProgressReporter* reporter) {
        VerticalPass<TSample, Channels>(plan, vertical, source, target, first, end, reporter);
    };
    std::vector<std::jthread> workers;
    for (std::int32_t b = 1; b < bands; ++b) {
        const std::int32_t first = b * rowsPerBand;
        const std::int32_t end = b == bands - 1 ? target.Height() : first + rowsPerBand;
        try {
            workers.emplace_back([&band, first, end] { band(first, end, nullptr); });
        } catch (const std::system_error&) {
            // No thread to be had: the band is done here instead.
            band(first, end, nullptr);
        }
    }
    band(0, bands == 1 ? target.Height() : rowsPerBand, &progress);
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

/// The streamed form: work rows are made as the source rows arrive and kept in a ring just long
/// enough for the widest run of rows one target row reads; each target row is made as soon as
/// the last source row it reads has arrived. The same passes as above, so the same bytes.
class TQmStreamedResample::TImpl {
  public:
    TImpl(std::int32_t sourceWidth, std::int32_t sourceHeight, TQmBitmap& target,
          TResampleFilter filter)
        : fPlan(filter, sourceWidth, target.Width(), Channels),
          fVertical(QmBuildContributions(filter, sourceHeight, target.Height(), 1)),
          fPass(fPlan.fContributions, fPlan.fSourceIndex, fPlan.fDivisors, sourceWidth),
          fSourceHeight(sourceHeight),
          fTarget(target),
          fRowLength(static_cast<std::size_t>(target.Width()) * Channels),
          fSums(fRowLength),
          fDivisors(fRowLength) {
        // A target row is made when the last row it reads has arrived, but never before the
        // row above it; the ring reaches back from then to the first row it reads.
        std::int32_t ringRows = 1;
        std::int32_t madeAt = 0;
        for (std::int32_t y = 0; y < target.Height(); ++y) {
            const auto [low, high] = RowsRead(y);
            madeAt = std::max(madeAt, high);
            fLastRowRead.push_back(madeAt);
            ringRows = std::max(ringRows, madeAt - low + 1);
        }
        fRingRows = static_cast<std::size_t>(ringRows);
        fRing.resize(fRowLength * fRingRows);
    }

    void PutRow(const std::uint8_t* row) {
        const std::int32_t y = fNextSourceRow++;
        fPass.Run(row, RingRow(y));
        while (fNextTargetRow < fTarget.Height() &&
               fLastRowRead[static_cast<std::size_t>(fNextTargetRow)] <= y) {
            MakeTargetRow(fNextTargetRow++);
        }
    }

    bool Complete() const { return fNextTargetRow == fTarget.Height(); }

  private:
    static constexpr int Channels = 3;

    /// The lowest and highest source rows target row `y` reads.
    std::pair<std::int32_t, std::int32_t> RowsRead(std::int32_t y) const {
        std::int32_t low = fSourceHeight;
        std::int32_t high = 0;
        for (std::int32_t k = 0; k < fVertical.fTaps; ++k) {
            const std::int32_t row = QmMirrorIndex(
                std::int64_t{fVertical.fFirst[static_cast<std::size_t>(y)]} + k, fSourceHeight);
            low = std::min(low, row);
            high = std::max(high, row);
        }
        return {low, high};
    }

    /// The ring slot of work row `row`; rows the ring no longer reaches have been overwritten.
    std::uint8_t* RingRow(std::int32_t row) {
        return fRing.data() + static_cast<std::size_t>(row) % fRingRows * fRowLength;
    }

    void MakeTargetRow(std::int32_t y) {
        VerticalRow(
            fVertical, fSourceHeight, y, [this](std::int32_t row) { return RingRow(row); },
            fSums, fDivisors, SampleRow<std::uint8_t>(fTarget, y));
    }

    THorizontalPlan fPlan;
    TQmContributions fVertical;
    THorizontalPass<std::uint8_t, Channels> fPass;
    std::int32_t fSourceHeight;
    TQmBitmap& fTarget;
    std::size_t fRowLength;
    std::vector<std::int32_t> fLastRowRead;  // per target row
    std::size_t fRingRows = 1;
    std::vector<std::uint8_t> fRing;
    std::vector<std::int32_t> fSums;
    std::vector<double> fDivisors;
    std::int32_t fNextSourceRow = 0;
    std::int32_t fNextTargetRow = 0;
};

TQmStreamedResample::TQmStreamedResample(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                         TQmBitmap& target, TResampleFilter filter)
    : fImpl(std::make_unique<TImpl>(sourceWidth, sourceHeight, target, filter)) {}

TQmStreamedResample::~TQmStreamedResample() = default;

void TQmStreamedResample::PutRow(const std::uint8_t* row) {
    fImpl->PutRow(row);
}

bool TQmStreamedResample::Complete() const {
    return fImpl->Complete();
}

}  // namespace quillmere
