#include "image/neural_quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quillmere {

namespace {

// Fixed-point scales of the network. Neuron channels are 16 times a byte while learning.
constexpr int NetBiasShift = 4;
// Frequencies and biases are fractions of 2^16; each contest moves a neuron's frequency by
// 1/1024 towards how often it wins, and its bias along with it, so that neurons that rarely win
// get a head start and none stays unused.
constexpr int IntBiasShift = 16;
constexpr std::int32_t IntBias = 1 << IntBiasShift;
constexpr int BetaShift = 10;
constexpr int GammaShift = 10;
constexpr std::int32_t Beta = IntBias >> BetaShift;
constexpr std::int32_t BetaGamma = IntBias << (GammaShift - BetaShift);
// The learning rate alpha is a fraction of 1024; the neighbourhood radius is 64 times the
// number of neurons it reaches, and shrinks by 1/30 at each of the 100 learning cycles.
constexpr std::int32_t InitialAlpha = 1 << 10;
constexpr int RadiusBiasShift = 6;
constexpr std::int32_t RadiusDecrement = 30;
constexpr std::int32_t RadiusPowerScale = 1 << 8;
constexpr std::int32_t NeighbourDivisor = 1 << 18;
constexpr std::int64_t Cycles = 100;
// Sampling steps: a prime that does not divide the sample count walks every pixel position in
// an order unrelated to rows.
constexpr std::int64_t Primes[] = {499, 491, 487};
constexpr std::int64_t LastPrime = 503;

std::int64_t SamplingStep(std::int64_t lengthCount) {
    for (std::int64_t prime : Primes) {
        if (lengthCount % prime != 0) {
            return prime;
        }
    }
    return LastPrime;
}

std::int32_t NeighbourhoodRadius(std::int32_t radius) {
    const std::int32_t neurons = radius >> RadiusBiasShift;
    return neurons <= 1 ? 0 : neurons;
}

/// Moves one channel of a neuron towards the sample by the fraction factor / divisor.
void Move(std::int32_t& channel, std::int32_t sample, std::int32_t factor, std::int32_t divisor) {
    channel -= factor * (channel - sample) / divisor;
}

/// |v| in a form that the baseline vector instructions have (they have no absolute value of
/// 32-bit lanes), so that loops using it still run as vector code.
std::int32_t Magnitude(std::int32_t v) {
    const std::int32_t sign = v >> 31;
    return (v ^ sign) - sign;
}

/// The contest's work on every neuron: its distance to the sample, plain and less its bias, and
/// the update of its frequency and bias. The arrays are distinct (restrict), which lets the
/// compiler run the loop as vector code.
void ScoreNeurons(const std::int32_t* __restrict blue, const std::int32_t* __restrict green,
                  const std::int32_t* __restrict red, std::int32_t* __restrict frequency,
                  std::int32_t* __restrict bias, std::int32_t* __restrict distances,
                  std::int32_t* __restrict biasedDistances, std::size_t n, std::int32_t b,
                  std::int32_t g, std::int32_t r) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t distance =
            Magnitude(blue[i] - b) + Magnitude(green[i] - g) + Magnitude(red[i] - r);
        distances[i] = distance;
        biasedDistances[i] = distance - (bias[i] >> (IntBiasShift - NetBiasShift));
        const std::int32_t betaFrequency = frequency[i] >> BetaShift;
        frequency[i] -= betaFrequency;
        bias[i] += betaFrequency << GammaShift;
    }
}

/// Index of the first smallest value.
std::size_t FirstMinimum(const std::vector<std::int32_t>& values) {
    const std::int32_t smallest = *std::min_element(values.begin(), values.end());
    return static_cast<std::size_t>(std::find(values.begin(), values.end(), smallest) -
                                    values.begin());
}

}  // namespace

TQmNeuralNet::TQmNeuralNet(const TQmBitmap& source, std::int32_t numColors, std::int32_t quality) {
    const auto n = static_cast<std::size_t>(std::max(numColors, 1));
    fBlue.resize(n);
    fGreen.resize(n);
    fRed.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto start = static_cast<std::int32_t>((i << (NetBiasShift + 8)) / n);
        fBlue[i] = fGreen[i] = fRed[i] = start;
    }
    fFrequency.assign(n, IntBias / static_cast<std::int32_t>(n));
    fBias.assign(n, 0);
    fDistance.resize(n);
    fBiasedDistance.resize(n);
    const std::int64_t pixels = std::int64_t{source.Width()} * source.Height();
    Learn(source, SamplingFactor(pixels, quality));
    Unbias();
    BuildGreenIndex();
}

std::int32_t TQmNeuralNet::SamplingFactor(std::int64_t pixelCount, std::int32_t quality) {
    if (quality < 0) {
        if (pixelCount < 2000) {
            return 1;
        }
        const double factor = std::nearbyint(double(pixelCount * 13 - 26000) / 148000.0 + 2.0);
        return static_cast<std::int32_t>(std::clamp(factor, 1.0, 30.0));
    }
    const int q = std::min(quality, 100);
    return static_cast<std::int32_t>(std::trunc((100 - q) / 100.0 * 29.0)) + 1;
}

void TQmNeuralNet::Learn(const TQmBitmap& source, std::int32_t samplingFactor) {
    const std::int64_t width = source.Width();
    const std::int64_t pixels = width * source.Height();
    const std::int64_t lengthCount = pixels * 3;
    const std::int64_t samples = lengthCount / (3 * std::int64_t{samplingFactor});
    const std::int64_t delta = std::max<std::int64_t>(samples / Cycles, 1);
    const std::int64_t step = SamplingStep(lengthCount);
    const std::int32_t alphaDecrement = 30 + (samplingFactor - 1) / 3;

    std::int32_t alpha = InitialAlpha;
    std::int32_t radius = static_cast<std::int32_t>(fBlue.size() >> 3) << RadiusBiasShift;
    std::int32_t neighbours = NeighbourhoodRadius(radius);
    ComputeRadiusPowers(alpha, neighbours);

    std::int64_t position = 0;
    for (std::int64_t i = 1; i <= samples; ++i) {
        const auto y = static_cast<std::int32_t>(position / width);
        const std::uint8_t* pixel = source.RowPointer(y) + 3 * (position % width);
        const std::int32_t b = pixel[0] << NetBiasShift;
        const std::int32_t g = pixel[1] << NetBiasShift;
        const std::int32_t r = pixel[2] << NetBiasShift;

        const std::size_t winner = Contest(b, g, r);
        MoveTowards(winner, alpha, InitialAlpha, b, g, r);
        if (neighbours != 0) {
            MoveNeighbours(neighbours, winner, b, g, r);
        }
        position = (position + step) % pixels;

        if (i % delta == 0) {
            alpha -= alpha / alphaDecrement;
            radius -= radius / RadiusDecrement;
            neighbours = NeighbourhoodRadius(radius);
            ComputeRadiusPowers(alpha, neighbours);
        }
    }
}

/// Finds the neuron that wins the sample, counting its bias, and updates every neuron's
/// frequency and bias. The neuron nearest without bias is the one that is rewarded.
std::size_t TQmNeuralNet::Contest(std::int32_t b, std::int32_t g, std::int32_t r) {
    ScoreNeurons(fBlue.data(), fGreen.data(), fRed.data(), fFrequency.data(), fBias.data(),
                 fDistance.data(), fBiasedDistance.data(), fBlue.size(), b, g, r);
    const std::size_t nearest = FirstMinimum(fDistance);
    fFrequency[nearest] += Beta;
    fBias[nearest] -= BetaGamma;
    return FirstMinimum(fBiasedDistance);
}

void TQmNeuralNet::MoveTowards(std::size_t i, std::int32_t factor, std::int32_t divisor,
                               std::int32_t b, std::int32_t g, std::int32_t r) {
    Move(fBlue[i], b, factor, divisor);
    Move(fGreen[i], g, factor, divisor);
    Move(fRed[i], r, factor, divisor);
}

/// Moves the neurons within the radius on both sides of the winner, alternating above and
/// below, each less the further it lies.
void TQmNeuralNet::MoveNeighbours(std::int32_t radius, std::size_t i, std::int32_t b,
                                  std::int32_t g, std::int32_t r) {
    const auto winner = static_cast<std::int64_t>(i);
    const auto n = static_cast<std::int64_t>(fBlue.size());
    const std::int64_t low = std::max<std::int64_t>(winner - radius, -1);
    const std::int64_t high = std::min<std::int64_t>(winner + radius, n);
    std::int64_t above = winner + 1;
    std::int64_t below = winner - 1;
    std::size_t distance = 1;
    while (above < high || below > low) {
        const std::int32_t power = fRadiusPower[distance++];
        if (above < high) {
            MoveTowards(static_cast<std::size_t>(above++), power, NeighbourDivisor, b, g, r);
        }
        if (below > low) {
            MoveTowards(static_cast<std::size_t>(below--), power, NeighbourDivisor, b, g, r);
        }
    }
}

void TQmNeuralNet::ComputeRadiusPowers(std::int32_t alpha, std::int32_t radius) {
    fRadiusPower.assign(static_cast<std::size_t>(std::max(radius, 1)), 0);
    const std::int32_t squared = radius * radius;
    for (std::int32_t i = 0; i < radius; ++i) {
        fRadiusPower[static_cast<std::size_t>(i)] =
            alpha * (((squared - i * i) * RadiusPowerScale) / squared);
    }
}

/// Back from the fine scale to bytes (rounded, 255 at most); the palette is the neurons in
/// their learnt order.
void TQmNeuralNet::Unbias() {
    const auto toByte = [](std::int32_t v) {
        return std::clamp((v + (1 << (NetBiasShift - 1))) >> NetBiasShift, 0, 255);
    };
    const std::size_t n = fBlue.size();
    fNetwork.resize(n);
    fPalette.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        fNetwork[i] = TNeuron{toByte(fBlue[i]), toByte(fGreen[i]), toByte(fRed[i]),
                              static_cast<std::int32_t>(i)};
        fPalette[i] =
            TRGB{static_cast<std::uint8_t>(fNetwork[i].b), static_cast<std::uint8_t>(fNetwork[i].g),
                 static_cast<std::uint8_t>(fNetwork[i].r)};
    }
}

/// Sorts the neurons by green (selection sort: the first smallest comes first) and records for
/// every green value where the search for it starts: the middle of the neurons of that green,
/// or the first neuron above it.
void TQmNeuralNet::BuildGreenIndex() {
    const std::size_t n = fNetwork.size();
    std::int32_t previous = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t smallest = i;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (fNetwork[j].g < fNetwork[smallest].g) {
                smallest = j;
            }
        }
        std::swap(fNetwork[i], fNetwork[smallest]);
        const std::int32_t green = fNetwork[i].g;
        if (green != previous) {
            fGreenIndex[static_cast<std::size_t>(previous)] =
                static_cast<std::int32_t>((start + i) >> 1);
            for (std::int32_t j = previous + 1; j < green; ++j) {
                fGreenIndex[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(i);
            }
            previous = green;
            start = i;
        }
    }
    const auto last = static_cast<std::int32_t>(n - 1);
    fGreenIndex[static_cast<std::size_t>(previous)] =
        static_cast<std::int32_t>((start + n - 1) >> 1);
    for (std::size_t j = static_cast<std::size_t>(previous) + 1; j < fGreenIndex.size(); ++j) {
        fGreenIndex[j] = last;
    }
}

void TQmNeuralNet::WritePalette(std::span<TRGB> palette) const {
    std::copy_n(fPalette.begin(), std::min(palette.size(), fPalette.size()), palette.begin());
}

std::int32_t TQmNeuralNet::Index(TRGB color) const {
    constexpr std::uint32_t NoColor = 0xFFFFFFFF;
    if (fAnswers.empty()) {
        fAnswerColors.assign(std::size_t{1} << AnswerBits, NoColor);
        fAnswers.assign(fAnswerColors.size(), 0);
    }
    const std::uint32_t key = (std::uint32_t{color.r} << 16) | (color.g << 8) | color.b;
    const std::size_t slot = (key * 2654435761u) >> (32 - AnswerBits);
    if (fAnswerColors[slot] != key) {
        fAnswerColors[slot] = key;
        fAnswers[slot] = static_cast<std::uint16_t>(Search(color));
    }
    return fAnswers[slot];
}

/// Searches outwards from the neurons of the colour's green, up and down, for the smallest sum
/// of channel differences; a direction ends once the green difference alone is no better.
std::int32_t TQmNeuralNet::Search(TRGB color) const {
    const auto n = static_cast<std::int64_t>(fNetwork.size());
    std::int32_t bestDistance = 1000;
    std::int32_t best = 0;
    std::int64_t up = fGreenIndex[color.g];
    std::int64_t down = up - 1;
    const auto consider = [&](const TNeuron& neuron, std::int32_t greenDistance) {
        std::int32_t distance = std::abs(greenDistance) + std::abs(neuron.b - color.b);
        if (distance < bestDistance) {
            distance += std::abs(neuron.r - color.r);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = neuron.index;
            }
        }
    };
    while (up < n || down >= 0) {
        if (up < n) {
            const TNeuron& neuron = fNetwork[static_cast<std::size_t>(up)];
            const std::int32_t greenDistance = neuron.g - color.g;
            if (greenDistance >= bestDistance) {
                up = n;
            } else {
                ++up;
                consider(neuron, greenDistance);
            }
        }
        if (down >= 0) {
            const TNeuron& neuron = fNetwork[static_cast<std::size_t>(down)];
            const std::int32_t greenDistance = color.g - neuron.g;
            if (greenDistance >= bestDistance) {
                down = -1;
            } else {
                --down;
                consider(neuron, greenDistance);
            }
        }
    }
    return best;
}

}  // namespace quillmere
