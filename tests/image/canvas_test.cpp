/*
 * Tests for the canvas operations of TQmBitmap: Resize by size and alignment or by per-side
 * amounts, Flip, MoveRegion and FillRect. NumberedGrey gives each pixel a value that shows where
 * it came from, and GreyAt reads one 8-bit sample. So every expected pixel is computed from its
 * source position, checking placement and clipping, background and alpha fill, and bit-level moves
 * in 1-bit rows.
 */
#include "image/canvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/pixels.h"

namespace quillmere {
namespace {

using testing::PaintPattern;
using testing::RowBytes;

constexpr TColor Red = RGBToColor(255, 0, 0);

/// A qm8g image whose pixel (x, y) holds 10 y + x + 1, so every pixel tells where it came from.
std::unique_ptr<TQmBitmap> NumberedGrey(std::int32_t width, std::int32_t height) {
    auto image = std::make_unique<TQmBitmap>(width, height, qm8g);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            image->RowPointer(y)[x] = static_cast<std::uint8_t>(10 * y + x + 1);
        }
    }
    return image;
}

std::uint8_t GreyAt(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    return image.RowPointer(y)[x];
}

TEST(CanvasResize, CentresTheOldImageAndFillsTheRest) {
    TQmBitmap image(4, 6, qm24RGB);
    PaintPattern(image, 1);
    TQmBitmap old;
    old.Assign(image);
    // Centring 4 x 6 in 10 x 10 gives offsets (10 − 4) / 2 = 3 and (10 − 6) / 2 = 2. Pixels inside
    // columns 3..6 and rows 2..7 come from the old image, and the rest are red, stored as bytes
    // {0, 0, 255}.
    image.Resize(10, 10, Red, 255, qmhCenter, qmvCenter);
    ASSERT_EQ(image.Width(), 10);
    ASSERT_EQ(image.Height(), 10);
    EXPECT_FALSE(image.HasAlphaChannel());
    for (std::int32_t y = 0; y < 10; ++y) {
        for (std::int32_t x = 0; x < 10; ++x) {
            const std::uint8_t* p = image.RowPointer(y) + 3 * x;
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 8;
            const std::uint8_t* expected = inside ? old.RowPointer(y - 2) + 3 * (x - 3) : nullptr;
            const std::uint8_t red[3] = {0, 0, 255};
            EXPECT_EQ(
                std::vector<std::uint8_t>(p, p + 3),
                std::vector<std::uint8_t>(inside ? expected : red, (inside ? expected : red) + 3))
                << x << "," << y;
        }
    }
}

TEST(CanvasResize, AlphaChannelFollowsWithFillAlpha) {
    for (const std::int32_t fillAlpha : {255, 0}) {
        TQmBitmap image(4, 6, qm24RGB);
        image.AlphaChannel().Fill(77);
        // The alpha channel is resized with the image. Old alpha 77 lands in the centred 4 x 6
        // area, and the new border takes fillAlpha, tried both opaque and transparent.
        image.Resize(10, 10, Red, fillAlpha, qmhCenter, qmvCenter);
        ASSERT_TRUE(image.HasAlphaChannel());
        const TQmBitmap& alpha = image.AlphaChannel();
        ASSERT_EQ(alpha.Width(), 10);
        ASSERT_EQ(alpha.Height(), 10);
        EXPECT_EQ(GreyAt(alpha, 3, 2), 77);
        EXPECT_EQ(GreyAt(alpha, 6, 7), 77);
        EXPECT_EQ(GreyAt(alpha, 2, 2), fillAlpha);
        EXPECT_EQ(GreyAt(alpha, 9, 9), fillAlpha);
    }
}

TEST(CanvasResize, PlacesTheOldImageByEveryAlignment) {
    struct TCase {
        std::int32_t width, height;
        TQmHAlign h;
        TQmVAlign v;
        std::int32_t dx, dy;  // where old pixel (0, 0) lands (may be outside)
    };
    // The offsets show how the arithmetic works. Centring 5 into 2 gives (2 − 5) / 2 = −1,
    // truncated toward zero. Right alignment gives width minus 5, so 8 gives 3 and 3 gives −2.
    // Centring 5 into 6 gives 0.
    const TCase cases[] = {
        {2, 2, qmhCenter, qmvCenter, -1, -1},  // keeps old pixels 1..2
        {8, 7, qmhRight, qmvBottom, 3, 2},    {8, 7, qmhLeft, qmvTop, 0, 0},
        {3, 9, qmhRight, qmvCenter, -2, 2},   {6, 3, qmhCenter, qmvBottom, 0, -2},
    };
    for (const TCase& c : cases) {
        const auto imageOwner = NumberedGrey(5, 5);
        TQmBitmap& image = *imageOwner;
        // The background is 0, which no NumberedGrey pixel holds, so any pixel outside the old
        // image must read 0.
        image.Resize(c.width, c.height, 0.0, 255, c.h, c.v);
        ASSERT_EQ(image.Width(), c.width);
        ASSERT_EQ(image.Height(), c.height);
        for (std::int32_t y = 0; y < c.height; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                const std::int32_t ox = x - c.dx;
                const std::int32_t oy = y - c.dy;
                const bool inside = ox >= 0 && ox < 5 && oy >= 0 && oy < 5;
                EXPECT_EQ(GreyAt(image, x, y), inside ? 10 * oy + ox + 1 : 0)
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(CanvasResize, PerSideAmounts) {
    const auto imageOwner = NumberedGrey(5, 5);
    TQmBitmap& image = *imageOwner;
    // The four amounts are added to the left, top, right and bottom sides. Removing 1 from each
    // side of 5 x 5 leaves old columns and rows 1..3, so row 0 starts at 10·1 + 1 + 1 = 12.
    image.Resize(-1, -1, -1, -1, 0, 255);
    ASSERT_EQ(image.Width(), 3);
    ASSERT_EQ(image.Height(), 3);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{12, 13, 14}));
    EXPECT_EQ(RowBytes(image, 2), (std::vector<std::uint8_t>{32, 33, 34}));

    const auto widerOwner = NumberedGrey(5, 5);
    TQmBitmap& wider = *widerOwner;
    // Two columns of value 200 are added on the left, so the width becomes 7 and the old row 1
    // (11..15) is shifted right by two.
    wider.Resize(2, 0, 0, 0, 200, 255);
    ASSERT_EQ(wider.Width(), 7);
    EXPECT_EQ(RowBytes(wider, 1), (std::vector<std::uint8_t>{200, 200, 11, 12, 13, 14, 15}));

    const auto goneOwner = NumberedGrey(5, 5);
    TQmBitmap& gone = *goneOwner;
    // Removing all 5 columns leaves an empty image that still has the qm8g format.
    gone.Resize(-5, 0, 0, 0, 0, 255);
    EXPECT_TRUE(gone.IsEmpty());
    EXPECT_EQ(gone.PixelFormat(), qm8g);

    const auto clearedOwner = NumberedGrey(5, 5);
    TQmBitmap& cleared = *clearedOwner;
    cleared.AlphaChannel();
    // After the left removal there are no old pixels. The right and bottom amounts then build a 2
    // x 6 canvas of value 9, and its alpha is 40.
    cleared.Resize(-5, 0, 2, 1, 9, 40);  // left removal takes all: a fresh background canvas
    ASSERT_EQ(cleared.Width(), 2);
    ASSERT_EQ(cleared.Height(), 6);
    EXPECT_EQ(GreyAt(cleared, 1, 5), 9);
    EXPECT_EQ(GreyAt(cleared.AlphaChannel(), 0, 0), 40);

    const auto rightGoneOwner = NumberedGrey(5, 5);
    TQmBitmap& rightGone = *rightGoneOwner;
    // Removing 7 columns from a width of 5 leaves nothing.
    rightGone.Resize(0, 0, -7, 0, 0, 255);
    EXPECT_TRUE(rightGone.IsEmpty());
}

TEST(CanvasResize, OneBitRowsMoveByBits) {
    TQmBitmap image(10, 2, qm1g);
    image.RowPointer(0)[0] = 0b10110000;
    image.RowPointer(0)[1] = 0b01000000;              // pixel 9 white
    // Right alignment of 10 in 13 shifts each bit three places. The old pixels 1,0,1,1,0 become
    // byte 0 = 00010110, and old pixel 9 lands on pixel 12, bit 3 of byte 1. The mask 0xF8 keeps
    // only pixels 8..12.
    image.Resize(13, 2, 0.0, 255, qmhRight, qmvTop);  // three black columns on the left
    EXPECT_EQ(image.RowPointer(0)[0], 0b00010110);
    EXPECT_EQ(image.RowPointer(0)[1] & 0xF8, 0b00001000);
}

TEST(Flip, HorizontalAndVerticalMovePixelsExactly) {
    const auto imageOwner = NumberedGrey(4, 3);
    TQmBitmap& image = *imageOwner;
    image.AlphaChannel().RowPointer(0)[0] = 5;
    // A horizontal flip reverses each row, and the alpha channel moves with it, so alpha (0, 0)
    // goes to (3, 0). The vertical flip then brings old row 2 to row 0 and that alpha to (3, 2).
    image.Flip(fdHorizontal);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(GreyAt(image.AlphaChannel(), 3, 0), 5);
    image.Flip(fdVertical);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{24, 23, 22, 21}));
    EXPECT_EQ(GreyAt(image.AlphaChannel(), 3, 2), 5);
}

TEST(Flip, OneBitRowsAreReversedAndShifted) {
    TQmBitmap image(10, 1, qm1g);
    image.RowPointer(0)[0] = 0b10000000;  // pixel 0 white
    image.RowPointer(0)[1] = 0b00000000;
    // In a 10-pixel 1-bit row, pixel 0 must end at pixel 9, which is bit 6 of byte 1 (0x40), and
    // not at bit position 15.
    image.Flip(fdHorizontal);
    EXPECT_EQ(image.RowPointer(0)[0], 0);
    EXPECT_EQ(image.RowPointer(0)[1] & 0xC0, 0b01000000) << "pixel 9 takes the old pixel 0";
    image.RowPointer(0)[0] |= 0x80;  // pixel 0 white again: it goes to 9
    image.Flip(fdHorizontal);
    EXPECT_EQ(image.RowPointer(0)[0], 0b10000000) << "old pixel 9 back to pixel 0";
    EXPECT_EQ(image.RowPointer(0)[1] & 0xC0, 0b01000000);
}

TEST(Flip, TwiceGivesTheSameBytesInEveryFormat) {
    for (TQmPixelFormat format :
         {qm1g, qm8p, qm8g, qm16g, qm24RGB, qm32f, qmCMYK, qm48RGB, qmCIELab, qm32RGB}) {
        for (TFlipDir dir : {fdHorizontal, fdVertical}) {
            TQmBitmap image(13, 5, format);
            // Pattern 2 must not be symmetric, since one flip is expected to change the hash and a
            // second flip to restore it.
            PaintPattern(image, 2);
            if (format == qm1g) {
                for (std::int32_t y = 0; y < 5; ++y) {
                    // The hash includes row padding, so bits 13..15 of each 1-bit row are cleared
                    // before the first hash.
                    image.RowPointer(y)[1] &= 0xF8;  // the bits past the width stay clear
                }
            }
            image.SetPaletteEntry(7, RGBToColor(9, 8, 7));
            const std::string before = image.GetHash(qmhaMD5);
            image.Flip(dir);
            EXPECT_NE(image.GetHash(qmhaMD5), before) << int(format);
            image.Flip(dir);
            EXPECT_EQ(image.GetHash(qmhaMD5), before) << int(format) << " dir " << int(dir);
        }
    }
}

TEST(Flip, NoneChangesNothingAndCallsNoChange) {
    const auto imageOwner = NumberedGrey(3, 3);
    TQmBitmap& image = *imageOwner;
    image.SetModified(false);
    // fdNone is expected to leave Modified false, while a real flip sets it.
    image.Flip(fdNone);
    EXPECT_FALSE(image.Modified());
    image.Flip(fdVertical);
    EXPECT_TRUE(image.Modified());
}

TEST(MoveRegion, MovesClippedBlocksAndFillsTheSource) {
    const auto imageOwner = NumberedGrey(5, 4);
    TQmBitmap& image = *imageOwner;
    // The inclusive block (0, 0)..(1, 1) moves to (3, 2), and the final true fills the vacated
    // source with 99. Rows 2 and 3 then end in 1, 2 and 11, 12.
    image.MoveRegion(0, 0, 1, 1, 3, 2, 99, true);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{99, 99, 3, 4, 5}));
    EXPECT_EQ(RowBytes(image, 2), (std::vector<std::uint8_t>{21, 22, 23, 1, 2}));
    EXPECT_EQ(RowBytes(image, 3), (std::vector<std::uint8_t>{31, 32, 33, 11, 12}));

    const auto clippedOwner = NumberedGrey(5, 4);
    TQmBitmap& clipped = *clippedOwner;
    // Column -2 would land on 1, so columns 0..2 go to 3..5, of which 3..4 exist.
    clipped.MoveRegion(-2, 0, 2, 0, 1, 3, 0, false);
    EXPECT_EQ(RowBytes(clipped, 3), (std::vector<std::uint8_t>{31, 32, 33, 1, 2}));
    EXPECT_EQ(RowBytes(clipped, 0), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(FillRect, FillsTheClippedInclusiveRectangle) {
    const auto imageOwner = NumberedGrey(4, 3);
    TQmBitmap& image = *imageOwner;
    // Columns −3..1 clip to 0..1 and rows 1..10 clip to 1..2, so row 0 stays as it was.
    image.FillRect(-3, 1, 1, 10, 0);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(RowBytes(image, 2), (std::vector<std::uint8_t>{0, 0, 23, 24}));
    image.FillRect(3, 0, 2, 0, 0);  // corners the wrong way round: nothing
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace quillmere
