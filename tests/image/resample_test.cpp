/*
 * Tests TQmBitmap::Resample and the resampler behind it. The tests check how the target size is
 * resolved from the request, the aspect flag and the shrink-only flag, and which pixel format the
 * result has. They also check what each filter does to pixel values, and that the separable
 * resampler gives the same bytes on one thread, several threads, file storage or rows streamed one
 * at a time. Lower-level checks build Lanczos contribution tables directly and ask how many
 * threads a bitmap would get. The one-bit, nearest-copy and alpha-sync paths close the file.
 */
#include "image/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/global_settings.h"
#include "image/resample_kernels.h"
#include "image/separable_resampler.h"
#include "io/io_params.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_guard.h"

namespace quillmere {
namespace {

using testing::PaintPattern;
using testing::RowBytes;

// Reads three bytes at 3 * x, so it fits 24-bit rows only; the TRGB keeps the stored b, g, r
// order.
TRGB PixelAt(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = image.RowPointer(y) + 3 * x;
    return TRGB{p[0], p[1], p[2]};
}

// Writes from the start of the row, one byte per pixel for 8-bit formats.
void SetGreyRow(TQmBitmap& image, std::int32_t y, const std::vector<std::uint8_t>& values) {
    std::copy(values.begin(), values.end(), image.RowPointer(y));
}

TEST(ResampleSize, ResolvesFitsAndShrinkOnlyAsTheTableSays) {
    struct TCase {
        std::int32_t width, height, newWidth, newHeight;
        TResampleFilter filter;
        bool keepAspect, shrinkOnly;
        std::int32_t expectWidth, expectHeight;
    };
    // In the keep-aspect cases the image fits the box at the smaller scale: 400 x 90 into 100 x
    // 100 scales by 0.25 to 100 x 22.5, and the half rounds to even, giving 22. A -1 side follows
    // the other side's scale, and 0 keeps the original side.
    const TCase cases[] = {
        {400, 200, 100, 100, rfFastLinear, true, true, 100, 50},
        {50, 40, 100, 100, rfFastLinear, true, true, 50, 40},     // the fit 100 x 80 is larger
        {400, 90, 100, 100, rfFastLinear, true, true, 100, 22},   // 22.5 rounds to even
        {400, 90, 100, 100, rfFastLinear, false, true, 400, 90},  // height would not shrink
        {50, 40, 100, 100, rfLanczos3, true, false, 100, 80},
        {400, 200, -1, 300, rfLanczos3, false, false, 600, 300},
        {400, 200, 0, 300, rfLanczos3, false, false, 400, 300},
        {400, 200, 300, -1, rfFastLinear, false, false, 300, 150},
        {400, 200, -50, -1, rfFastLinear, false, false, 400, 200},  // both negative: kept
        {400, 200, -120, 60, rfFastLinear, false, false, 120, 60},
        {300, 300, 100, 100, rfFastLinear, true, false, 100, 100},  // tie: the height limits
    };
    for (const TCase& c : cases) {
        TQmBitmap image(c.width, c.height, qm24RGB);
        image.SetModified(false);
        image.Resample(c.newWidth, c.newHeight, c.filter, c.keepAspect, c.shrinkOnly);
        EXPECT_EQ(image.Width(), c.expectWidth)
            << c.width << "x" << c.height << " to " << c.newWidth << "x" << c.newHeight;
        EXPECT_EQ(image.Height(), c.expectHeight)
            << c.width << "x" << c.height << " to " << c.newWidth << "x" << c.newHeight;
        EXPECT_TRUE(image.Modified()) << "Changed is called also when nothing was resampled";
    }
}

TEST(ResampleSize, ScaleByRoundsHalvesToEven) {
    TQmBitmap image(101, 50, qm24RGB);
    // 101 * 0.5 = 50.5 rounds to even 50, and a scale of 0 leaves the size as it is.
    image.Resample(0.5, rfFastLinear);
    EXPECT_EQ(image.Width(), 50);
    EXPECT_EQ(image.Height(), 25);
    image.Resample(0.0, rfFastLinear);
    EXPECT_EQ(image.Width(), 50);
}

TEST(Resample, KeepsGreyFormatsAndTurnsOthersInto24Bit) {
    const std::pair<TQmPixelFormat, TQmPixelFormat> cases[] = {
        {qm8g, qm8g},        {qm16g, qm16g},     {qm24RGB, qm24RGB}, {qm8p, qm24RGB},
        {qm1g, qm24RGB},     {qm32RGB, qm24RGB}, {qm48RGB, qm24RGB}, {qmCMYK, qm24RGB},
        {qmCIELab, qm24RGB}, {qm32f, qm24RGB}};
    // 8- and 16-bit grey and 24-bit RGB keep their format with both filters; every other format
    // comes out as qm24RGB.
    for (const auto& [from, to] : cases) {
        for (TResampleFilter filter : {rfFastLinear, rfLanczos3}) {
            TQmBitmap image(40, 30, from);
            image.Resample(25, 15, filter, false, false);
            EXPECT_EQ(image.PixelFormat(), to) << int(from) << " filter " << int(filter);
            EXPECT_EQ(image.Width(), 25);
            EXPECT_EQ(image.Height(), 15);
        }
    }
}

TEST(Resample, InterpolationKeepsTheFormatsItHandles) {
    for (TQmPixelFormat format : {qm32RGB, qm48RGB, qm16g}) {
        TQmBitmap image(40, 30, format);
        // rfBilinear keeps qm32RGB and qm48RGB, which the filters in the test above turn into
        // qm24RGB.
        image.Resample(25, 15, rfBilinear, false, false);
        EXPECT_EQ(image.PixelFormat(), format);
    }
}

TEST(Resample, ReplacesPixelsButKeepsWhatDescribesTheImage) {
    TQmBitmap image(40, 30, qm8p);
    // Params, file type, display range, alpha values and the OnChanged handler must all survive
    // the pixel replacement; the alpha channel is resized to 20 x 10.
    image.SetParamsEnabled(true);
    image.Params()->EXIF_Orientation = 6;
    image.SetFileType(3);
    image.SetBlackValue(2);
    image.SetWhiteValue(9);
    int changes = 0;
    image.SetOnChanged([&changes] { ++changes; });
    image.AlphaChannel().Fill(128);
    image.Resample(20, 10, rfLanczos3, false, false);
    EXPECT_EQ(image.Params()->EXIF_Orientation, 6);
    EXPECT_EQ(image.FileType(), 3);
    EXPECT_EQ(image.BlackValue(), 2);
    EXPECT_EQ(image.WhiteValue(), 9);
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannel().Width(), 20);
    EXPECT_EQ(image.AlphaChannel().Height(), 10);
    EXPECT_EQ(image.AlphaChannel().RowPointer(5)[7], 128);
    EXPECT_GT(changes, 0);
    changes = 0;
    image.Fill(0);
    EXPECT_EQ(changes, 1) << "the change event survives the replacement";
}

TEST(Resample, SameSizeIsByteIdentical) {
    TQmBitmap image(37, 23, qm24RGB);
    PaintPattern(image);
    const std::string before = image.GetHash(qmhaMD5);
    image.Resample(37, 46, rfLanczos3, true, false);  // the fit resolves to the same size
    // Scale 1.0 is the same size too, so neither call may touch the bytes, and QmResampleImage
    // into an equal-size target copies them unchanged.
    image.Resample(1.0, rfMitchell);
    EXPECT_EQ(image.GetHash(qmhaMD5), before);

    TQmBitmap copy(37, 23, qm24RGB);
    QmResampleImage(image, copy, rfBSpline);
    EXPECT_EQ(copy.GetHash(qmhaMD5), before);
}

TEST(Resample, SinglePixelFillsTheTarget) {
    for (TResampleFilter filter : {rfLanczos3, rfFastLinear, rfBicubic, rfTriangle}) {
        TQmBitmap image(1, 1, RGBToColor(10, 200, 30), 255);
        // A 1 x 1 source fills every target pixel with its colour, whatever the filter.
        image.Resample(3, 3, filter, false, false);
        ASSERT_EQ(image.Width(), 3);
        for (std::int32_t y = 0; y < 3; ++y) {
            for (std::int32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(PixelAt(image, x, y), (TRGB{30, 200, 10})) << int(filter);
            }
        }
    }
}

TEST(Resample, UniformImagesStayUniformWithEveryFilter) {
    const TResampleFilter filters[] = {rfTriangle,   rfHermite,  rfBell,    rfBSpline,
                                       rfLanczos3,   rfMitchell, rfNearest, rfLinear,
                                       rfFastLinear, rfBilinear, rfBicubic, rfProjectBW,
                                       rfProjectWB,  rfNone,     rfWICFant, rfWICCubic};
    // The sizes cover a reduction, an enlargement, a 3 x 200 mixed stretch and a single pixel; a
    // uniform source must stay exactly uniform under every filter.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{13, 7}, {91, 64}, {3, 200}, {1, 1}};
    for (TResampleFilter filter : filters) {
        for (const auto& [w, h] : sizes) {
            TQmBitmap image(40, 30, RGBToColor(200, 17, 93), 255);
            image.Resample(w, h, filter, false, false);
            for (std::int32_t y = 0; y < h; ++y) {
                for (std::int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(PixelAt(image, x, y), (TRGB{93, 17, 200}))
                        << "filter " << int(filter) << " to " << w << "x" << h << " at " << x << ","
                        << y;
                }
            }
        }
    }
}

TEST(Resample, UniformGreyImagesStayUniform) {
    for (const TQmPixelFormat format : {qm8g, qm16g}) {
        // Comparing hashes with a freshly filled image of the target size checks every sample at
        // once.
        const double level = format == qm8g ? 201 : 40000;
        for (TResampleFilter filter :
             {rfLanczos3, rfMitchell, rfFastLinear, rfBicubic, rfProjectWB, rfNone}) {
            TQmBitmap image(30, 20, format);
            image.Fill(level);
            image.Resample(47, 9, filter, false, false);
            ASSERT_EQ(image.PixelFormat(), format);
            TQmBitmap expected(47, 9, format);
            expected.Fill(level);
            EXPECT_EQ(image.GetHash(qmhaMD5), expected.GetHash(qmhaMD5))
                << int(format) << " filter " << int(filter);
        }
    }
}

TEST(Resample, ExtremeReductionsKeepTheColour) {
    // Weights x 256 all round to 0 when a window spans thousands of pixels.
    TQmBitmap image(6000, 2, RGBToColor(255, 255, 255), 255);
    // 6000 columns into 3 give windows thousands of pixels wide, and the middle pixel must still
    // come out full white.
    image.Resample(3, 1, rfLanczos3, false, false);
    EXPECT_EQ(PixelAt(image, 1, 0), (TRGB{255, 255, 255}));
}

TEST(FastLinear, ReducingFourToTwoSharesTheBoxEnd) {
    TQmBitmap image(4, 1, qm8g);
    SetGreyRow(image, 0, {10, 20, 40, 200});
    // The first output averages pixels 0 to 2, (10 + 20 + 40) / 3 = 23, so pixel 2 closes the
    // first box while the second box gives 40.
    image.Resample(2, 1, rfFastLinear, false, false);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{70 / 3, 40}));
}

TEST(FastLinear, EnlargingInterpolatesFromRoundedLeftIndices) {
    // fx = 2, q = i / 2, left = round(q) with halves to even: column 3 (q = 1.5) starts at
    // pixel 2 with the fraction -0.5 and so extrapolates to 280, which only the vertical pass
    // clamps; column 7 (q = 3.5) has nothing to the right of the last pixel.
    TQmBitmap image(4, 1, qm8g);
    SetGreyRow(image, 0, {0, 100, 200, 40});
    // Column 1 (q = 0.5) lies halfway between 0 and 100, and column 5 (q = 2.5, left 2) halfway
    // between 200 and 40, which is 120; column 3's 280 is clamped to 255.
    image.Resample(8, 1, rfFastLinear, false, false);
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{0, 50, 100, 255, 200, 120, 40, 40}));
}

TEST(FastLinear, VerticalEnlargementTruncates) {
    TQmBitmap image(1, 2, qm8g);
    image.RowPointer(0)[0] = 0;
    image.RowPointer(1)[0] = 90;
    image.SetWidth(2);  // 2 x 2, so the single-pixel shortcut does not apply
    image.RowPointer(0)[1] = 0;
    image.RowPointer(1)[1] = 90;
    image.Resample(2, 3, rfFastLinear, false, false);
    // fy = 1.5: rows at q = 0, 0.667, 1.333 -> r = 0, 0, 1.
    EXPECT_EQ(image.RowPointer(0)[0], 0);
    // Row 1 is 0 + 0.667 * 90 = 60; row 2 starts at the last source row, has nothing below it, and
    // stays 90.
    EXPECT_EQ(image.RowPointer(1)[0], 60);
    EXPECT_EQ(image.RowPointer(2)[0], 90);
}

TEST(Lanczos, HardEdgeIsClampedNotWrapped) {
    TQmBitmap image(20, 4, qm24RGB);
    for (std::int32_t y = 0; y < 4; ++y) {
        std::uint8_t* row = image.RowPointer(y);
        // Bytes 30 to 59 are pixels 10 to 19, so the right half is white and the edge falls at
        // 36.5 in the 73-pixel target.
        std::fill(row + 30, row + 60, 255);
    }
    image.Resample(73, 4, rfLanczos3, false, false);
    for (std::int32_t x = 0; x < 73; ++x) {
        const bool whiteSide = x > 36;
        const TRGB p = PixelAt(image, x, 2);
        // Columns 33 to 40 beside the edge are skipped because Lanczos ringing may cross 128
        // there; the end columns must keep their own side's value, which a wrapped row would not.
        if (x < 33 || x > 40) {
            EXPECT_EQ(p.g >= 128, whiteSide) << "column " << x << " value " << int(p.g);
        }
    }
    EXPECT_EQ(PixelAt(image, 72, 0).r, 255);
    EXPECT_EQ(PixelAt(image, 0, 0).r, 0);
}

TEST(Lanczos, ReducingToAThirdGathersAboutEighteenTaps) {
    // Reducing 300 to 100 widens the three-lobe kernel threefold. Weights are fixed point with 256
    // as one, so the largest is near 256 / 3 and a row of weights sums near 256.
    const TQmContributions c = QmBuildContributions(rfLanczos3, 300, 100, 1);
    const std::int16_t* weights = c.WeightsOf(50);
    EXPECT_GE(c.fTaps, 17);
    EXPECT_LE(c.fTaps, 19);
    EXPECT_LT(*std::min_element(weights, weights + c.fTaps), 0) << "negative lobes";
    EXPECT_NEAR(*std::max_element(weights, weights + c.fTaps), 85, 1);
    EXPECT_NEAR(c.fWeightSums[50], 256, 2);
}

TEST(Separable, ThreadsOnlyForLargeImagesInMemory) {
    testing::TSettingsGuard guard;
    // With MaxThreads 4, 320 x 240 = 76,800 pixels may get 1 to 4 threads, while 255 x 256 =
    // 65,280 stays below 65,536 and gets one.
    QmGlobalSettings().MaxThreads = 4;
    const TQmBitmap large(320, 240, qm24RGB);  // 76,800 pixels
    EXPECT_GE(QmResampleThreadCount(large), 1);
    EXPECT_LE(QmResampleThreadCount(large), 4);
    EXPECT_EQ(QmResampleThreadCount(TQmBitmap(255, 256, qm24RGB)), 1) << "below 65,536 pixels";
    TQmBitmap onDisk;
    // A minimum file size of 0 sends the allocation to file storage, as the Location check
    // asserts.
    onDisk.SetMinFileSize(0);
    ASSERT_TRUE(onDisk.Allocate(320, 240, qm24RGB));
    ASSERT_EQ(onDisk.Location(), qmFile);
    EXPECT_EQ(QmResampleThreadCount(onDisk), 1) << "file storage stays on one thread";
}

TEST(Separable, ThreadsGiveTheSameBytesAsOneThread) {
    testing::TSettingsGuard guard;
    TQmBitmap source(320, 240, qm24RGB);  // 76,800 pixels: above the threshold
    PaintPattern(source, 3);
    std::string hashes[3];
    for (int run = 0; run < 3; ++run) {
        QmGlobalSettings().MaxThreads = run == 0 ? 1 : 4;
        TQmBitmap copy;
        // Run 0 uses one thread, and runs 1 and 2 use four; INT64_MAX keeps the first two in
        // memory, and 0 puts the last on file.
        copy.SetMinFileSize(run == 2 ? 0 : INT64_MAX);  // the last run in file storage
        copy.Assign(source);
        copy.Resample(111, 333, rfLanczos3, false, false);
        hashes[run] = copy.GetHash(qmhaMD5);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

TEST(Separable, StreamedRowsGiveTheSameBytesAsTheWholeImage) {
    // Reductions and enlargements, tall runs of rows at the image's edges (1- to 3-row sources)
    // and the kernels the resize offers.
    const struct {
        std::int32_t Width, Height, NewWidth, NewHeight;
        TResampleFilter Filter;
    } cases[] = {
        {320, 240, 111, 77, rfLanczos3}, {300, 200, 640, 480, rfLanczos3},
        {97, 3, 13, 1, rfLanczos3},      {50, 1, 20, 7, rfLanczos3},
        {64, 2, 64, 9, rfLanczos3},      {257, 181, 100, 50, rfBSpline},
        {120, 90, 33, 181, rfMitchell},
    };
    for (const auto& c : cases) {
        TQmBitmap source(c.Width, c.Height, qm24RGB);
        PaintPattern(source, 5);
        TQmBitmap whole(c.NewWidth, c.NewHeight, qm24RGB);
        QmResampleImage(source, whole, c.Filter);
        TQmBitmap streamed(c.NewWidth, c.NewHeight, qm24RGB);
        // The stream is told the source size up front and writes into streamed; Complete must stay
        // false until all Height rows are put.
        TQmStreamedResample stream(c.Width, c.Height, streamed, c.Filter);
        for (std::int32_t y = 0; y < c.Height; ++y) {
            EXPECT_FALSE(stream.Complete());
            stream.PutRow(source.RowPointer(y));
        }
        EXPECT_TRUE(stream.Complete());
        EXPECT_EQ(streamed.GetHash(qmhaMD5), whole.GetHash(qmhaMD5))
            << c.Width << " x " << c.Height << " to " << c.NewWidth << " x " << c.NewHeight;
    }
}

TEST(OneBit, ReductionAveragesTheBitsOfEachBox) {
    TQmBitmap image(8, 2, qm1g);
    image.RowPointer(0)[0] = 0xF0;  // columns 0-3 white
    image.RowPointer(1)[0] = 0xF0;
    image.Resample(2, 1, rfFastLinear, false, false);
    ASSERT_EQ(image.PixelFormat(), qm24RGB);
    // Column 0 covers source columns 0..2 (all white), column 1 covers 2..6 (2 of 5 white).
    EXPECT_EQ(PixelAt(image, 0, 0), (TRGB{255, 255, 255}));
    // Two of the five columns are white, so 255 * 2 / 5 = 102.
    EXPECT_EQ(PixelAt(image, 1, 0), (TRGB{102, 102, 102}));
}

TEST(OneBit, EnlargementInterpolatesIn17BitFixedPoint) {
    TQmBitmap image(2, 1, qm1g);
    image.RowPointer(0)[0] = 0x80;  // white, black
    // The result is 24-bit; column 1 lies halfway between white and black and gives 127, and
    // columns 2 and 3 are black.
    image.Resample(4, 1, rfBilinear, false, false);
    const std::uint8_t expected[] = {255, 127, 0, 0};
    for (std::int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelAt(image, x, 0).g, expected[x]) << x;
    }
}

TEST(OneBit, ProjectionsKeepOneBitAndLetTheirColourWin) {
    for (const bool blackWins : {true, false}) {
        TQmBitmap image(4, 1, qm1g);
        image.RowPointer(0)[0] = 0xB0;  // white, black, white, white
        // Pixels 0 and 1 (white, black) merge into the first output pixel, and pixels 2 and 3
        // (both white) into the second. rfProjectBW lets black win the first pair, while
        // rfProjectWB makes both outputs white.
        image.Resample(2, 1, blackWins ? rfProjectBW : rfProjectWB, false, false);
        ASSERT_EQ(image.PixelFormat(), qm1g);
        EXPECT_EQ(image.RowPointer(0)[0] & 0xC0, blackWins ? 0x40 : 0xC0);
    }
}

TEST(ResampleNone, CopiesNearestPixelsInAnyFormat) {
    TQmBitmap image(4, 2, qm8p);
    image.SetPaletteEntry(3, RGBToColor(1, 2, 3));
    SetGreyRow(image, 0, {0, 1, 2, 3});
    SetGreyRow(image, 1, {4, 5, 6, 7});
    // rfNone copies indices and keeps qm8p together with its palette.
    image.Resample(3, 4, rfNone, false, false);
    ASSERT_EQ(image.PixelFormat(), qm8p);
    TRGB entry;
    // The entry reads back in b, g, r order.
    image.GetPaletteEntry(3, entry);
    EXPECT_EQ(entry, (TRGB{3, 2, 1}));
    // Columns trunc(x * 4 / 3) = 0, 1, 2; rows trunc(y * 2 / 4) = 0, 0, 1, 1.
    EXPECT_EQ(RowBytes(image, 1), (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(RowBytes(image, 2), (std::vector<std::uint8_t>{4, 5, 6}));
}

TEST(SyncAlphaChannel, ResamplesAMismatchedAlphaAndRecomputesFull) {
    TQmBitmap image(4, 4, qm24RGB);
    auto alpha = std::make_unique<TQmBitmap>(2, 2, qm8g);
    alpha->Fill(255);
    alpha->RowPointer(1)[1] = 7;
    // SyncAlphaChannel resizes the 2 x 2 alpha to the image's 4 x 4, so the 7 at (1, 1) covers
    // columns 2 and 3 of row 3, and Full is recomputed as false.
    image.ReplaceAlphaChannel(std::move(alpha));
    image.SyncAlphaChannel(false);
    TQmBitmap& synced = image.AlphaChannel();
    ASSERT_EQ(synced.Width(), 4);
    ASSERT_EQ(synced.Height(), 4);
    EXPECT_EQ(RowBytes(synced, 3), (std::vector<std::uint8_t>{255, 255, 7, 7}));
    EXPECT_FALSE(synced.Full());

    TQmBitmap plain(3, 3, qm8g);
    // Given true, an image without an alpha channel gets one, and it reports Full.
    plain.SyncAlphaChannel(true);
    ASSERT_TRUE(plain.HasAlphaChannel());
    EXPECT_TRUE(plain.AlphaChannel().Full());
}

}  // namespace
}  // namespace quillmere
