#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quillmere {

/// The quality (1 to 100) on the IJG scale that the file's quantisation tables were made with,
/// as image tools report it: the quality whose scaled standard tables come closest to the
/// luminance table (and the chrominance table, when there is one). Tables are 64 values in
/// natural order. Nothing without a luminance table.
std::optional<std::int32_t> EstimateJpegQuality(std::span<const std::uint16_t> luminance,
                                                std::span<const std::uint16_t> chrominance);

}  // namespace quillmere
