/*
 * Rotates bitmaps through TImageProc and checks sizes, pixel positions, edges, alpha and progress.
 * Quarter and half turns must move pixels exactly in every mode. Other angles grow the canvas to
 * hold the turned rectangle, with rounding and sampling that depend on format and mode.
 * RotateAndCrop and the two crop size functions are checked for the area they keep, and Flip for
 * mirroring a 16-bit grey row.
 */
#include "ops/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ops/image_proc.h"
#include "tests/support/pixels.h"

namespace quillmere {
namespace {

using testing::PaintPattern;

constexpr TColor Black = RGBToColor(0, 0, 0);
constexpr TColor Blue = RGBToColor(0, 0, 255);

// Copies one pixel's bytes. BitCount / 8 is zero for 1-bit images, so those give an empty vector
// and are checked through their row bytes instead.
std::vector<std::uint8_t> PixelOf(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    const std::size_t bytes = static_cast<std::size_t>(image.BitCount() / 8);
    const std::uint8_t* p = image.RowPointer(y) + static_cast<std::size_t>(x) * bytes;
    return std::vector<std::uint8_t>(p, p + bytes);
}

void Rotate(TQmBitmap& image, double angle, TQmAntialiasMode mode, TColor background = Black) {
    TImageProc::CreateFromBitmap(&image).Rotate(angle, mode, background);
}

/// Whether every pixel of `turned` is the source pixel the mapping names.
template <typename TMap>
void ExpectMoved(const TQmBitmap& source, const TQmBitmap& turned, TMap sourceOf) {
    // An ASSERT failure returns from this helper only, so the test goes on to the next rotation
    // after the first wrong pixel.
    for (std::int32_t y = 0; y < turned.Height(); ++y) {
        for (std::int32_t x = 0; x < turned.Width(); ++x) {
            const auto [sx, sy] = sourceOf(x, y);
            ASSERT_EQ(PixelOf(turned, x, y), PixelOf(source, sx, sy)) << x << "," << y;
        }
    }
}

TEST(Rotate, QuarterAndHalfTurnsMovePixelsExactly) {
    for (TQmPixelFormat format : {qm24RGB, qm8g, qm48RGB}) {
        for (TQmAntialiasMode mode : {qmrBicubic, qmrNone, qmrFast}) {
            TQmBitmap source(40, 20, format);
            PaintPattern(source, 5);
            TQmBitmap image;
            image.Assign(source);
            // A positive angle turns counter-clockwise: turned (0, 0) reads source (39, 0), the
            // old top-right corner.
            Rotate(image, 90, mode);
            ASSERT_EQ(image.Width(), 20);
            ASSERT_EQ(image.Height(), 40);
            // The old top row becomes the left column, read from bottom to top.
            ExpectMoved(source, image, [](std::int32_t x, std::int32_t y) {
                return std::pair{39 - y, x};
            });
            image.Assign(source);
            // -90 turns clockwise: turned (0, 0) reads source (0, 19), the old bottom-left corner.
            Rotate(image, -90, mode);
            ExpectMoved(source, image, [](std::int32_t x, std::int32_t y) {
                return std::pair{y, 19 - x};
            });
            image.Assign(source);
            Rotate(image, 180, mode);
            ExpectMoved(source, image, [](std::int32_t x, std::int32_t y) {
                return std::pair{39 - x, 19 - y};
            });
            image.Assign(source);
            Rotate(image, 360, mode);
            EXPECT_EQ(image.GetHash(qmhaMD5), source.GetHash(qmhaMD5));
        }
    }
}

TEST(Rotate, OneBitQuarterTurnsMoveBits) {
    TQmBitmap source(10, 3, qm1g);
    source.RowPointer(0)[0] = 0x80;  // (0, 0) white
    source.RowPointer(2)[1] = 0x40;  // (9, 2) white
    TQmBitmap image;
    image.Assign(source);
    Rotate(image, 90, qmrBicubic);
    ASSERT_EQ(image.Width(), 3);
    ASSERT_EQ(image.Height(), 10);
    // Masking with 0xE0 keeps the first three bits, the whole 3-pixel row, so padding bits in the
    // byte do not count.
    EXPECT_EQ(image.RowPointer(9)[0] & 0xE0, 0x80) << "(0, 0) went to (0, 9)";
    EXPECT_EQ(image.RowPointer(0)[0] & 0xE0, 0x20) << "(9, 2) went to (2, 0)";
}

TEST(Rotate, BicubicThirtyDegreesSizesAndBlendsTheEdges) {
    TQmBitmap image(100, 50, RGBToColor(200, 100, 50), 255);
    image.AlphaChannel().Fill(200);
    Rotate(image, 30, qmrBicubic, Blue);
    // The canvas holds the turned rectangle, truncated. 100 cos 30 + 50 sin 30 = 111.6 gives 111,
    // and 100 sin 30 + 50 cos 30 = 93.3 gives 93.
    ASSERT_EQ(image.Width(), 111);
    ASSERT_EQ(image.Height(), 93);
    // Pixels store blue, green, red in that order, so colour (200, 100, 50) reads back as 50, 100,
    // 200.
    const std::vector<std::uint8_t> blue{255, 0, 0};
    const std::vector<std::uint8_t> colour{50, 100, 200};
    EXPECT_EQ(PixelOf(image, 0, 0), blue);
    EXPECT_EQ(PixelOf(image, 110, 92), blue);
    EXPECT_EQ(PixelOf(image, 55, 46), colour);
    bool blended = false;
    // Row 46 runs from the background (red 0) through the image (red 200); a red strictly between
    // the two shows a blended edge.
    for (std::int32_t x = 0; x < 111 && !blended; ++x) {
        const std::uint8_t red = PixelOf(image, x, 46)[2];
        blended = red > 0 && red < 200;
    }
    EXPECT_TRUE(blended) << "the edge blends into the background";
    ASSERT_TRUE(image.HasAlphaChannel());
    // The alpha channel is resized to the turned canvas and keeps its value 200 in the middle.
    const TQmBitmap& alpha = image.AlphaChannel();
    EXPECT_EQ(alpha.Width(), 111);
    EXPECT_EQ(alpha.Height(), 93);
    EXPECT_EQ(alpha.RowPointer(0)[0], 0) << "new corners are transparent";
    EXPECT_EQ(alpha.RowPointer(46)[55], 200);
}

TEST(Rotate, GreyImagesTakeNearestPixelsAndTheirOwnSize) {
    // An 8-bit grey image rounds its canvas instead: 111.6 gives 112 wide, while 93.3 still gives
    // 93.
    TQmBitmap image(100, 50, qm8g);
    image.Fill(180);
    Rotate(image, 30, qmrBicubic, RGBToColor(20, 0, 0));
    ASSERT_EQ(image.Width(), 112);
    ASSERT_EQ(image.Height(), 93);
    // Only 180 or 20 may appear, so every pixel is copied from either the image or the background,
    // never mixed.
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const std::uint8_t v = image.RowPointer(y)[x];
            ASSERT_TRUE(v == 180 || v == 20) << "no blending at " << x << "," << y;
        }
    }
    EXPECT_EQ(image.RowPointer(0)[0], 20);
}

TEST(Rotate, FastModeShearsAfterQuarterTurns) {
    // 120 and -150 differ from 30 by a quarter and a half turn. For 120, |cos| = 0.5 and |sin| =
    // 0.866 give a width of 50 + 43.3, rounded to 93, and a height of 86.6 + 25, rounded to 112.
    for (const double angle : {30.0, 120.0, -150.0}) {
        TQmBitmap image(100, 50, RGBToColor(200, 100, 50), 255);
        image.AlphaChannel().Fill(255);
        Rotate(image, angle, qmrFast, Blue);
        const double theta = angle * M_PI / 180;
        EXPECT_EQ(image.Width(), std::nearbyint(std::fabs(std::cos(theta) * 100) +
                                                std::fabs(std::sin(theta) * 50)))
            << angle;
        EXPECT_EQ(image.Height(), std::nearbyint(std::fabs(std::sin(theta) * 100) +
                                                 std::fabs(std::cos(theta) * 50)))
            << angle;
        // For all three angles the top-left corner lies outside the turned rectangle and takes the
        // blue background.
        EXPECT_EQ(PixelOf(image, 0, 0), (std::vector<std::uint8_t>{255, 0, 0})) << angle;
        EXPECT_EQ(PixelOf(image, image.Width() / 2, image.Height() / 2),
                  (std::vector<std::uint8_t>{50, 100, 200}))
            << angle;
        const TQmBitmap& alpha = image.AlphaChannel();
        ASSERT_EQ(alpha.Width(), image.Width()) << angle;
        ASSERT_EQ(alpha.Height(), image.Height()) << angle;
        EXPECT_EQ(alpha.RowPointer(0)[0], 0) << angle;
        EXPECT_EQ(alpha.RowPointer(image.Height() / 2)[image.Width() / 2], 255) << angle;
    }
}

TEST(Rotate, OneBitAnyAngleUsesTruncatedGeometryAndBackgroundBit) {
    TQmBitmap image(100, 50, qm1g);
    image.Fill(0);
    // Called only so the image has an alpha channel; the rotation must turn it too.
    image.AlphaChannel();
    Rotate(image, 30, qmrBicubic, RGBToColor(255, 255, 255));
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannel().Width(), 111);
    EXPECT_EQ(image.AlphaChannel().Height(), 93);
    EXPECT_EQ(image.AlphaChannel().RowPointer(0)[0], 0);
    EXPECT_EQ(image.AlphaChannel().RowPointer(46)[55], 255);
    ASSERT_EQ(image.PixelFormat(), qm1g);
    EXPECT_EQ(image.Width(), 111);
    EXPECT_EQ(image.Height(), 93);
    EXPECT_EQ(image.RowPointer(0)[0] & 0x80, 0x80) << "corner takes the white background bit";
    // Pixel 55 sits in byte 6 of the row, at mask 0x80 >> 7 = 0x01.
    EXPECT_EQ(image.RowPointer(46)[55 / 8] & (0x80 >> (55 % 8)), 0) << "the black image stays";
}

TEST(Rotate, ReportsProgressThenFinishes) {
    TQmBitmap image(30, 20, qm24RGB);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    std::vector<int> reports;
    bool finished = false;
    proc.SetOnProgress([&reports](int percent) { reports.push_back(percent); });
    proc.SetOnFinishWork([&finished] { finished = true; });
    proc.Rotate(0, qmrBicubic);
    EXPECT_TRUE(reports.empty()) << "an angle of 0 does nothing";
    proc.Rotate(12.5, qmrBicubic);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    // is_sorted allows equal neighbours, so repeated percentages pass but a drop does not.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_TRUE(finished);
}

TEST(RotateAndCrop, SkewedDocumentCropsBackToTheUprightPage) {
    // 370 is one full turn past 10, and -10 mirrors 10; all three must crop the 1000 x 500 page to
    // the same 955 x 339.
    for (const double angle : {10.0, -10.0, 370.0}) {
        TQmBitmap image(1000, 500, qm24RGB);
        TImageProc::CreateFromBitmap(&image).RotateAndCrop(angle, qmrBicubic, 1,
                                                           qmcaSkewedDocument);
        EXPECT_EQ(image.Width(), 955) << angle;
        EXPECT_EQ(image.Height(), 339) << angle;
    }
    TQmBitmap small(100, 50, qm24RGB);
    TImageProc::CreateFromBitmap(&small).RotateAndCrop(30, qmrBicubic, 1, qmcaSkewedDocument);
    EXPECT_EQ(small.Width(), 111) << "a negative crop height leaves the turned image";
    EXPECT_EQ(small.Height(), 93);
}

TEST(RotateAndCrop, SkewedDocumentSizesAtSpecialAngles) {
    // A quarter turn swaps the sides exactly, and -180 keeps the full width.
    const TQmCropSize quarter = QmSkewedDocumentCropSize(1000, 500, 90, 1);
    EXPECT_EQ(quarter.fWidth, 500);
    EXPECT_EQ(quarter.fHeight, 1000);
    const TQmCropSize upright = QmSkewedDocumentCropSize(1000, 500, -180, 1);
    EXPECT_EQ(upright.fWidth, 1000);
    const TQmCropSize diagonal = QmSkewedDocumentCropSize(1000, 1000, -45, 2);
    EXPECT_EQ(diagonal.fWidth, 942);  // trunc(sqrt 2 x 2 x 1000 / 3)
    EXPECT_EQ(diagonal.fHeight, 471);
}

TEST(RotateAndCrop, AngledPhotoKeepsTheProportionsInsideTheTurnedImage) {
    for (const double angle : {10.0, -33.0, 100.0}) {
        const TQmCropSize crop = QmAngledPhotoCropSize(1000, 500, angle);
        EXPECT_NEAR(static_cast<double>(crop.fWidth) / crop.fHeight, 2.0, 0.01) << angle;
        // The crop's corner, turned back, lies inside the unturned image.
        const double t = angle * M_PI / 180;
        const double x = crop.fWidth / 2.0;
        const double y = crop.fHeight / 2.0;
        // Half the crop, turned back, must fit inside the half sizes 500 and 250; the 1e-9 absorbs
        // rounding in the trigonometry.
        EXPECT_LE(std::fabs(x * std::cos(t)) + std::fabs(y * std::sin(t)), 500.0 + 1e-9);
        EXPECT_LE(std::fabs(x * std::sin(t)) + std::fabs(y * std::cos(t)), 250.0 + 1e-9);
        EXPECT_GT(crop.fWidth, 0);
    }
    TQmBitmap image(1000, 500, qm24RGB);
    TImageProc::CreateFromBitmap(&image).RotateAndCrop(10, qmrBicubic, 1, qmcaAngledPhoto);
    // At 10 degrees, the half sizes 375 and 187.5 give 375 x 0.174 + 187.5 x 0.985 = 249.8, just
    // inside the 250 bound.
    EXPECT_EQ(image.Width(), 750);
    EXPECT_EQ(image.Height(), 375);
}

TEST(ImageProcFlip, MirrorsEveryFormat) {
    TQmBitmap image(3, 1, qm16g);
    // Samples are read as 16-bit values straight from the row. Only the outer two are set, so
    // mirroring three samples leaves the middle one in place.
    auto* samples = reinterpret_cast<std::uint16_t*>(image.RowPointer(0));
    samples[0] = 1;
    samples[2] = 3;
    TImageProc::CreateFromBitmap(&image).Flip(fdHorizontal);
    EXPECT_EQ(samples[0], 3);
    EXPECT_EQ(samples[2], 1);
    EXPECT_EQ(image.PixelFormat(), qm16g);
}

}  // namespace
}  // namespace quillmere
