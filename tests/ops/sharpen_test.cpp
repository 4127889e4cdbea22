#include "ops/sharpen.h"

#include <gtest/gtest.h>

#include <vector>

#include "ops/image_proc.h"
#include "tests/support/pixels.h"
#include "tests/support/progress_log.h"

namespace quillmere {
namespace {

using testing::GetRGB;
using testing::PaintPattern;
using testing::RowBytes;
using testing::SetRGB;
using testing::TProgressLog;

void Sharpen(TQmBitmap& image, std::int32_t intensity, std::int32_t neighbourhood = 4) {
    TImageProc::CreateFromBitmap(&image).Sharpen(intensity, neighbourhood);
}

/// A 5 x 5 image of level 100 with one brighter pixel at (2, 2).
void PaintSpot(TQmBitmap& image, std::uint8_t spot) {
    image.Fill(RGBToColor(100, 100, 100));
    SetRGB(image, 2, 2, {spot, spot, spot});
}

TEST(Sharpen, UniformImageStaysUnchanged) {
    for (TQmPixelFormat format : {qm24RGB, qm32RGB}) {
        TQmBitmap image(7, 6, format);
        image.Fill(RGBToColor(30, 140, 250));
        TQmBitmap original;
        original.Assign(image);
        Sharpen(image, 100);
        for (std::int32_t y = 0; y < image.Height(); ++y) {
            EXPECT_EQ(RowBytes(image, y), RowBytes(original, y)) << "format " << int{format};
        }
    }
}

// Intensity 10 gives 2p - mean. Each window leaves out the cross through its pixel and the
// mean is truncated.
TEST(Sharpen, IntensityTenGivesTwicePixelLessMean) {
    struct TCase {
        std::int32_t x, y;
        std::uint8_t expected;
    };
    const TCase cases[] = {
        {2, 2, 200},  // window of sixteen 100s: 2 x 150 - 100
        {0, 0, 88},   // corner: rows 1-2, columns 1-2, mean 450 / 4 = 112
        {1, 1, 95},   // rows and columns 0, 2, 3: mean 950 / 9 = 105
        {2, 0, 100},  // the spot lies in this pixel's column, so outside its window
        {4, 4, 88},   // the other corner: rows 2-3, columns 2-3
    };
    TQmBitmap image(5, 5, qm24RGB);
    PaintSpot(image, 150);
    Sharpen(image, 10);
    for (const TCase& c : cases) {
        const std::uint8_t e = c.expected;
        EXPECT_EQ(GetRGB(image, c.x, c.y), (TRGB{e, e, e})) << c.x << "," << c.y;
    }
}

TEST(Sharpen, ResultsAreClampedAndChannelsIndependent) {
    TQmBitmap image(5, 5, qm24RGB);
    image.Fill(RGBToColor(100, 100, 100));
    SetRGB(image, 2, 2, {250, 100, 10});  // blue far above, red far below the mean
    Sharpen(image, 100);
    EXPECT_EQ(GetRGB(image, 2, 2), (TRGB{255, 100, 0}));
}

// Without window pixels the mean is 0: every channel becomes clamp(trunc(p x (1 + f))).
TEST(Sharpen, EmptyWindowsScaleEveryLevel) {
    struct TCase {
        std::int32_t width, height, neighbourhood;
    };
    const TCase cases[] = {{1, 6, 4}, {6, 1, 4}, {3, 3, 0}, {3, 3, 1}, {3, 3, -7}};
    for (const TCase& c : cases) {
        TQmBitmap image(c.width, c.height, qm24RGB);
        image.Fill(RGBToColor(200, 100, 33));
        Sharpen(image, 5, c.neighbourhood);  // f = 0.5
        for (std::int32_t y = 0; y < c.height; ++y) {
            for (std::int32_t x = 0; x < c.width; ++x) {
                EXPECT_EQ(GetRGB(image, x, y), (TRGB{49, 150, 255}))
                    << c.width << "x" << c.height << ", neighbourhood " << c.neighbourhood;
            }
        }
    }
}

TEST(Sharpen, ThirtyTwoBitPixelsSharpenLikeTwentyFourAndKeepTheirFourthByte) {
    TQmBitmap wide(5, 5, qm32RGB);
    TQmBitmap narrow(5, 5, qm24RGB);
    PaintPattern(narrow, 3);
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            SetRGB(wide, x, y, GetRGB(narrow, x, y));
            wide.GetSegment(y, x)[3] = static_cast<std::uint8_t>(x * 5 + y);
        }
    }
    Sharpen(wide, 40);
    Sharpen(narrow, 40);
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(GetRGB(wide, x, y), GetRGB(narrow, x, y)) << x << "," << y;
            EXPECT_EQ(wide.GetSegment(y, x)[3], x * 5 + y);
        }
    }
}

TEST(Sharpen, KeepsAlphaChannelAndColourProfile) {
    TQmBitmap image(5, 5, qm24RGB);
    PaintSpot(image, 150);
    image.AlphaChannel().Fill(77);
    image.ColorProfile().SetRaw({1, 2, 3});
    Sharpen(image, 10);
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(RowBytes(image.AlphaChannel(), 4), std::vector<std::uint8_t>(5, 77));
    EXPECT_EQ(image.ColorProfile().Raw(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(GetRGB(image, 2, 2), (TRGB{200, 200, 200}));
}

// The progress divisor is half a row short of the rows: the last rows report above 100.
TEST(Sharpen, ReportsEveryRowThenHundredAndFinish) {
    TQmBitmap image(3, 10, qm24RGB);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    TProgressLog log;
    log.Attach(proc);
    image.SetModified(false);
    proc.Sharpen(20, 4);
    EXPECT_EQ(log.Events, (std::vector<int>{10, 21, 31, 42, 52, 63, 73, 84, 94, 105, 100,
                                            TProgressLog::FinishMark}));
    EXPECT_TRUE(image.Modified());
}

TEST(Sharpen, GreyImageComesBackAsColour) {
    TQmBitmap image(5, 5, qm8g);
    image.Fill(100);
    image.GetSegment(2, 2)[0] = 150;
    Sharpen(image, 10);
    ASSERT_EQ(image.PixelFormat(), qm24RGB);
    EXPECT_EQ(GetRGB(image, 2, 2), (TRGB{200, 200, 200}));
    EXPECT_EQ(GetRGB(image, 0, 0), (TRGB{88, 88, 88}));
}

}  // namespace
}  // namespace quillmere
