#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "image/bitmap.h"
#include "image/color.h"

namespace quillmere {

class TQmColorTable;
class TQmVarianceSplit;
class TQmNeuralNet;

/// Chooses a palette of at most n colours for one image and tells, for any colour, which palette
/// entry stands for it. Creating it does all the work; it keeps its tables until it is freed.
///
/// How the palette is chosen:
/// - a qm24RGB colour image with at most n distinct colours gets exactly those colours, in the
///   order they first appear (rows top-down, each left to right);
/// - another qm24RGB colour image gets a variance split of its colour histogram (entries are
///   multiples of 8) or a neural network, as the global ColorReductionAlgorithm says;
/// - a qm8p image gets its own first n palette entries;
/// - any other grey image (R = G = B everywhere, or a grey format) gets the ramp
///   trunc(256 / n x i);
/// - a colour image of another format gets no palette: convert it to qm24RGB first.
class TQmQuantizer {
  public:
    /// Chooses the palette of `source` for `numColors` colours and writes it into `palette`.
    /// The number of colours is limited to the palette's size (and at least 1), so no entry past
    /// the array is ever written or returned; entries the method does not fill keep their
    /// contents. `source` is only read, and only during construction.
    TQmQuantizer(const TQmBitmap& source, std::int32_t numColors, std::span<TRGB> palette);
    ~TQmQuantizer();
    TQmQuantizer(const TQmQuantizer&) = delete;
    TQmQuantizer& operator=(const TQmQuantizer&) = delete;

    /// Index of the palette entry for the colour given as R shl 16 + G shl 8 + B. Always an index
    /// below the number of colours; 0 where the method knows no better answer. The neural
    /// network remembers recent answers, so one quantiser serves one thread at a time.
    std::int32_t RGBIndex(std::uint32_t color) const;
    std::int32_t RGBIndex(TRGB color) const;

    /// Whether the source is grey.
    bool GrayScale() const { return fGrayScale; }
    /// The number of colours asked for, or the number of distinct colours when the palette is
    /// the image's exact set of colours.
    std::int32_t FoundColors() const { return fFoundColors; }

  private:
    enum class TLookup { None, Exact, Grey, SourcePalette, VarianceSplit, NeuralNet };

    bool TryExactPalette(const TQmBitmap& source, std::span<TRGB> palette);
    void UseSourcePalette(const TQmBitmap& source, std::span<TRGB> palette);
    void UseGreyRamp(std::span<TRGB> palette);
    void UseColourMethod(const TQmBitmap& source, std::span<TRGB> palette);

    std::int32_t fNCol;
    std::int32_t fFoundColors;
    bool fGrayScale = false;
    TLookup fLookup = TLookup::None;
    std::unique_ptr<TQmColorTable> fExactColors;
    std::unique_ptr<TQmVarianceSplit> fVarianceSplit;
    std::unique_ptr<TQmNeuralNet> fNeuralNet;
};

}  // namespace quillmere
