#include "io/codecs/predictor.h"

#include <cstddef>
#include <vector>

namespace quillmere {

namespace {

bool IsSupported(std::int32_t samplesPerPixel, std::int32_t bitsPerSample) {
    return samplesPerPixel >= 1 && (bitsPerSample == 8 || bitsPerSample == 16 ||
                                    bitsPerSample == 32 || bitsPerSample == 64);
}

template <typename TWord>
TWord LoadSample(const std::uint8_t* bytes, bool bigEndian) {
    TWord value = 0;
    for (std::size_t i = 0; i < sizeof(TWord); ++i) {
        const std::uint8_t byte = bytes[bigEndian ? i : sizeof(TWord) - 1 - i];
        value = static_cast<TWord>((value << 8) | byte);
    }
    return value;
}

template <typename TWord>
void StoreSample(std::uint8_t* bytes, TWord value, bool bigEndian) {
    for (std::size_t i = 0; i < sizeof(TWord); ++i) {
        bytes[bigEndian ? sizeof(TWord) - 1 - i : i] = static_cast<std::uint8_t>(value);
        value = static_cast<TWord>(value >> 8);
    }
}

template <typename TWord>
void Difference(std::span<std::uint8_t> row, std::size_t stride, bool bigEndian) {
    const std::size_t samples = row.size() / sizeof(TWord);
    // Back to front, so every sample is taken from the left neighbour before it changes.
    for (std::size_t i = samples; i-- > stride;) {
        const auto left = LoadSample<TWord>(&row[(i - stride) * sizeof(TWord)], bigEndian);
        const auto value = LoadSample<TWord>(&row[i * sizeof(TWord)], bigEndian);
        StoreSample(&row[i * sizeof(TWord)], static_cast<TWord>(value - left), bigEndian);
    }
}

template <typename TWord>
void Accumulate(std::span<std::uint8_t> row, std::size_t stride, bool bigEndian) {
    const std::size_t samples = row.size() / sizeof(TWord);
    for (std::size_t i = stride; i < samples; ++i) {
        const auto left = LoadSample<TWord>(&row[(i - stride) * sizeof(TWord)], bigEndian);
        const auto value = LoadSample<TWord>(&row[i * sizeof(TWord)], bigEndian);
        StoreSample(&row[i * sizeof(TWord)], static_cast<TWord>(value + left), bigEndian);
    }
}

}  // namespace

bool ApplyHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                              std::int32_t bitsPerSample, bool bigEndian) {
    if (!IsSupported(samplesPerPixel, bitsPerSample)) {
        return false;
    }
    const auto stride = static_cast<std::size_t>(samplesPerPixel);
    switch (bitsPerSample) {
        case 8:
            Difference<std::uint8_t>(row, stride, bigEndian);
            break;
        case 16:
            Difference<std::uint16_t>(row, stride, bigEndian);
            break;
        case 32:
            Difference<std::uint32_t>(row, stride, bigEndian);
            break;
        default:
            Difference<std::uint64_t>(row, stride, bigEndian);
            break;
    }
    return true;
}

bool UndoHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                             std::int32_t bitsPerSample, bool bigEndian) {
    if (!IsSupported(samplesPerPixel, bitsPerSample)) {
        return false;
    }
    const auto stride = static_cast<std::size_t>(samplesPerPixel);
    switch (bitsPerSample) {
        case 8:
            Accumulate<std::uint8_t>(row, stride, bigEndian);
            break;
        case 16:
            Accumulate<std::uint16_t>(row, stride, bigEndian);
            break;
        case 32:
            Accumulate<std::uint32_t>(row, stride, bigEndian);
            break;
        default:
            Accumulate<std::uint64_t>(row, stride, bigEndian);
            break;
    }
    return true;
}

bool UndoFloatingPointPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                                std::int32_t bitsPerSample, bool bigEndian) {
    const bool sizeKnown =
        bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32 || bitsPerSample == 64;
    const auto bytesPerSample = static_cast<std::size_t>(bitsPerSample / 8);
    if (!sizeKnown || samplesPerPixel < 1 || row.size() % bytesPerSample != 0) {
        return false;
    }
    const auto stride = static_cast<std::size_t>(samplesPerPixel);
    for (std::size_t i = stride; i < row.size(); ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - stride]);
    }
    const std::vector<std::uint8_t> planes(row.begin(), row.end());
    const std::size_t samples = row.size() / bytesPerSample;
    for (std::size_t sample = 0; sample < samples; ++sample) {
        for (std::size_t significance = 0; significance < bytesPerSample; ++significance) {
            // Plane 0 holds the most significant bytes.
            const std::size_t at = bigEndian ? significance : bytesPerSample - 1 - significance;
            row[sample * bytesPerSample + at] = planes[significance * samples + sample];
        }
    }
    return true;
}

}  // namespace quillmere
