#include "io/codecs/predictor.h"

#include <cstddef>

namespace quillmere {

namespace {

bool IsSupported(std::int32_t samplesPerPixel, std::int32_t bitsPerSample) {
    return samplesPerPixel >= 1 && (bitsPerSample == 8 || bitsPerSample == 16);
}

std::uint16_t LoadSample(const std::uint8_t* bytes, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1])
                     : static_cast<std::uint16_t>((bytes[1] << 8) | bytes[0]);
}

void StoreSample(std::uint8_t* bytes, std::uint16_t value, bool bigEndian) {
    const auto high = static_cast<std::uint8_t>(value >> 8);
    const auto low = static_cast<std::uint8_t>(value);
    bytes[0] = bigEndian ? high : low;
    bytes[1] = bigEndian ? low : high;
}

}  // namespace

bool ApplyHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                              std::int32_t bitsPerSample, bool bigEndian) {
    if (!IsSupported(samplesPerPixel, bitsPerSample)) {
        return false;
    }
    const auto stride = static_cast<std::size_t>(samplesPerPixel);
    if (bitsPerSample == 8) {
        // Back to front, so every sample is taken from the left neighbour before it changes.
        for (std::size_t i = row.size(); i-- > stride;) {
            row[i] = static_cast<std::uint8_t>(row[i] - row[i - stride]);
        }
        return true;
    }
    const std::size_t samples = row.size() / 2;
    for (std::size_t i = samples; i-- > stride;) {
        const std::uint16_t left = LoadSample(&row[(i - stride) * 2], bigEndian);
        const std::uint16_t value = LoadSample(&row[i * 2], bigEndian);
        StoreSample(&row[i * 2], static_cast<std::uint16_t>(value - left), bigEndian);
    }
    return true;
}

bool UndoHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                             std::int32_t bitsPerSample, bool bigEndian) {
    if (!IsSupported(samplesPerPixel, bitsPerSample)) {
        return false;
    }
    const auto stride = static_cast<std::size_t>(samplesPerPixel);
    if (bitsPerSample == 8) {
        for (std::size_t i = stride; i < row.size(); ++i) {
            row[i] = static_cast<std::uint8_t>(row[i] + row[i - stride]);
        }
        return true;
    }
    const std::size_t samples = row.size() / 2;
    for (std::size_t i = stride; i < samples; ++i) {
        const std::uint16_t left = LoadSample(&row[(i - stride) * 2], bigEndian);
        const std::uint16_t value = LoadSample(&row[i * 2], bigEndian);
        StoreSample(&row[i * 2], static_cast<std::uint16_t>(value + left), bigEndian);
    }
    return true;
}

}  // namespace quillmere
