/*
 * Applies and undoes TIFF's row predictors in place. For the horizontal predictor, WithSampleType
 * checks the layout and picks an unsigned word as wide as a sample. Difference or Accumulate then
 * walk the row one word at a time, reading and writing each sample through LoadSample and
 * StoreSample in the file's byte order, so arithmetic wraps at the sample width. The
 * floating-point predictor first sums the bytes across the row, then copies the row aside and lets
 * InterleavePlanes put each sample's bytes back together from their planes.
 */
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
        // The value is built most significant byte first, so little-endian input is read from its
        // last byte back.
        const std::uint8_t byte = bytes[bigEndian ? i : sizeof(TWord) - 1 - i];
        value = static_cast<TWord>((value << 8) | byte);
    }
    return value;
}

template <typename TWord>
void StoreSample(std::uint8_t* bytes, TWord value, bool bigEndian) {
    for (std::size_t i = 0; i < sizeof(TWord); ++i) {
        // The lowest byte goes out first, into the last position for big endian or the first for
        // little endian.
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
    // Front to back, the opposite of Difference, because the left neighbour must already hold its
    // restored value; with stride 3 and 8-bit RGB, the differences 10 0 0 5 0 0 become 10 0 0 15 0
    // 0.
    for (std::size_t i = stride; i < samples; ++i) {
        const auto left = LoadSample<TWord>(&row[(i - stride) * sizeof(TWord)], bigEndian);
        const auto value = LoadSample<TWord>(&row[i * sizeof(TWord)], bigEndian);
        StoreSample(&row[i * sizeof(TWord)], static_cast<TWord>(value + left), bigEndian);
    }
}

/// Puts the byte planes of a row back together into samples of `Size` bytes in the given byte
/// order; plane 0 holds the most significant bytes.
template <std::size_t Size>
void InterleavePlanes(std::span<const std::uint8_t> planes, std::span<std::uint8_t> row,
                      bool bigEndian) {
    const std::size_t samples = row.size() / Size;
    for (std::size_t sample = 0; sample < samples; ++sample) {
        std::uint8_t* out = &row[sample * Size];
        for (std::size_t significance = 0; significance < Size; ++significance) {
            // With two 16-bit samples, the planes H0 H1 L0 L1 become H0 L0 H1 L1 for big endian
            // and L0 H0 L1 H1 for little endian.
            out[bigEndian ? significance : Size - 1 - significance] =
                planes[significance * samples + sample];
        }
    }
}

/// Runs `step` with a value of the unsigned type as wide as the samples, whose type the step
/// works in; false for a layout the predictor does not take.
template <typename TStep>
bool WithSampleType(std::int32_t samplesPerPixel, std::int32_t bitsPerSample, TStep step) {
    if (!IsSupported(samplesPerPixel, bitsPerSample)) {
        return false;
    }
    switch (bitsPerSample) {
        case 8:
            step(std::uint8_t{});
            break;
        case 16:
            step(std::uint16_t{});
            break;
        case 32:
            step(std::uint32_t{});
            break;
        // Only 64 reaches here, since IsSupported admitted no other width.
        default:
            step(std::uint64_t{});
            break;
    }
    return true;
}

}  // namespace

bool ApplyHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                              std::int32_t bitsPerSample, bool bigEndian) {
    return WithSampleType(samplesPerPixel, bitsPerSample, [&](auto sample) {
        Difference<decltype(sample)>(row, static_cast<std::size_t>(samplesPerPixel), bigEndian);
    });
}

bool UndoHorizontalPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                             std::int32_t bitsPerSample, bool bigEndian) {
    return WithSampleType(samplesPerPixel, bitsPerSample, [&](auto sample) {
        Accumulate<decltype(sample)>(row, static_cast<std::size_t>(samplesPerPixel), bigEndian);
    });
}

bool UndoFloatingPointPredictor(std::span<std::uint8_t> row, std::int32_t samplesPerPixel,
                                std::int32_t bitsPerSample, bool bigEndian) {
    const bool sizeKnown =
        bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32 || bitsPerSample == 64;
    const auto bytesPerSample = static_cast<std::size_t>(bitsPerSample / 8);
    // A 24-bit sample is 3 bytes, so a 16-byte row leaves 1 byte over and the call fails before
    // any byte changes.
    if (!sizeKnown || samplesPerPixel < 1 || row.size() % bytesPerSample != 0) {
        return false;
    }
    // One running sum per sample of the pixel, kept in a register: summing in place would wait
    // on every store before the next load.
    const auto stride = static_cast<std::size_t>(samplesPerPixel);
    // The sum runs over the whole row across all planes, so each plane continues from the end of
    // the one before, and the first samplesPerPixel bytes stay as they are.
    for (std::size_t first = 0; first < stride && first < row.size(); ++first) {
        std::uint8_t sum = row[first];
        for (std::size_t i = first + stride; i < row.size(); i += stride) {
            sum = static_cast<std::uint8_t>(sum + row[i]);
            row[i] = sum;
        }
    }
    // A copy is needed because InterleavePlanes writes the row while it still reads bytes of later
    // samples from every plane.
    const std::vector<std::uint8_t> planes(row.begin(), row.end());
    switch (bytesPerSample) {
        case 2:
            InterleavePlanes<2>(planes, row, bigEndian);
            break;
        case 3:
            InterleavePlanes<3>(planes, row, bigEndian);
            break;
        case 4:
            InterleavePlanes<4>(planes, row, bigEndian);
            break;
        default:
            InterleavePlanes<8>(planes, row, bigEndian);
            break;
    }
    return true;
}

}  // namespace quillmere
