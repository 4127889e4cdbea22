#include "io/jpeg/jpeg_quality.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace quillmere {

namespace {

// The example tables of the JPEG standard (Annex K), natural order, that encoders scale by
// their quality setting.
constexpr std::array<std::uint16_t, 64> StandardLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<std::uint16_t, 64> StandardChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

/// The IJG scaling: quality to percentage, then each entry scaled, rounded and kept in 1..255.
std::uint16_t ScaledEntry(std::uint16_t base, std::int32_t quality) {
    const std::int32_t percent = quality < 50 ? 5000 / quality : 200 - quality * 2;
    const std::int32_t value = (base * percent + 50) / 100;
    return static_cast<std::uint16_t>(std::clamp(value, 1, 255));
}

std::int64_t Distance(std::span<const std::uint16_t> table,
                      const std::array<std::uint16_t, 64>& standard, std::int32_t quality) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < standard.size() && i < table.size(); ++i) {
        sum += std::abs(static_cast<std::int32_t>(table[i]) - ScaledEntry(standard[i], quality));
    }
    return sum;
}

}  // namespace

std::optional<std::int32_t> EstimateJpegQuality(std::span<const std::uint16_t> luminance,
                                                std::span<const std::uint16_t> chrominance) {
    if (luminance.size() < 64) {
        return std::nullopt;
    }
    std::int32_t best = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    // From the top down, so that of equally close qualities the highest wins: at high
    // qualities several settings give the same tables, and the highest loses nothing.
    for (std::int32_t quality = 100; quality >= 1; --quality) {
        std::int64_t distance = Distance(luminance, StandardLuminance, quality);
        if (chrominance.size() >= 64) {
            distance += Distance(chrominance, StandardChrominance, quality);
        }
        if (distance < bestDistance) {
            best = quality;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace quillmere
