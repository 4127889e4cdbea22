/*
 * Tests TQmQuantizer, which fills a caller-supplied palette for an image and then maps colours to
 * indices through RGBIndex. Grey images get an even ramp, and images with no more colours than
 * slots keep them exactly, in order of first appearance. Larger counts go through a variance
 * split, whose entries are multiples of 8, or through a neural network, chosen by colour count and
 * ColorReductionAlgorithm. Palette images offer their own entries. Slots start as Sentinel, so
 * tests can see which entries the quantiser wrote.
 */
#include "image/quantizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "image/global_settings.h"
#include "image/neural_quantizer.h"
#include "tests/support/oracle_decode.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_guard.h"

namespace quillmere {
namespace {

// Marks palette slots the quantiser did not write.
constexpr TRGB Sentinel{1, 2, 3};

using testing::GetRGB;
using testing::Rgb;
using testing::SetRGB;

/// Every pixel a different colour: smooth in red and green, with blue stepping fast.
void PaintManyColours(TQmBitmap& image) {
    // Red rises across, green rises down, and blue steps by 7 per column and 13 per row modulo
    // 256.
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            SetRGB(image, x, y,
                   Rgb(static_cast<std::uint8_t>(x * 255 / image.Width()),
                       static_cast<std::uint8_t>(y * 255 / image.Height()),
                       static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF)));
        }
    }
}

TEST(Quantizer, GreyImageGetsAnEvenRamp) {
    TQmBitmap image(64, 4, qm24RGB);
    for (std::int32_t x = 0; x < 64; ++x) {
        // This builds 64 greys from 3 to 255 in steps of 4. The 16-entry ramp then holds 16 * i,
        // and RGBIndex works as grey / 16: 0x0F0F0F gives 0, 0x101010 gives 1 and white gives 15.
        const auto v = static_cast<std::uint8_t>(x * 4 + 3);
        for (std::int32_t y = 0; y < 4; ++y) {
            SetRGB(image, x, y, Rgb(v, v, v));
        }
    }
    std::vector<TRGB> palette(16, Sentinel);
    const TQmQuantizer quantizer(image, 16, palette);
    EXPECT_TRUE(quantizer.GrayScale());
    EXPECT_EQ(quantizer.FoundColors(), 16);
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(16 * i);
        EXPECT_EQ(palette[static_cast<std::size_t>(i)], Rgb(v, v, v)) << i;
    }
    EXPECT_EQ(quantizer.RGBIndex(0xFFFFFFu), 15);
    EXPECT_EQ(quantizer.RGBIndex(0x0F0F0Fu), 0);
    EXPECT_EQ(quantizer.RGBIndex(0x101010u), 1);
}

TEST(Quantizer, FewColoursKeepTheirOrderOfFirstAppearance) {
    TQmBitmap image(4, 3, qm24RGB);
    const TRGB colours[] = {Rgb(9, 200, 30), Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(17, 17, 18)};
    // Rows are scanned from the top; row 0 holds colours 0 and 1, row 1 brings 2, row 2 brings 3.
    const int layout[3][4] = {{0, 0, 1, 0}, {1, 2, 2, 0}, {3, 1, 2, 3}};
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            SetRGB(image, x, y, colours[layout[y][x]]);
        }
    }
    std::vector<TRGB> palette(16, Sentinel);
    const TQmQuantizer quantizer(image, 16, palette);
    EXPECT_FALSE(quantizer.GrayScale());
    EXPECT_EQ(quantizer.FoundColors(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(palette[static_cast<std::size_t>(i)], colours[i]) << i;
        EXPECT_EQ(quantizer.RGBIndex(colours[i]), i);
    }
    EXPECT_EQ(palette[4], Sentinel) << "entries past the colours found are not written";

    // One colour too many for the palette: the exact attempt is abandoned.
    std::vector<TRGB> three(3, Sentinel);
    // Four colours for three slots: the exact attempt is dropped and the variance split fills all
    // three.
    const TQmQuantizer reduced(image, 3, three);
    EXPECT_EQ(reduced.FoundColors(), 3);
    for (const TRGB& entry : three) {
        EXPECT_EQ(entry.r % 8 + entry.g % 8 + entry.b % 8, 0) << "variance split entries";
    }
}

TEST(Quantizer, VarianceSplitCutsBetweenClustersAtTheirMeans) {
    // Two clusters, each a few colours within one histogram cell, far apart in red: the root box
    // is cut once on red and each box's entry is its cell times 8.
    TQmBitmap image(6, 2, qm24RGB);
    for (std::int32_t x = 0; x < 6; ++x) {
        const auto d = static_cast<std::uint8_t>(x);
        SetRGB(image, x, 0, Rgb(16 + d, 40 + d, 80 + d));
        SetRGB(image, x, 1, Rgb(200 + d, 41, 87 - d));
    }
    std::vector<TRGB> palette(2, Sentinel);
    const TQmQuantizer quantizer(image, 2, palette);
    // Both entries are the lower corners of 8-wide cells: the first cluster has red 16 to 21,
    // green 40 to 45 and blue 80 to 85; the second has red 200 to 205, green 41 and blue 82 to 87.
    EXPECT_EQ(palette[0], Rgb(16, 40, 80));
    EXPECT_EQ(palette[1], Rgb(200, 40, 80));
    // A colour in the same cell as a box maps to that box, so (23, 47, 87) joins the first; (100,
    // 100, 100) lies in no box and gets 0.
    EXPECT_EQ(quantizer.RGBIndex(Rgb(23, 47, 87)), 0);
    EXPECT_EQ(quantizer.RGBIndex(Rgb(207, 40, 80)), 1);
    EXPECT_EQ(quantizer.RGBIndex(Rgb(100, 100, 100)), 0) << "a cell in no box";
}

TEST(Quantizer, VarianceSplitOfManyColoursUsesMultiplesOfEight) {
    TQmBitmap image(97, 61, qm24RGB);
    PaintManyColours(image);
    std::vector<TRGB> palette(16, Sentinel);
    const TQmQuantizer quantizer(image, 16, palette);
    // With 97 * 61 = 5917 pixels to cover, all 16 entries must be distinct, and every index must
    // be used by some pixel.
    EXPECT_EQ(quantizer.FoundColors(), 16);
    std::set<std::uint32_t> distinct;
    for (const TRGB& entry : palette) {
        EXPECT_EQ(entry.r % 8 + entry.g % 8 + entry.b % 8, 0);
        distinct.insert(std::uint32_t(entry.r) << 16 | entry.g << 8 | entry.b);
    }
    EXPECT_EQ(distinct.size(), 16u);
    std::set<std::int32_t> used;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const std::int32_t index = quantizer.RGBIndex(GetRGB(image, x, y));
            ASSERT_GE(index, 0);
            ASSERT_LT(index, 16);
            used.insert(index);
        }
    }
    EXPECT_EQ(used.size(), 16u) << "every box holds pixels of the image";
}

/// Mean over the pixels of the summed absolute channel differences to the mapped colour.
template <typename MapColour>
double MeanError(const TQmBitmap& image, MapColour map) {
    // Sums |dr| + |dg| + |db| over all pixels and divides by the pixel count, so 0 means the map
    // is exact.
    double total = 0;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const TRGB c = GetRGB(image, x, y);
            const TRGB m = map(c);
            total += std::abs(c.r - m.r) + std::abs(c.g - m.g) + std::abs(c.b - m.b);
        }
    }
    return total / (double(image.Width()) * image.Height());
}

TEST(Quantizer, NeuralNetworkFitsAPhotographBetterThanAColourCube) {
    // The test is skipped unless both the corpus file and an ImageMagick decode are available.
    const std::filesystem::path photo = testing::CorpusFile("jpeg/flower.jpg");
    if (photo.empty()) {
        GTEST_SKIP() << "no test corpus at " << QM_SHARED_DIR;
    }
    TQmBitmap image;
    if (!testing::DecodeWithImageMagick(photo, image)) {
        GTEST_SKIP() << "ImageMagick cannot decode " << photo;
    }
    std::vector<TRGB> palette(256, Sentinel);
    // For a photograph with 256 slots, every slot must be written.
    const TQmQuantizer quantizer(image, 256, palette);
    EXPECT_FALSE(quantizer.GrayScale());
    EXPECT_EQ(quantizer.FoundColors(), 256);
    EXPECT_EQ(std::count(palette.begin(), palette.end(), Sentinel), 0);

    const double network = MeanError(image, [&](TRGB c) {
        const std::int32_t index = quantizer.RGBIndex(c);
        EXPECT_TRUE(index >= 0 && index < 256);
        return palette[static_cast<std::size_t>(index)];
    });
    // Each channel snaps to the nearest of 0, 51, ..., 255, a 216-colour cube, and the network
    // palette must at most halve its mean error.
    const auto cubeLevel = [](std::uint8_t v) {
        return static_cast<std::uint8_t>((v + 25) / 51 * 51);
    };
    const double cube = MeanError(image, [&](TRGB c) {
        return TRGB{cubeLevel(c.b), cubeLevel(c.g), cubeLevel(c.r)};
    });
    EXPECT_LT(network, cube / 2) << "network " << network << ", cube " << cube;
}

TEST(Quantizer, AlgorithmSettingChoosesTheMethod) {
    testing::TSettingsGuard guard;
    TQmBitmap image(97, 61, qm24RGB);
    PaintManyColours(image);
    // Variance-split entries are multiples of 8; network entries are not, as a rule.
    const auto multiplesOfEight = [&](std::int32_t numColors) {
        std::vector<TRGB> palette(static_cast<std::size_t>(numColors));
        const TQmQuantizer quantizer(image, numColors, palette);
        return std::all_of(palette.begin(), palette.end(),
                           [](TRGB e) { return e.r % 8 == 0 && e.g % 8 == 0 && e.b % 8 == 0; });
    };
    EXPECT_TRUE(multiplesOfEight(127));
    EXPECT_FALSE(multiplesOfEight(128));
    QmGlobalSettings().ColorReductionAlgorithm = 1;
    EXPECT_TRUE(multiplesOfEight(200));
    QmGlobalSettings().ColorReductionAlgorithm = 0;
    EXPECT_FALSE(multiplesOfEight(16));
}

TEST(Quantizer, SamplingFactorFollowsImageSizeOrQuality) {
    // With quality -1, the pixel count sets the factor: under 2000 pixels it is 1, and 12,000,000
    // pixels reach 30. With a quality given, 100 gives 1, 0 gives 30 and 50 gives 15.
    EXPECT_EQ(TQmNeuralNet::SamplingFactor(1999, -1), 1);
    EXPECT_EQ(TQmNeuralNet::SamplingFactor(100000, -1), 11);  // round(8.6 + 2)
    EXPECT_EQ(TQmNeuralNet::SamplingFactor(12000000, -1), 30);
    EXPECT_EQ(TQmNeuralNet::SamplingFactor(12000000, 100), 1);
    EXPECT_EQ(TQmNeuralNet::SamplingFactor(12000000, 0), 30);
    EXPECT_EQ(TQmNeuralNet::SamplingFactor(12000000, 50), 15);  // trunc(14.5) + 1
}

TEST(Quantizer, PaletteSourcesOfferTheirOwnEntries) {
    TQmBitmap image(2, 1, qm8p);
    image.SetPaletteEntry(0, RGBToColor(10, 20, 30));
    image.SetPaletteEntry(1, RGBToColor(40, 50, 60));
    image.SetPaletteEntry(2, RGBToColor(10, 20, 30));
    image.SetPaletteEntry(3, RGBToColor(90, 90, 90));
    // The source palette's entries 0 and 2 are equal, and only three slots are offered, so entry 3
    // is not available to the lookup.
    std::vector<TRGB> palette(3, Sentinel);
    const TQmQuantizer quantizer(image, 3, palette);
    EXPECT_FALSE(quantizer.GrayScale());
    EXPECT_EQ(palette[1], Rgb(40, 50, 60));
    EXPECT_EQ(quantizer.RGBIndex(Rgb(40, 50, 60)), 1);
    EXPECT_EQ(quantizer.RGBIndex(Rgb(10, 20, 30)), 0) << "the first equal entry";
    EXPECT_EQ(quantizer.RGBIndex(Rgb(90, 90, 90)), 0) << "entry 3 lies past the palette";

    // A grey palette in its own order is still looked up in that order.
    TQmBitmap grey(2, 1, qm8p);
    // This palette runs from white down to black and still counts as grey. Lookups follow its own
    // order, so 250 = 255 - 5 maps to index 5.
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(255 - i);
        grey.SetPaletteEntry(i, RGBToColor(v, v, v));
    }
    std::vector<TRGB> greyPalette(16);
    const TQmQuantizer greyQuantizer(grey, 16, greyPalette);
    EXPECT_TRUE(greyQuantizer.GrayScale());
    EXPECT_EQ(greyQuantizer.RGBIndex(Rgb(250, 250, 250)), 5);
}

TEST(Quantizer, OtherColourFormatsGetNoPalette) {
    TQmBitmap image(2, 1, qm48RGB);
    image.RowPointer(0)[1] = 0xFF;  // red high byte of the first pixel
    std::vector<TRGB> palette(4, Sentinel);
    // qm48RGB is neither grey nor a palette image, so no slot is written and RGBIndex answers 0.
    const TQmQuantizer quantizer(image, 4, palette);
    EXPECT_FALSE(quantizer.GrayScale());
    EXPECT_EQ(std::count(palette.begin(), palette.end(), Sentinel), 4);
    EXPECT_EQ(quantizer.RGBIndex(0xFF0000u), 0);

    TQmBitmap grey(3, 3, qm16g);
    std::vector<TRGB> ramp(4, Sentinel);
    // A 16-bit grey image gets an even ramp: four entries in steps of 64, the last at 192.
    const TQmQuantizer greyQuantizer(grey, 4, ramp);
    EXPECT_TRUE(greyQuantizer.GrayScale());
    EXPECT_EQ(ramp[3], Rgb(192, 192, 192));
}

TEST(Quantizer, NeverWritesOrAnswersPastThePalette) {
    TQmBitmap image(97, 61, qm24RGB);
    PaintManyColours(image);
    std::vector<TRGB> palette(8, Sentinel);
    // numColors 300 exceeds the eight-slot vector; the count found is capped at 8, and every
    // answer stays below 8.
    const TQmQuantizer quantizer(image, 300, palette);
    EXPECT_EQ(quantizer.FoundColors(), 8);
    for (std::uint32_t colour : {0x000000u, 0xFFFFFFu, 0x80FF10u}) {
        EXPECT_LT(quantizer.RGBIndex(colour), 8);
    }
}

}  // namespace
}  // namespace quillmere
