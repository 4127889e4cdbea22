// The fast linear resampler. Horizontally each target column has a left index (rounded, so
// the fraction lies between -0.5 and 0.5) and a box end; neighbouring boxes share their end
// pixel. Vertically the enlargement truncates instead of rounding. The horizontal results are
// kept unclamped in 32-bit integers and only the vertical pass clamps. They are produced row by
// row as the vertical pass asks for them, so no full-size intermediate has to be faulted in.
#include "image/fast_linear_resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "image/progress.h"

namespace quillmere {

namespace {

std::int32_t RoundHalfEven(double value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

/// Per target column: where its interpolation or box starts and ends.
struct TColumnTable {
    std::vector<std::int32_t> fLeft;
    std::vector<std::int32_t> fNext;   // left + 1, kept inside the row
    std::vector<double> fFraction;     // q - left
    std::vector<std::int32_t> fRight;  // last pixel of the box, included
};

TColumnTable ColumnTable(std::int32_t srcWidth, std::int32_t dstWidth) {
    const double fx = static_cast<double>(dstWidth) / srcWidth;
    TColumnTable table;
    for (std::int32_t i = 0; i < dstWidth; ++i) {
        const double q = i / fx;
        const std::int32_t left = std::min(RoundHalfEven(q), srcWidth - 1);
        const double boxEnd = std::min(i + 1, dstWidth - 1) / fx + 1e-10;
        table.fLeft.push_back(left);
        table.fNext.push_back(std::min(left + 1, srcWidth - 1));
        table.fFraction.push_back(q - left);
        table.fRight.push_back(std::clamp(RoundHalfEven(boxEnd), left, srcWidth - 1));
    }
    return table;
}

/// Computes horizontal results of source rows on demand, keeping the two most recent: both
/// vertical modes read each row for at most two consecutive target rows.
template <typename TSample, int Channels>
class THorizontalRows {
  public:
    THorizontalRows(const TQmBitmap& source, std::int32_t dstWidth)
        : fSource(source),
          fTable(ColumnTable(source.Width(), dstWidth)),
          fEnlarging(static_cast<double>(dstWidth) / source.Width() > 1.0) {
        for (auto& slot : fSlots) {
            slot.fValues.resize(static_cast<std::size_t>(dstWidth) * Channels);
        }
    }

    const std::int32_t* Row(std::int32_t y) {
        for (TSlot& slot : fSlots) {
            if (slot.fRow == y) {
                return slot.fValues.data();
            }
        }
        TSlot& slot = fSlots[fNextSlot];
        fNextSlot ^= 1;
        slot.fRow = y;
        const auto* in = reinterpret_cast<const TSample*>(fSource.RowPointer(y));
        if (fEnlarging) {
            Interpolate(in, slot.fValues.data());
        } else {
            AverageBoxes(in, slot.fValues.data());
        }
        return slot.fValues.data();
    }

  private:
    struct TSlot {
        std::int32_t fRow = -1;
        std::vector<std::int32_t> fValues;
    };

    void Interpolate(const TSample* in, std::int32_t* out) const {
        for (std::size_t i = 0; i < fTable.fLeft.size(); ++i) {
            const TSample* left = in + static_cast<std::size_t>(fTable.fLeft[i]) * Channels;
            const TSample* next = in + static_cast<std::size_t>(fTable.fNext[i]) * Channels;
            for (int c = 0; c < Channels; ++c) {
                const double step = next[c] - left[c];
                out[i * Channels + c] = RoundHalfEven(fTable.fFraction[i] * step + left[c]);
            }
        }
    }

    void AverageBoxes(const TSample* in, std::int32_t* out) const {
        for (std::size_t i = 0; i < fTable.fLeft.size(); ++i) {
            const std::int32_t first = fTable.fLeft[i];
            const std::int32_t last = fTable.fRight[i];
            std::array<std::int32_t, Channels> sum{};
            for (std::int32_t x = first; x <= last; ++x) {
                for (int c = 0; c < Channels; ++c) {
                    sum[c] += in[static_cast<std::size_t>(x) * Channels + c];
                }
            }
            for (int c = 0; c < Channels; ++c) {
                out[i * Channels + c] = sum[c] / (last - first + 1);
            }
        }
    }

    const TQmBitmap& fSource;
    TColumnTable fTable;
    bool fEnlarging;
    std::array<TSlot, 2> fSlots;
    std::size_t fNextSlot = 0;
};

template <typename TSample>
TSample ClampSample(std::int64_t value) {
    return static_cast<TSample>(
        std::clamp<std::int64_t>(value, 0, std::numeric_limits<TSample>::max()));
}

template <typename TSample, int Channels>
void Resample(const TQmBitmap& source, TQmBitmap& target) {
    const std::int32_t srcHeight = source.Height();
    const std::int32_t dstHeight = target.Height();
    const double fy = static_cast<double>(dstHeight) / srcHeight;
    const std::size_t count = static_cast<std::size_t>(target.Width()) * Channels;
    THorizontalRows<TSample, Channels> rows(source, target.Width());
    std::vector<std::int64_t> sums(count);
    TQmProgressReporter progress(source.OnProgress());
    for (std::int32_t y = 0; y < dstHeight; ++y) {
        auto* out = reinterpret_cast<TSample*>(target.RowPointer(y));
        if (fy > 1.0) {
            const double q = y / fy;
            const std::int32_t r = std::min(static_cast<std::int32_t>(q), srcHeight - 1);
            const double t = q - r;
            const std::int32_t* a = rows.Row(r);
            const std::int32_t* b = rows.Row(r + 1 < srcHeight ? r + 1 : r);
            for (std::size_t x = 0; x < count; ++x) {
                out[x] = ClampSample<TSample>(RoundHalfEven((b[x] - a[x]) * t + a[x]));
            }
        } else {
            const std::int32_t first = std::min(RoundHalfEven(y / fy), srcHeight - 1);
            const std::int32_t last = std::clamp(RoundHalfEven(std::min(y + 1, dstHeight - 1) / fy),
                                                 first, srcHeight - 1);
            std::fill(sums.begin(), sums.end(), 0);
            for (std::int32_t r = first; r <= last; ++r) {
                const std::int32_t* row = rows.Row(r);
                for (std::size_t x = 0; x < count; ++x) {
                    sums[x] += row[x];
                }
            }
            const std::int64_t rowCount = last - first + 1;
            for (std::size_t x = 0; x < count; ++x) {
                out[x] = ClampSample<TSample>(sums[x] / rowCount);
            }
        }
        progress.Report(y + 1, dstHeight);
    }
}

}  // namespace

void QmFastLinearResample(const TQmBitmap& source, TQmBitmap& target) {
    switch (source.PixelFormat()) {
        case qm24RGB:
            Resample<std::uint8_t, 3>(source, target);
            break;
        case qm8g:
            Resample<std::uint8_t, 1>(source, target);
            break;
        case qm16g:
            Resample<std::uint16_t, 1>(source, target);
            break;
        default:
            break;
    }
}

}  // namespace quillmere
