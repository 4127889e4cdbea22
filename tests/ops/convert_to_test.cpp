/*
 * Tests the two ConvertTo overloads of TImageProc. One reduces an image to a colour count, by
 * error diffusion (qmDithering) into qm8p or by thresholding into qm24RGB. The other converts to a
 * pixel format with a named palette type and dither type, and can only check whether that
 * combination is offered. The fixed 256-colour halftone palette is checked directly, and
 * unsupported target formats must throw EQmError. The helpers paint grey rows or a colour gradient
 * and read a qm8p pixel's colour through its palette.
 */
#include <gtest/gtest.h>

#include <set>

#include "image/fixed_palette.h"
#include "ops/image_proc.h"
#include "platform/error.h"
#include "tests/support/pixels.h"

namespace quillmere {
namespace {

using testing::GetRGB;
using testing::Rgb;
using testing::SetRGB;

/// The colour of pixel (x, y) of a qm8p image.
TRGB PaletteColourAt(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    // A qm8p row holds one palette index per pixel, which is looked up in PaletteBuffer.
    return image.PaletteBuffer()[image.RowPointer(y)[x]];
}

void PaintGreys(TQmBitmap& image, std::initializer_list<std::initializer_list<int>> rows) {
    // The width is taken from the first row and the height from the number of rows.
    image.Allocate(static_cast<std::int32_t>(rows.begin()->size()),
                   static_cast<std::int32_t>(rows.size()), qm24RGB);
    std::int32_t y = 0;
    for (const auto& row : rows) {
        std::int32_t x = 0;
        for (int v : row) {
            const auto level = static_cast<std::uint8_t>(v);
            SetRGB(image, x++, y, Rgb(level, level, level));
        }
        ++y;
    }
}

void PaintManyColours(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // The first channel ramps across x and the second down y, each staying below 255. The
            // third mixes x and y so that many distinct colours appear.
            SetRGB(image, x, y,
                   Rgb(static_cast<std::uint8_t>(x * 255 / image.Width()),
                       static_cast<std::uint8_t>(y * 255 / image.Height()),
                       static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF)));
        }
    }
}

void ConvertTo(TQmBitmap& image, std::int32_t numColors, TQmDitherMethod method) {
    TImageProc::CreateFromBitmap(&image).ConvertTo(numColors, method);
}

bool ConvertTo(TQmBitmap& image, TQmPixelFormat format, TQmPaletteType palette,
               TQmDitherType dither, bool checkOnly = false) {
    // Returns whether the combination is offered. With checkOnly, the image must stay as it is.
    return TImageProc::CreateFromBitmap(&image).ConvertTo(format, palette, dither, checkOnly);
}

void ExpectBlackFrom(const TQmBitmap& image, std::size_t first) {
    // The palette always has 256 entries, and everything from `first` onwards must be black.
    ASSERT_EQ(image.PaletteLength(), 256);
    for (std::size_t i = first; i < 256; ++i) {
        EXPECT_EQ(image.PaletteBuffer()[i], TRGB{}) << i;
    }
}

TEST(ConvertToColours, GreyImageDiffusedTo16GetsTheGreyRamp) {
    TQmBitmap image(40, 6, qm24RGB);
    for (std::int32_t y = 0; y < 6; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            // The left 20 columns run 0, 12, and so on up to 228, and the rest are white, so the
            // reduction should come out as the 16-level ramp 0, 16, and so on up to 240.
            const auto v = static_cast<std::uint8_t>(x < 20 ? x * 12 : 255);
            SetRGB(image, x, y, Rgb(v, v, v));
        }
    }
    ConvertTo(image, 16, qmDithering);
    ASSERT_EQ(image.PixelFormat(), qm8p);
    EXPECT_EQ(image.PaletteUsed(), 16);
    for (std::size_t i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(16 * i);
        EXPECT_EQ(image.PaletteBuffer()[i], Rgb(v, v, v));
    }
    ExpectBlackFrom(image, 16);
    EXPECT_EQ(image.RowPointer(3)[35], 15) << "white maps to 240";
}

TEST(ConvertToColours, FewColoursSurviveDiffusionExactly) {
    TQmBitmap image(5, 4, qm24RGB);
    const TRGB colours[] = {Rgb(250, 10, 10), Rgb(10, 250, 10), Rgb(10, 10, 250), Rgb(128, 64, 32)};
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            // Index (x + 3y) % 4 makes row 0 show colours 0, 1, 2 and 3 in order. That order is
            // why palette entries 0 to 3 must equal colours[0] to colours[3].
            SetRGB(image, x, y, colours[(x + 3 * y) % 4]);
        }
    }
    TQmBitmap original;
    original.Assign(image);
    ConvertTo(image, 16, qmDithering);
    ASSERT_EQ(image.PixelFormat(), qm8p);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.PaletteBuffer()[i], colours[i]) << "first-appearance order";
    }
    ExpectBlackFrom(image, 4);
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            // With at most 16 colours, every pixel keeps its exact colour and diffusion has no
            // error to spread.
            EXPECT_EQ(PaletteColourAt(image, x, y), GetRGB(original, x, y));
        }
    }
}

TEST(ConvertToColours, ManyColoursDiffusedTo16) {
    TQmBitmap image(120, 80, qm24RGB);
    PaintManyColours(image);
    ConvertTo(image, 16, qmDithering);
    ASSERT_EQ(image.PixelFormat(), qm8p);
    EXPECT_EQ(image.PaletteUsed(), 16);
    ExpectBlackFrom(image, 16);
    for (std::size_t i = 0; i < 16; ++i) {
        const TRGB e = image.PaletteBuffer()[i];
        // Each component of every palette entry must be a multiple of 8.
        EXPECT_EQ(e.r % 8 + e.g % 8 + e.b % 8, 0) << i;
    }
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // Pixels may refer only to the 16 used entries.
            ASSERT_LT(image.RowPointer(y)[x], 16);
        }
    }
}

TEST(ConvertToColours, ErrorShareOfThreeSixteenthsGoesBelowLeft) {
    // On the ramp 0, 16, ... the pixel 8 is a tie that goes to 0, leaving an error of +8. The
    // pixel below-left gets 8 x 3 / 16 = 1 of it: 8 + 1 now lies nearer 16, while 7 + 1 stays a
    // tie. A share of 5/16 or 7/16 would move 7 up as well; none would leave 8 at entry 0.
    for (const auto& [below, expected] : {std::pair{8, 1}, std::pair{7, 0}}) {
        TQmBitmap image;
        PaintGreys(image, {{0, 8, 0}, {below, 0, 0}});
        ConvertTo(image, 16, qmDithering);
        ASSERT_EQ(image.PixelFormat(), qm8p);
        EXPECT_EQ(image.RowPointer(0)[1], 0);
        EXPECT_EQ(image.RowPointer(1)[0], expected) << "below-left pixel " << below;
    }
}

TEST(ConvertToColours, WithoutDiffusionPixelsTakeTheirPaletteColour) {
    TQmBitmap image(120, 80, qm24RGB);
    PaintManyColours(image);
    ConvertTo(image, 16, qmThreshold);
    // Without diffusion the image stays qm24RGB, and its colours are only replaced by their
    // palette colours.
    ASSERT_EQ(image.PixelFormat(), qm24RGB);
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const TRGB c = GetRGB(image, x, y);
            colours.insert(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
        }
    }
    EXPECT_LE(colours.size(), 16u);
    // More than 8 distinct colours shows the 16-colour palette is really used, not collapsed
    // further.
    EXPECT_GT(colours.size(), 8u);
}

TEST(ConvertToColours, TwoColoursIsTheOneBitConversion) {
    TQmBitmap image(33, 7, qm24RGB);
    PaintManyColours(image);
    TQmBitmap expected;
    expected.Assign(image);
    // The expected result is the plain qm1g pixel-format conversion of the same image, compared by
    // MD5 hash.
    expected.SetPixelFormat(qm1g);
    ConvertTo(image, 2, qmThreshold);
    ASSERT_EQ(image.PixelFormat(), qm1g);
    EXPECT_EQ(image.GetHash(qmhaMD5), expected.GetHash(qmhaMD5));
    // The conversion also stores the dither method it used on the image.
    EXPECT_EQ(image.DefaultDitherMethod(), qmThreshold);
}

TEST(ConvertToColours, MoreThan1024ColoursChangeNothing) {
    TQmBitmap image(10, 10, qm8g);
    testing::PaintPattern(image);
    TQmBitmap colour;
    colour.Assign(image);
    colour.SetPixelFormat(qm24RGB);
    // Above 1024 colours nothing is reduced, but the qm8g image is still made qm24RGB first, so it
    // must match the plain 24-bit conversion.
    ConvertTo(image, 1025, qmDithering);
    EXPECT_EQ(image.PixelFormat(), qm24RGB) << "the preparation step still converts";
    EXPECT_EQ(image.GetHash(qmhaMD5), colour.GetHash(qmhaMD5));
}

TEST(ConvertToFixedPalette, Halftone256IsACubeWithAGreyRamp) {
    const std::vector<TRGB> palette = QmHalftone256Palette();
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[0], Rgb(0, 0, 0));
    EXPECT_EQ(palette[215], Rgb(255, 255, 255));
    // The first 216 entries form a cube, where entry 36a + 6b + c has levels 51a, 51b and 51c.
    // Here 5, 2 and 1 give 255, 102 and 51, and 215 is 5, 5, 5, that is white.
    EXPECT_EQ(palette[36 * 5 + 6 * 2 + 1], Rgb(255, 102, 51));
    std::set<std::uint32_t> distinct;
    for (const TRGB& e : palette) {
        distinct.insert(std::uint32_t(e.r) << 16 | e.g << 8 | e.b);
    }
    EXPECT_EQ(distinct.size(), 256u);
    // Entries 216 to 255 add greys from 6 to 249, none of which repeat a cube colour, so all 256
    // entries are distinct.
    EXPECT_EQ(palette[216], Rgb(6, 6, 6));
    EXPECT_EQ(palette[255], Rgb(249, 249, 249));
}

TEST(ConvertToFixedPalette, Halftone256WithOrderedDither) {
    TQmBitmap image(64, 16, qm24RGB);
    const std::vector<TRGB> palette = QmHalftone256Palette();
    // Left half: palette colours, which must come out unchanged; right half: one colour between
    // cube levels, which the 8 x 8 pattern must average back to.
    const TRGB between = Rgb(100, 180, 30);
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            // Row y of the left half shows entries 16y to 16y + 15, each two pixels wide, so all
            // 256 palette colours appear.
            SetRGB(image, x, y,
                   x < 32 ? palette[static_cast<std::size_t>(y * 16 + x / 2)] : between);
        }
    }
    ASSERT_TRUE(ConvertTo(image, qm8p, qmptFixedHalftone256, qmdtOrdered8x8));
    ASSERT_EQ(image.PixelFormat(), qm8p);
    EXPECT_EQ(image.PaletteUsed(), 256);
    EXPECT_EQ(image.PaletteBuffer(), palette);
    int sums[3] = {0, 0, 0};
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            if (x < 32) {
                ASSERT_EQ(image.RowPointer(y)[x], y * 16 + x / 2) << x << "," << y;
            } else if (y < 8 && x < 40) {
                const TRGB c = PaletteColourAt(image, x, y);
                sums[0] += c.r;
                sums[1] += c.g;
                sums[2] += c.b;
            }
        }
    }
    EXPECT_NEAR(sums[0] / 64.0, 100, 2);
    EXPECT_NEAR(sums[1] / 64.0, 180, 2);
    EXPECT_NEAR(sums[2] / 64.0, 30, 2);
}

TEST(ConvertToFixedPalette, GreyRampsAndBlackAndWhite) {
    TQmBitmap grey(16, 8, qm8g);
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            // Levels 0, 17, and so on up to 255 give the 16 entries of a 16-grey palette, so x = 9
            // must map to index 9.
            grey.RowPointer(y)[x] = static_cast<std::uint8_t>(x * 17);
        }
    }
    TQmBitmap gray16;
    gray16.Assign(grey);
    ASSERT_TRUE(ConvertTo(gray16, qm8p, qmptFixedGray16, qmdtSolid));
    EXPECT_EQ(gray16.PaletteUsed(), 16);
    EXPECT_EQ(gray16.PaletteBuffer()[15], Rgb(255, 255, 255));
    EXPECT_EQ(testing::RowBytes(gray16, 5)[9], 9);

    TQmBitmap bw;
    bw.Assign(grey);
    ASSERT_TRUE(ConvertTo(bw, qm1g, qmptFixedBW, qmdtSolid));
    ASSERT_EQ(bw.PixelFormat(), qm1g);
    // 16 one-bit pixels fill two bytes. Levels up to 119 go black and levels from 136 up go white,
    // giving 0x00 and 0xFF.
    EXPECT_EQ(testing::RowBytes(bw, 0), (std::vector<std::uint8_t>{0x00, 0xFF}));
}

TEST(ConvertToFixedPalette, AnswersWhatItOffers) {
    struct TCase {
        TQmPixelFormat format;
        TQmPaletteType palette;
        TQmDitherType dither;
        bool offered;
    };
    const TCase cases[] = {
        {qm8p, qmptFixedHalftone256, qmdtOrdered8x8, true},
        {qm8p, qmptFixedGray4, qmdtOrdered8x8, true},
        {qm8p, qmptMedianCut, qmdtSolid, false},
        {qm8p, qmptFixedHalftone125, qmdtOrdered8x8, false},
        {qm8p, qmptFixedHalftone256, qmdtErrorDiffusion, false},
        {qm1g, qmptFixedGray16, qmdtSolid, false},
        {qm8g, qmptMedianCut, qmdtSpiral4x4, true},
        {qm48RGB, qmptFixedBW, qmdtSolid, true},
    };
    for (const TCase& c : cases) {
        TQmBitmap image(9, 9, qm24RGB);
        testing::PaintPattern(image);
        const std::string before = image.GetHash(qmhaMD5);
        // The check-only call answers from the parameters alone and must leave the pixel hash
        // unchanged.
        EXPECT_EQ(ConvertTo(image, c.format, c.palette, c.dither, true), c.offered)
            << int(c.format) << " " << int(c.palette) << " " << int(c.dither);
        EXPECT_EQ(image.GetHash(qmhaMD5), before) << "parameters only";
        EXPECT_EQ(ConvertTo(image, c.format, c.palette, c.dither), c.offered);
        // An offered conversion changes the format; a refused one leaves qm24RGB, and the hash is
        // checked as well.
        EXPECT_EQ(image.PixelFormat(), c.offered ? c.format : qm24RGB);
        if (!c.offered) {
            EXPECT_EQ(image.GetHash(qmhaMD5), before);
        }
    }
    // These target formats are not merely refused: the call throws EQmError with this message,
    // which is checked before rethrowing.
    for (TQmPixelFormat unsupported : {qm32f, qmCIELab, qm32RGB, qmnull}) {
        TQmBitmap image(2, 2, qm24RGB);
        EXPECT_THROW(
            {
                try {
                    ConvertTo(image, unsupported, qmptFixedHalftone256, qmdtOrdered8x8);
                } catch (const EQmError& error) {
                    EXPECT_STREQ(error.what(), "Unsupported pixel format");
                    throw;
                }
            },
            EQmError);
    }
}

}  // namespace
}  // namespace quillmere
