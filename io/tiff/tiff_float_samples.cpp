#include "io/tiff/tiff_float_samples.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace quillmere {

namespace {

std::uint64_t LoadBytes(const std::uint8_t* bytes, std::size_t count, bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | bytes[bigEndian ? i : count - 1 - i];
    }
    return value;
}

/// A floating-point number narrower than single precision, laid out like the IEEE formats:
/// sign, biased exponent, mantissa with a hidden leading one.
double FromNarrowFloat(std::uint32_t bits, int exponentBits, int mantissaBits) {
    const std::uint32_t mantissa = bits & ((1u << mantissaBits) - 1);
    const std::uint32_t exponent = (bits >> mantissaBits) & ((1u << exponentBits) - 1);
    const bool negative = ((bits >> (mantissaBits + exponentBits)) & 1) != 0;
    const int bias = (1 << (exponentBits - 1)) - 1;
    double value = 0.0;
    if (exponent == (1u << exponentBits) - 1) {
        value = mantissa != 0 ? std::numeric_limits<double>::quiet_NaN()
                              : std::numeric_limits<double>::infinity();
    } else if (exponent == 0) {
        value = std::ldexp(static_cast<double>(mantissa), 1 - bias - mantissaBits);
    } else {
        value = std::ldexp(static_cast<double>(mantissa | (1u << mantissaBits)),
                           static_cast<int>(exponent) - bias - mantissaBits);
    }
    return negative ? -value : value;
}

}  // namespace

bool IsFloatSampleSize(std::int32_t bits) {
    return bits == 16 || bits == 24 || bits == 32 || bits == 64;
}

double ReadFloatSample(const std::uint8_t* row, std::uint64_t index, std::int32_t bits,
                       bool bigEndian) {
    const auto bytes = static_cast<std::size_t>(bits / 8);
    const std::uint64_t pattern = LoadBytes(row + index * bytes, bytes, bigEndian);
    switch (bits) {
        case 16:
            return FromNarrowFloat(static_cast<std::uint32_t>(pattern), 5, 10);
        case 24:
            return FromNarrowFloat(static_cast<std::uint32_t>(pattern), 7, 16);
        case 32: {
            const auto word = static_cast<std::uint32_t>(pattern);
            float value = 0.0F;
            std::memcpy(&value, &word, sizeof value);
            return value;
        }
        default: {
            double value = 0.0;
            std::memcpy(&value, &pattern, sizeof value);
            return value;
        }
    }
}

void TFloatScale::Include(double value) {
    if (!fNormalize || !std::isfinite(value)) {
        return;
    }
    fLow = fAny ? std::min(fLow, value) : value;
    fHigh = fAny ? std::max(fHigh, value) : value;
    fAny = true;
}

float TFloatScale::Unit(double value) const {
    // The range is subtracted and divided in double precision: the extremes of a double image
    // may lie far outside what a float holds. A range as wide as the doubles themselves makes
    // infinity over infinity, which reads as black like any other not-a-number.
    const bool stretch = fAny && fHigh > fLow;
    const double unit = stretch ? (value - fLow) / (fHigh - fLow) : value;
    if (std::isnan(unit)) {
        return 0.0F;
    }
    return static_cast<float>(std::clamp(unit, 0.0, 1.0));
}

std::uint8_t TFloatScale::Level(double value) const {
    return static_cast<std::uint8_t>(Unit(value) * 255.0F);
}

}  // namespace quillmere
