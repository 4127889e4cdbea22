#include "image/quantizer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "image/global_settings.h"
#include "image/neural_quantizer.h"
#include "image/variance_split.h"

namespace quillmere {

/// Exact colours and their palette entries: an open-addressing hash table sized for a known
/// number of colours, so that looking a colour up costs one multiplication and a probe or two.
class TQmColorTable {
  public:
    explicit TQmColorTable(std::size_t maxColors)
        : fSlots(std::bit_ceil(std::max<std::size_t>(16, 2 * maxColors + 2))),
          fMask(fSlots.size() - 1) {}

    /// The entry of the colour, or -1.
    std::int32_t Find(std::uint32_t color) const {
        for (std::size_t i = Hash(color);; i = (i + 1) & fMask) {
            if (fSlots[i].color == color) {
                return fSlots[i].index;
            }
            if (fSlots[i].color == Empty) {
                return -1;
            }
        }
    }
    /// Records the colour with the entry unless it is already known (the first entry wins).
    /// False when it was known.
    bool Insert(std::uint32_t color, std::int32_t index) {
        std::size_t i = Hash(color);
        while (fSlots[i].color != Empty) {
            if (fSlots[i].color == color) {
                return false;
            }
            i = (i + 1) & fMask;
        }
        fSlots[i] = TSlot{color, index};
        return true;
    }

  private:
    static constexpr std::uint32_t Empty = 0xFFFFFFFF;  // no colour value has a high byte
    struct TSlot {
        std::uint32_t color = Empty;
        std::int32_t index = 0;
    };

    std::size_t Hash(std::uint32_t color) const {
        return static_cast<std::size_t>((color * 2654435761u) >> 8) & fMask;
    }

    std::vector<TSlot> fSlots;
    std::size_t fMask;
};

namespace {

constexpr std::uint32_t NoColor = 0xFFFFFFFF;  // no colour key has a high byte

constexpr std::uint32_t ColorKey(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

constexpr std::uint32_t ColorKey(TRGB c) {
    return ColorKey(c.r, c.g, c.b);
}

template <typename Pixel, typename IsGrey>
bool AllPixelsGrey(const TQmBitmap& image, IsGrey isGrey) {
    const auto width = static_cast<std::size_t>(image.Width());
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.RowPointer(y);
        for (std::size_t x = 0; x < width; ++x) {
            Pixel pixel;
            std::memcpy(&pixel, row + x * sizeof(Pixel), sizeof(Pixel));
            if (!isGrey(pixel)) {
                return false;
            }
        }
    }
    return true;
}

struct TWords {
    std::uint16_t r, g, b;
};
struct TQuad {
    std::uint8_t b, g, r, x;
};

/// Whether the image is grey: R = G = B in every pixel of the colour formats, in every entry of
/// a palette; the grey, 1-bit, CMYK and L*a*b* formats count as grey.
bool IsGreyImage(const TQmBitmap& image) {
    const auto greyRGB = [](auto c) { return c.r == c.g && c.g == c.b; };
    switch (image.PixelFormat()) {
        case qm24RGB:
            return AllPixelsGrey<TRGB>(image, greyRGB);
        case qm32RGB:
            return AllPixelsGrey<TQuad>(image, greyRGB);
        case qm48RGB:
            return AllPixelsGrey<TWords>(image, greyRGB);
        case qm8p:
            return std::all_of(image.PaletteBuffer().begin(), image.PaletteBuffer().end(), greyRGB);
        default:
            return true;
    }
}

}  // namespace

TQmQuantizer::TQmQuantizer(const TQmBitmap& source, std::int32_t numColors, std::span<TRGB> palette)
    : fNCol(static_cast<std::int32_t>(
          std::clamp<std::int64_t>(numColors, 1, std::max<std::size_t>(palette.size(), 1)))),
      fFoundColors(fNCol) {
    fGrayScale = IsGreyImage(source);
    if (!fGrayScale && source.PixelFormat() == qm24RGB) {
        if (!TryExactPalette(source, palette)) {
            UseColourMethod(source, palette);
        }
    } else if (source.PixelFormat() == qm8p) {
        UseSourcePalette(source, palette);
    } else if (fGrayScale) {
        UseGreyRamp(palette);
    }
}

TQmQuantizer::~TQmQuantizer() = default;

/// Collects the distinct colours in order of first appearance; gives up at the first colour
/// past n, which for a photograph happens within the first rows.
bool TQmQuantizer::TryExactPalette(const TQmBitmap& source, std::span<TRGB> palette) {
    auto table = std::make_unique<TQmColorTable>(static_cast<std::size_t>(fNCol));
    std::vector<TRGB> colors;
    const auto width = static_cast<std::size_t>(source.Width());
    std::uint32_t previous = NoColor;
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(source.RowPointer(y));
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t key = ColorKey(row[x]);
            if (key == previous) {
                continue;
            }
            previous = key;
            if (table->Find(key) < 0) {
                if (static_cast<std::int32_t>(colors.size()) == fNCol) {
                    return false;
                }
                table->Insert(key, static_cast<std::int32_t>(colors.size()));
                colors.push_back(row[x]);
            }
        }
    }
    std::copy_n(colors.begin(), std::min(colors.size(), palette.size()), palette.begin());
    fFoundColors = static_cast<std::int32_t>(colors.size());
    fExactColors = std::move(table);
    fLookup = TLookup::Exact;
    return true;
}

void TQmQuantizer::UseColourMethod(const TQmBitmap& source, std::span<TRGB> palette) {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    const bool varianceSplit = settings.ColorReductionAlgorithm == 1 ||
                               (settings.ColorReductionAlgorithm != 0 && fNCol < 128);
    if (varianceSplit) {
        fVarianceSplit = std::make_unique<TQmVarianceSplit>(source, fNCol);
        fVarianceSplit->WritePalette(palette);
        fLookup = TLookup::VarianceSplit;
    } else {
        fNeuralNet = std::make_unique<TQmNeuralNet>(source, fNCol, settings.ColorReductionQuality);
        fNeuralNet->WritePalette(palette);
        fLookup = TLookup::NeuralNet;
    }
}

/// The source's own first n entries; colours are looked up exactly among them.
void TQmQuantizer::UseSourcePalette(const TQmBitmap& source, std::span<TRGB> palette) {
    const std::vector<TRGB>& own = source.PaletteBuffer();
    const std::size_t entries = std::min(own.size(), static_cast<std::size_t>(fNCol));
    fExactColors = std::make_unique<TQmColorTable>(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        fExactColors->Insert(ColorKey(own[i]), static_cast<std::int32_t>(i));
    }
    std::copy_n(own.begin(), std::min(entries, palette.size()), palette.begin());
    fLookup = TLookup::SourcePalette;
}

/// n evenly spaced greys from black: for 16, the levels 0, 16, ..., 240.
void TQmQuantizer::UseGreyRamp(std::span<TRGB> palette) {
    const std::size_t entries = std::min(palette.size(), static_cast<std::size_t>(fNCol));
    for (std::size_t i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(256 * i / static_cast<std::size_t>(fNCol));
        palette[i] = TRGB{v, v, v};
    }
    fLookup = TLookup::Grey;
}

std::int32_t TQmQuantizer::RGBIndex(std::uint32_t color) const {
    return RGBIndex(TRGB{static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8),
                         static_cast<std::uint8_t>(color >> 16)});
}

std::int32_t TQmQuantizer::RGBIndex(TRGB color) const {
    switch (fLookup) {
        case TLookup::Exact:
        case TLookup::SourcePalette:
            return std::max(fExactColors->Find(ColorKey(color)), 0);
        case TLookup::Grey:
            return color.r * fNCol / 256;
        case TLookup::VarianceSplit:
            return fVarianceSplit->Index(color);
        case TLookup::NeuralNet:
            return fNeuralNet->Index(color);
        case TLookup::None:
            break;
    }
    return 0;
}

}  // namespace quillmere
