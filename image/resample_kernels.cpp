/*
 * Builds the integer weight tables for the separable resampling filters. QmKernelValue evaluates
 * each filter's kernel, and QmKernelSupport gives its half-width. RunAround turns one target
 * position into a trimmed run of weights scaled by 256. QmBuildContributions collects one run per
 * target sample along an axis, pads them all to a common length, and records each run's start, its
 * weight sum and the source range they cover. QmMirrorIndex maps positions outside the image back
 * inside.
 */
#include "image/resample_kernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmere {

namespace {

// This is the normalised sinc, sin(pi x) / (pi x); at x = 0 it returns the limit 1 instead of
// dividing 0 by 0.
double Sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double Cube(double x) {
    return x * x * x;
}

/// The taps of one target sample before padding: weights of source positions first ...
struct TRun {
    // This is the source position of the first weight, which may lie before 0 or past the image
    // until it is mirrored.
    std::int64_t fFirst = 0;
    std::vector<std::int32_t> fWeights;
};

/// Weights of the positions around centre `c`, rounded to integers x 256 (halves to even).
/// Zero weights at both ends are dropped; zeros inside the run stay and count for nothing.
TRun RunAround(TResampleFilter filter, double c, double scale) {
    const double support = QmKernelSupport(filter);
    const bool reducing = scale < 1.0;
    // When reducing, the kernel is stretched by 1 / scale and its values are multiplied by scale,
    // so a run still sums to about 256. Example: rfTriangle at scale 0.5 with c = 2 gives window
    // 2, positions 0 to 4 and weights 0, 64, 128, 64, 0, trimmed to fFirst 1 with weights 64, 128,
    // 64.
    const double window = reducing ? support / scale : support;
    TRun run;
    run.fFirst = static_cast<std::int64_t>(std::floor(c - window));
    const auto last = static_cast<std::int64_t>(std::ceil(c + window));
    for (std::int64_t j = run.fFirst; j <= last; ++j) {
        const double d = c - static_cast<double>(j);
        const double weight = reducing ? QmKernelValue(filter, d * scale) * 256.0 * scale
                                       : QmKernelValue(filter, d) * 256.0;
        run.fWeights.push_back(static_cast<std::int32_t>(std::nearbyint(weight)));
    }
    const auto nonZero = [](std::int32_t w) { return w != 0; };
    const auto begin = std::find_if(run.fWeights.begin(), run.fWeights.end(), nonZero);
    if (begin == run.fWeights.end()) {
        // Reductions by hundreds of times round every weight to 0, which would turn the image
        // black; the nearest source position then stands for the whole window.
        run.fFirst = static_cast<std::int64_t>(std::nearbyint(c));
        run.fWeights.assign(1, 1);
        return run;
    }
    // The reverse search finds the last nonzero weight, and base() turns it into the end of the
    // kept range.
    const auto end = std::find_if(run.fWeights.rbegin(), run.fWeights.rend(), nonZero).base();
    run.fFirst += begin - run.fWeights.begin();
    run.fWeights = std::vector<std::int32_t>(begin, end);
    return run;
}

}  // namespace

bool QmIsKernelFilter(TResampleFilter filter) {
    // This relies on the enum order, with every kernel filter lying between rfTriangle and
    // rfLinear.
    return filter >= rfTriangle && filter <= rfLinear;
}

double QmKernelSupport(TResampleFilter filter) {
    switch (filter) {
        case rfBell:
            return 1.5;
        case rfBSpline:
        case rfMitchell:
            return 2.0;
        case rfLanczos3:
            return 3.0;
        default:
            // rfTriangle, rfHermite, rfNearest, rfLinear and every other filter get a half-width
            // of 1.
            return 1.0;
    }
}

double QmKernelValue(TResampleFilter filter, double x) {
    const double a = std::fabs(x);
    switch (filter) {
        case rfTriangle:
            return a < 1.0 ? 1.0 - a : 0.0;
        case rfHermite:
            return a < 1.0 ? 2.0 * Cube(a) - 3.0 * a * a + 1.0 : 0.0;
        case rfBell:
            if (a < 0.5) {
                return 0.75 - a * a;
            }
            return a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0.0;
        case rfBSpline:
            if (a < 1.0) {
                return 0.5 * Cube(a) - a * a + 2.0 / 3.0;
            }
            return a < 2.0 ? Cube(2.0 - a) / 6.0 : 0.0;
        case rfLanczos3:
            return a < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
        // This is the Mitchell-Netravali cubic with B = C = 1/3.
        case rfMitchell:
            if (a < 1.0) {
                return (7.0 * Cube(a) - 12.0 * a * a + 16.0 / 3.0) / 6.0;
            }
            return a < 2.0 ? (-7.0 / 3.0 * Cube(a) + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0
                           : 0.0;
        case rfNearest:
            // The intervals are half-open, so a position exactly halfway between two samples
            // belongs to only one of them; rfLinear is half-open the same way.
            return x > -0.5 && x <= 0.5 ? 1.0 : 0.0;
        case rfLinear:
            return x >= -1.0 && x < 1.0 ? 1.0 - a : 0.0;
        default:
            return 0.0;
    }
}

// Examples for size 10: -1 gives 1, 10 gives 9, and 12 gives 7. An index still outside after
// mirroring is clamped, so -15 gives 9.
std::int32_t QmMirrorIndex(std::int64_t index, std::int32_t size) {
    if (index < 0) {
        index = -index;
    } else if (index >= size) {
        index = 2 * std::int64_t{size} - 1 - index;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(index, 0, size - 1));
}

TQmContributions QmBuildContributions(TResampleFilter filter, std::int32_t srcSize,
                                      std::int32_t dstSize, std::int32_t tapMultiple) {
    // The corner samples of source and target coincide, except where one side has a single
    // sample and there are no corners to match.
    const double scale = srcSize == 1 || dstSize == 1
                             ? static_cast<double>(dstSize) / srcSize
                             : static_cast<double>(dstSize - 1) / (srcSize - 1);
    // Target i sits at source position i / scale. Example: 5 source samples to 9 targets give
    // scale 8 / 4 = 2, so target 8 sits on source 4 and the last samples coincide.
    std::vector<TRun> runs(static_cast<std::size_t>(dstSize));
    std::size_t longest = 0;
    for (std::int32_t i = 0; i < dstSize; ++i) {
        runs[static_cast<std::size_t>(i)] = RunAround(filter, i / scale, scale);
        longest = std::max(longest, runs[static_cast<std::size_t>(i)].fWeights.size());
    }
    TQmContributions result;
    const auto multiple = static_cast<std::size_t>(std::max(tapMultiple, 1));
    // The longest run is rounded up to the tap multiple; for example, 5 weights with multiple 4
    // give 8 taps.
    result.fTaps = static_cast<std::int32_t>((longest + multiple - 1) / multiple * multiple);
    result.fFirst.resize(runs.size());
    result.fWeightSums.resize(runs.size());
    result.fWeights.assign(runs.size() * static_cast<std::size_t>(result.fTaps), 0);
    // The range is seeded from the first run, which requires dstSize to be at least 1.
    result.fLow = runs.front().fFirst;
    result.fHigh = runs.front().fFirst + result.fTaps;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TRun& run = runs[i];
        result.fFirst[i] = static_cast<std::int32_t>(run.fFirst);
        std::copy(run.fWeights.begin(), run.fWeights.end(),
                  result.fWeights.begin() + static_cast<std::ptrdiff_t>(i * result.fTaps));
        std::int32_t sum = 0;
        for (std::int32_t w : run.fWeights) {
            sum += w;
        }
        // This is the sum of the rounded, unpadded weights, which may differ from 256.
        result.fWeightSums[i] = sum;
        result.fLow = std::min(result.fLow, run.fFirst);
        result.fHigh = std::max(result.fHigh, run.fFirst + result.fTaps);
    }
    return result;
}

}  // namespace quillmere
