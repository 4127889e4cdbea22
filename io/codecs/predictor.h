#pragma once

#include <cstdint>
#include <span>

namespace quillmere {

/// TIFF's horizontal differencing (Predictor 2) over one row of interleaved samples: each sample
/// becomes its difference to the same sample of the pixel to its left, modulo 2^bits. Rows of 8
/// and 16 bits per sample; 16-bit samples are in the file's byte order. False, with the row
/// unchanged, for other sample sizes or a sample count below 1.
bool ApplyHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                              std::int32_t bitsPerSample, bool bigEndian);

/// Undoes ApplyHorizontalPredictor.
bool UndoHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                             std::int32_t bitsPerSample, bool bigEndian);

}  // namespace quillmere
