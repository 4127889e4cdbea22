#pragma once

#include <cstdint>
#include <vector>

#include "image/geometry_types.h"

namespace quillmere {

/// Whether the filter is one of the separable kernels (rfTriangle ... rfLinear).
bool QmIsKernelFilter(TResampleFilter filter);
/// Half-width of the kernel in source pixels at scale 1.
double QmKernelSupport(TResampleFilter filter);
/// The kernel at x, in double precision; 0 outside the support and for non-kernel filters.
double QmKernelValue(TResampleFilter filter, double x);

/// Mirrors an index that lies outside 0 .. size - 1 back into the image and clamps it there.
std::int32_t QmMirrorIndex(std::int64_t index, std::int32_t size);

/// The taps of every target sample along one axis. Each target sample reads a run of
/// consecutive positions, in unmirrored source coordinates starting at `fFirst[i]`, with
/// `fTaps` integer weights (x 256), the run padded with zero weights to a common length so that
/// the inner loops have one trip count. Positions outside the image stand for their mirror
/// image (QmMirrorIndex); `fLow` .. `fHigh` - 1 is the range all runs cover.
struct TQmContributions {
    std::int32_t fTaps = 0;
    std::vector<std::int32_t> fFirst;
    std::vector<std::int16_t> fWeights;  // fTaps per target sample
    std::vector<std::int32_t> fWeightSums;
    std::int64_t fLow = 0;
    std::int64_t fHigh = 0;

    const std::int16_t* WeightsOf(std::int32_t target) const {
        return fWeights.data() + static_cast<std::size_t>(target) * fTaps;
    }
};

/// The contributions for resampling `srcSize` samples to `dstSize` with a kernel filter; the
/// run length is rounded up to a multiple of `tapMultiple`.
TQmContributions QmBuildContributions(TResampleFilter filter, std::int32_t srcSize,
                                      std::int32_t dstSize, std::int32_t tapMultiple);

}  // namespace quillmere
