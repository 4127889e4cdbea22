#pragma once

#include <cstdint>

namespace quillmere {

/// Whether TIFF floating-point samples (SampleFormat 3) of `bits` bits can be read: IEEE half,
/// single and double precision, and the 24-bit format with 7 exponent and 16 mantissa bits.
bool IsFloatSampleSize(std::int32_t bits);

/// Floating-point sample `index` of a packed row whose samples have `bits` bits and the file's
/// byte order. `bits` must be a size IsFloatSampleSize accepts.
double ReadFloatSample(const std::uint8_t* row, std::uint64_t index, std::int32_t bits,
                       bool bigEndian);

/// Maps floating-point samples to the unit range that 0 (black, no ink) to 1 (white, full ink)
/// stand for. Stretched from the lowest to the highest finite sample once samples have been
/// included with normalising on; taken as they stand otherwise, or when every sample is equal.
/// The result is clamped: not-a-number and minus infinity give 0, plus infinity 1.
class TFloatScale {
  public:
    explicit TFloatScale(bool normalize) : fNormalize(normalize) {}

    /// Widens the range by one sample; samples that are not finite leave it as it is.
    void Include(double value);
    float Unit(double value) const;
    /// Unit(value) as a level 0..255, cut as an qm32f grey is cut to 8 bits.
    std::uint8_t Level(double value) const;

  private:
    bool fNormalize;
    bool fAny = false;
    double fLow = 0.0;
    double fHigh = 0.0;
};

}  // namespace quillmere
