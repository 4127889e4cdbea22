/*
 * Tests TQmBitmap::SetPixelFormat, CopyAndConvertFormat and CheckFormat. They cover the per-pixel
 * rule of each conversion and the handling of palettes, display ranges, thresholds, ordered
 * dithering and the alpha channel. They also check that a refused allocation leaves the image as
 * it was. Most cases build a one-row image from raw bytes with MakeRow, convert it, and compare
 * the row's bytes through RowBytes. Byte lists are in memory order: 24-bit colour is blue, green,
 * red, 16-bit samples are low byte first, 48-bit words run red, green, blue, and 1-bit pixels
 * start at the most significant bit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "image/bitmap.h"
#include "image/color_models.h"
#include "image/global_settings.h"
#include "image/memory_block.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_guard.h"

namespace quillmere {
namespace {

using testing::PaintPattern;
using testing::RowBytes;

/// Makes `image` one row whose pixel bytes are given.
void MakeRow(TQmBitmap& image, TQmPixelFormat format, const std::vector<std::uint8_t>& bytes) {
    // The width comes from the byte count as bytes * 8 / bits per pixel: one byte of qm1g gives 8
    // pixels, and three bytes of qm24RGB give 1.
    image.Allocate(static_cast<std::int32_t>(bytes.size() * 8 / BitsPerPixelOf(format)), 1, format);
    std::memcpy(image.RowPointer(0), bytes.data(), bytes.size());
}

TEST(PixelFormat, AssigningTheCurrentFormatChangesNothing) {
    TQmBitmap image(5, 5, qm24RGB);
    // An unchanged row pointer shows the buffer was not reallocated, and the cleared modified flag
    // shows no change was signalled.
    const std::uint8_t* pixels = image.RowPointer(0);
    image.SetModified(false);
    image.SetPixelFormat(qm24RGB);
    EXPECT_EQ(image.RowPointer(0), pixels);
    EXPECT_FALSE(image.Modified());
}

TEST(PixelFormat, AnEmptyImageOnlyRecordsTheFormat) {
    TQmBitmap image;
    // With no pixels allocated, only the recorded format changes and the image stays empty.
    image.SetPixelFormat(qm8g);
    EXPECT_EQ(image.PixelFormat(), qm8g);
    EXPECT_TRUE(image.IsEmpty());
}

struct TRuleCase {
    const char* rule;
    TQmPixelFormat from;
    std::vector<std::uint8_t> in;
    TQmPixelFormat to;
    std::vector<std::uint8_t> out;
};

TEST(PixelFormat, RulesOfSinglePixels) {
    // As a worked case, colour {30, 200, 10} is blue 30, green 200, red 10, so its grey is (10 *
    // 21 + 200 * 71 + 30 * 8) / 100 = 14650 / 100, truncated to 146. 1-bit 0xA0 sets pixels 0 and
    // 2, which become 255.
    const TRuleCase cases[] = {
        {"1 bit to grey", qm1g, {0xA0}, qm8g, {255, 0, 255, 0, 0, 0, 0, 0}},
        {"1 bit to 16-bit grey",
         qm1g,
         {0x80},
         qm16g,
         {255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"grey to 16-bit", qm8g, {0x12, 0xFF}, qm16g, {0x12, 0x12, 0xFF, 0xFF}},
        {"grey to 48-bit", qm8g, {0x34}, qm48RGB, {0x34, 0x34, 0x34, 0x34, 0x34, 0x34}},
        {"grey to 32-bit", qm8g, {7}, qm32RGB, {7, 7, 7, 255}},
        {"16-bit to grey keeps the high byte", qm16g, {0xFF, 0x12}, qm8g, {0x12}},
        {"16-bit to 48-bit", qm16g, {0x01, 0x02}, qm48RGB, {1, 2, 1, 2, 1, 2}},
        {"colour to grey by 21/71/8", qm24RGB, {30, 200, 10}, qm8g, {146}},
        {"colour to 16-bit grey", qm24RGB, {30, 200, 10}, qm16g, {0x8B, 0x93}},
        {"colour to 48-bit is R, G, B words", qm24RGB, {1, 2, 3}, qm48RGB, {3, 3, 2, 2, 1, 1}},
        {"48-bit to colour keeps high bytes",
         qm48RGB,
         {0xFF, 3, 0xFF, 2, 0xFF, 1},
         qm24RGB,
         {1, 2, 3}},
        {"48-bit to 16-bit grey", qm48RGB, {0, 0, 0, 0, 0xFF, 0xFF}, qm16g, {0x33, 0x13}},
        {"48-bit to grey", qm48RGB, {0, 200, 0, 0, 0, 0}, qm8g, {42}},
        {"32-bit drops the fourth byte", qm32RGB, {1, 2, 3, 9}, qm24RGB, {1, 2, 3}},
        {"colour to 32-bit", qm24RGB, {1, 2, 3}, qm32RGB, {1, 2, 3, 255}},
        {"colour to CMYK", qm24RGB, {0, 0, 255}, qmCMYK, {255, 0, 0, 255}},
        {"black to CMYK", qm24RGB, {0, 0, 0}, qmCMYK, {255, 255, 255, 0}},
        {"CMYK to colour", qmCMYK, {255, 0, 0, 128}, qm24RGB, {0, 0, 128}},
        {"CMYK to grey goes through colour", qmCMYK, {255, 255, 255, 255}, qm8g, {255}},
        {"32-bit to 16-bit goes through colour", qm32RGB, {0, 0, 0, 0}, qm16g, {0, 0}},
    };
    // Each case converts a fresh one-row image; the ASSERT on the format ends the test at the
    // first case that does not reach its target format.
    for (const TRuleCase& c : cases) {
        TQmBitmap image;
        MakeRow(image, c.from, c.in);
        image.SetPixelFormat(c.to);
        ASSERT_EQ(image.PixelFormat(), c.to) << c.rule;
        EXPECT_EQ(RowBytes(image, 0), c.out) << c.rule;
    }
}

TEST(PixelFormat, FloatGreyRules) {
    TQmBitmap grey;
    MakeRow(grey, qm8g, {0, 51, 255});
    // Float grey scales 255 to 1.0, so 51 becomes 0.2. On the way to qm16g each value returns as a
    // repeated byte pair, so 0x33 becomes 0x3333.
    grey.SetPixelFormat(qm32f);
    float samples[3];
    std::memcpy(samples, grey.RowPointer(0), sizeof samples);
    EXPECT_FLOAT_EQ(samples[1], 0.2f);
    EXPECT_FLOAT_EQ(samples[2], 1.0f);
    grey.SetPixelFormat(qm16g);
    EXPECT_EQ(RowBytes(grey, 0), (std::vector<std::uint8_t>{0, 0, 0x33, 0x33, 0xFF, 0xFF}));
}

TEST(PixelFormat, PaletteRulesUseThePaletteColour) {
    TQmBitmap image;
    MakeRow(image, qm8p, {0, 1, 200});
    image.SetPaletteEntry(0, RGBToColor(200, 10, 30));
    image.SetPaletteEntry(1, RGBToColor(255, 255, 255));
    // Trimming the buffer leaves only entries 0 and 1, so index 200 has no entry.
    image.PaletteBuffer().erase(image.PaletteBuffer().begin() + 2, image.PaletteBuffer().end());
    // index 200 now lies outside the palette: black
    TQmBitmap grey;
    // The copy shares the indices and the trimmed palette, so the grey conversion can be checked
    // on its own.
    grey.Assign(image);
    image.SetPixelFormat(qm24RGB);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{30, 10, 200, 255, 255, 255, 0, 0, 0}));
    grey.SetPixelFormat(qm8g);
    // Entry 0 is red 200, green 10, blue 30, so its grey is (4200 + 710 + 240) / 100 = 51; white
    // stays 255.
    EXPECT_EQ(RowBytes(grey, 0),
              (std::vector<std::uint8_t>{(200 * 21 + 10 * 71 + 30 * 8) / 100, 255, 0}));
}

TEST(PixelFormat, GreyToPaletteGetsAGreyRamp) {
    TQmBitmap image;
    // Each 16-bit sample's high byte becomes the index, so 0x8000 gives 0x80 and 0x07FF gives
    // 0x07, and all 256 palette entries are filled with the matching grey.
    MakeRow(image, qm16g, {0x00, 0x80, 0xFF, 0x07});
    image.SetPixelFormat(qm8p);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{0x80, 0x07}));
    ASSERT_EQ(image.PaletteLength(), 256);
    EXPECT_EQ(image.PaletteBuffer()[0x80], (TRGB{0x80, 0x80, 0x80}));
}

TEST(PixelFormat, ColourTo48BitAndBackIsExact) {
    TQmBitmap image(17, 9, qm24RGB);
    PaintPattern(image);
    // The MD5 hash covers every pixel, so each 8-bit sample must come back unchanged after
    // widening to 16 bits and narrowing again.
    const std::string before = image.GetHash(qmhaMD5);
    image.SetPixelFormat(qm48RGB);
    image.SetPixelFormat(qm24RGB);
    EXPECT_EQ(image.GetHash(qmhaMD5), before);
}

TEST(PixelFormat, DisplayRangeStretchesGreyIntoColour) {
    TQmBitmap image;
    MakeRow(image, qm8g, {30, 50, 75, 100, 200});
    // Black 50 and white 100 stretch linearly: 30 and 50 give 0, 75 gives (75 - 50) * 255 / 50 =
    // 127.5, truncated to 127, and 100 and 200 give 255. Both values read 0 after the conversion.
    image.SetBlackValue(50);
    image.SetWhiteValue(100);
    image.SetPixelFormat(qm24RGB);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 127, 127, 127, 255,
                                                             255, 255, 255, 255, 255}));
    EXPECT_EQ(image.BlackValue(), 0);
    EXPECT_EQ(image.WhiteValue(), 0);
}

TEST(PixelFormat, UniformColourToOneBitByThresholdIsAllWhite) {
    // Every pixel has the same colour, and the test expects all of them to turn white; Full is
    // read after SyncFull.
    TQmBitmap image(13, 5, RGBToColor(90, 140, 20), 255);
    image.SetPixelFormat(qm1g);
    image.SyncFull();
    EXPECT_TRUE(image.Full());
}

TEST(PixelFormat, ThresholdIsTheGreyOfTheMeanColour) {
    TQmBitmap image;
    MakeRow(image, qm8g, {0, 100, 126, 127, 255});  // mean 101
    image.SetPixelFormat(qm1g);
    // Bits run from the most significant: pixels 2 to 4 (126, 127, 255) are white, and 0 and 100
    // are black.
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{0b00111000}));
}

TEST(PixelFormat, OrderedReductionFollowsTheBayerMatrix) {
    TQmBitmap image(8, 8, qm8g);
    image.Fill(128);  // grey shr 2 = 32: white where the matrix holds less than 32
    image.SetDefaultDitherMethod(qmOrdered);
    image.SetPixelFormat(qm1g);
    EXPECT_EQ(RowBytes(image, 0)[0], 0b10101010) << "x mod 8 = 0, 2, 4, 6 hold 0, 12, 3, 15";
    EXPECT_EQ(RowBytes(image, 1)[0], 0b01010101) << "first row of the matrix: 0, 32, 8, 40, ...";
    // Half of the 64 cells of the 8 x 8 matrix lie below 32, so exactly 32 pixels end up white.
    int white = 0;
    for (std::int32_t y = 0; y < 8; ++y) {
        white += __builtin_popcount(RowBytes(image, y)[0]);
    }
    EXPECT_EQ(white, 32);
}

TEST(PixelFormat, ColourToPaletteQuantisesAndKeepsFewColoursExactly) {
    TQmBitmap image(7, 5, qm24RGB);
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 7; ++x) {
            // Only blue varies, over 0, 90 and 180, with green 40 and red 200 fixed, so the three
            // colours fit a palette exactly.
            const auto v = static_cast<std::uint8_t>(((x + y) % 3) * 90);
            const TRGB pixel{v, 40, 200};
            std::memcpy(image.GetSegment(y, x), &pixel, 3);
        }
    }
    const std::string before = image.GetHash(qmhaMD5);
    TQmBitmap palette(7, 5, qm8p);
    palette.CopyAndConvertFormat(image);
    // Pixel (4, 0) has (4 + 0) % 3 = 1, so it is blue 90, the second colour to appear, and gets
    // index 1; converting back must reproduce the original hash.
    EXPECT_EQ(palette.PaletteBuffer()[1], (TRGB{90, 40, 200})) << "first-appearance order";
    EXPECT_EQ(RowBytes(palette, 0)[4], 1);
    palette.SetPixelFormat(qm24RGB);
    EXPECT_EQ(palette.GetHash(qmhaMD5), before);

    // The target's PaletteUsed says how many entries the quantiser may choose.
    TQmBitmap twoColours(7, 5, qm8p);
    // With only two entries to choose, the quantiser must merge the three colours, and no index
    // may reach 2.
    twoColours.SetPaletteUsed(2);
    twoColours.CopyAndConvertFormat(image);
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::uint8_t index : RowBytes(twoColours, y)) {
            EXPECT_LT(index, 2);
        }
    }
}

TEST(PixelFormat, WithoutRoomForTheNewFormatTheImageStaysAsItWas) {
    testing::TSettingsGuard guard;
    TQmBitmap image(10, 10, qm8g);
    PaintPattern(image);
    const std::string before = image.GetHash(qmhaMD5);
    QmGlobalSettings().AutoLocateOnDisk = false;
    // Disk fallback is off and the gate refuses every request, so the new buffer cannot be had.
    // Format and pixels must stay as they were, and CheckFormat with conversion allowed reports
    // failure.
    SetAllocationGate([](std::uint64_t) { return false; });
    image.SetPixelFormat(qm48RGB);
    EXPECT_EQ(image.PixelFormat(), qm8g);
    EXPECT_EQ(image.GetHash(qmhaMD5), before);
    EXPECT_FALSE(image.CheckFormat({qm48RGB}, true)) << "no conversion was made";
}

TEST(PixelFormat, FloatSamplesThatAreNoNumberReadAsBlack) {
    TQmBitmap image(2, 1, qm32f);
    // A NaN sample reads as black: 0 in qm8g and a clear first bit in qm1g, while 1.0 sets the
    // second bit; the 0xC0 mask checks only these two pixels.
    const float samples[2] = {std::numeric_limits<float>::quiet_NaN(), 1.0f};
    std::memcpy(image.RowPointer(0), samples, sizeof samples);
    TQmBitmap oneBit;
    oneBit.Assign(image);
    image.SetPixelFormat(qm8g);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{0, 255}));
    oneBit.SetPixelFormat(qm1g);
    EXPECT_EQ(RowBytes(oneBit, 0)[0] & 0xC0, 0x40);
}

TEST(PixelFormat, ConversionsCarryTheAlphaChannel) {
    TQmBitmap image(3, 3, qm24RGB);
    // The alpha channel filled with 60 must still be present after the grey conversion, with its
    // values intact.
    image.AlphaChannel().Fill(60);
    image.SetPixelFormat(qm8g);
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannel().RowPointer(2)[2], 60);
}

TEST(CopyAndConvertFormat, DifferentSizesChangeNothing) {
    TQmBitmap source(4, 4, qm24RGB);
    source.Fill(0xFFFFFF);
    TQmBitmap target(4, 5, qm8g);
    target.Fill(3);
    // A 4 x 5 target and a 4 x 4 source differ in size, so the target keeps its 3s and the source
    // keeps its format.
    target.CopyAndConvertFormat(source);
    EXPECT_EQ(RowBytes(target, 0), (std::vector<std::uint8_t>{3, 3, 3, 3}));
    EXPECT_EQ(source.PixelFormat(), qm24RGB);
}

TEST(CopyAndConvertFormat, RoutesThroughColourConvertTheSource) {
    TQmBitmap source;
    MakeRow(source, qmCIELab, {0, 0, 0});
    TQmBitmap target(1, 1, qm8g);
    // Lab reaches grey through colour, so the source itself is left in qm24RGB; Lab zero comes out
    // as grey 0.
    target.CopyAndConvertFormat(source);
    EXPECT_EQ(source.PixelFormat(), qm24RGB);
    EXPECT_EQ(RowBytes(target, 0), (std::vector<std::uint8_t>{0}));
}

TEST(CheckFormat, TriesTheTableThenFormatsFromTheHighestOrdinal) {
    struct TCase {
        TQmPixelFormat current;
        TQmPixelFormatSet allowed;
        TQmPixelFormat result;
    };
    // A current format outside the allowed set first tries the conversion table, otherwise the
    // allowed format with the highest ordinal wins; for example, qm48RGB with {qm16g, qm8g} goes
    // to qm16g, ordinal 4 over 3.
    const TCase cases[] = {
        {qm8g, {qm24RGB, qm48RGB}, qm24RGB}, {qm24RGB, {qm8g, qm16g, qm48RGB}, qm48RGB},
        {qm1g, {qmCMYK, qm8p}, qmCMYK},      {qm32RGB, {qm1g, qm8p}, qm8p},
        {qm48RGB, {qm16g, qm8g}, qm16g},
    };
    for (const TCase& c : cases) {
        TQmBitmap image(2, 2, c.current);
        EXPECT_TRUE(image.CheckFormat(c.allowed, true)) << int(c.current);
        EXPECT_EQ(image.PixelFormat(), c.result) << int(c.current);
    }
    TQmBitmap image(2, 2, qm8g);
    // With conversion not allowed, a disallowed format makes CheckFormat return false and leaves
    // the image alone; an empty set is accepted.
    EXPECT_FALSE(image.CheckFormat({qm24RGB}, false));
    EXPECT_EQ(image.PixelFormat(), qm8g);
    EXPECT_TRUE(image.CheckFormat({}, false));
}

}  // namespace
}  // namespace quillmere
