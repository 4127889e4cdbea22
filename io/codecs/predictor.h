#pragma once

#include <cstdint>
#include <span>

namespace quillmere {

/// TIFF's horizontal differencing (Predictor 2) over one row of interleaved samples: each sample
/// becomes its difference to the same sample of the pixel to its left, modulo 2^bits. Rows of 8,
/// 16, 32 and 64 bits per sample; wider samples are in the file's byte order (floating-point
/// samples are differenced as the integers of their bit patterns). False, with the row
/// unchanged, for other sample sizes or a sample count below 1.
bool ApplyHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                              std::int32_t bitsPerSample, bool bigEndian);

/// Undoes ApplyHorizontalPredictor.
bool UndoHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                             std::int32_t bitsPerSample, bool bigEndian);

/// Undoes TIFF's floating-point predictor (Predictor 3) over one row of `row.size()` bytes. The
/// coded row holds the bytes of its samples split into planes by significance (all most
/// significant bytes first, then the next, ...), differenced byte by byte across the row with a
/// distance of `samplesPerPixel`. The row is summed up again and its samples re-assembled in the
/// file's byte order. Samples of 16, 24, 32 and 64 bits; false, with the row unchanged, for
/// other sizes, a sample count below 1 or a row that is not a whole number of samples.
bool UndoFloatingPointPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                                std::int32_t bitsPerSample, bool bigEndian);

}  // namespace quillmere
