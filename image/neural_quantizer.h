#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/bitmap.h"
#include "image/color.h"

namespace quillmere {

/// Palette choice by a self-organising map of n neurons (NeuQuant), trained on a sample of the
/// image's pixels: good palettes for photographs at 128 colours and more.
class TQmNeuralNet {
  public:
    /// Trains the network on a qm24RGB image. `quality` 0 to 100 sets how densely pixels are
    /// sampled (100: every pixel); -1 chooses from the image size.
    TQmNeuralNet(const TQmBitmap& source, std::int32_t numColors, std::int32_t quality);

    /// Writes entry i for neuron i, as far as the palette reaches.
    void WritePalette(std::span<TRGB> palette) const;
    /// The entry nearest to the colour (smallest sum of channel differences). Answers are
    /// remembered, so this is not for use from several threads at once.
    std::int32_t Index(TRGB color) const;

    /// Every how many pixels one is sampled, for an image of that many pixels.
    static std::int32_t SamplingFactor(std::int64_t pixelCount, std::int32_t quality);

  private:
    /// A trained neuron: its colour, and the palette entry it stands for, kept while the
    /// neurons are sorted by green for the search.
    struct TNeuron {
        std::int32_t b = 0;
        std::int32_t g = 0;
        std::int32_t r = 0;
        std::int32_t index = 0;
    };

    void Learn(const TQmBitmap& source, std::int32_t samplingFactor);
    std::size_t Contest(std::int32_t b, std::int32_t g, std::int32_t r);
    void MoveTowards(std::size_t i, std::int32_t factor, std::int32_t divisor, std::int32_t b,
                     std::int32_t g, std::int32_t r);
    void MoveNeighbours(std::int32_t radius, std::size_t i, std::int32_t b, std::int32_t g,
                        std::int32_t r);
    void ComputeRadiusPowers(std::int32_t alpha, std::int32_t radius);
    void Unbias();
    void BuildGreenIndex();
    std::int32_t Search(TRGB color) const;

    // While learning, each channel of each neuron is kept 16 times finer than a byte, in arrays
    // of their own so that the contest of all neurons for a sample runs as vector code.
    std::vector<std::int32_t> fBlue;
    std::vector<std::int32_t> fGreen;
    std::vector<std::int32_t> fRed;
    std::vector<std::int32_t> fFrequency;
    std::vector<std::int32_t> fBias;
    std::vector<std::int32_t> fDistance;
    std::vector<std::int32_t> fBiasedDistance;
    std::vector<std::int32_t> fRadiusPower;

    std::vector<TRGB> fPalette;
    std::vector<TNeuron> fNetwork;  // sorted by green
    std::array<std::int32_t, 256> fGreenIndex{};

    // Recent answers of Index, by a hash of the colour: a photograph repeats its colours often,
    // and looking one up here is far cheaper than the search.
    static constexpr int AnswerBits = 16;
    mutable std::vector<std::uint32_t> fAnswerColors;
    mutable std::vector<std::uint16_t> fAnswers;
};

}  // namespace quillmere
