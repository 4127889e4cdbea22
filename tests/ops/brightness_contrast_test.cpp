/*
 * Tests AdjustBrightnessContrastSaturation through TImageProc: exact identity at all zeros, full
 * desaturation to the channel mean, and the brightness and contrast level tables. It also covers
 * extreme arguments, per-row progress, and conversion of grey images to qm24RGB. LevelsAfter reads
 * the level table by pushing a 256-pixel grey ramp through the operation with saturation 0. Grey
 * pixels keep their zero saturation, so each output level is the table entry for its input.
 */
#include "ops/brightness_contrast.h"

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

// Wraps the bitmap in a new TImageProc for each call and adjusts it in place.
void Adjust(TQmBitmap& image, std::int32_t brightness, std::int32_t contrast,
            std::int32_t saturation) {
    TImageProc::CreateFromBitmap(&image).AdjustBrightnessContrastSaturation(brightness, contrast,
                                                                            saturation);
}

/// The level table at work: grey pixels keep their saturation, so level v comes back as the
/// table's entry for v.
std::vector<int> LevelsAfter(std::int32_t brightness, std::int32_t contrast) {
    // Pixel v of the ramp, at x = v and y = 0, holds level v in all three channels.
    TQmBitmap ramp(256, 1, qm24RGB);
    for (int v = 0; v < 256; ++v) {
        const auto level = static_cast<std::uint8_t>(v);
        SetRGB(ramp, v, 0, {level, level, level});
    }
    Adjust(ramp, brightness, contrast, 0);
    std::vector<int> levels;
    for (int v = 0; v < 256; ++v) {
        const TRGB pixel = GetRGB(ramp, v, 0);
        // Any pixel whose channels differ would show that saturation was not left alone, so
        // reading only the red byte would be wrong.
        EXPECT_TRUE(pixel.b == pixel.g && pixel.g == pixel.r) << "grey level " << v;
        levels.push_back(pixel.r);
    }
    return levels;
}

TEST(BrightnessContrastSaturation, ZeroLeavesEveryPixelExactly) {
    TQmBitmap image(37, 5, qm24RGB);
    PaintPattern(image);
    TQmBitmap original;
    original.Assign(image);
    Adjust(image, 0, 0, 0);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        EXPECT_EQ(RowBytes(image, y), RowBytes(original, y)) << "row " << y;
    }
}

TEST(BrightnessContrastSaturation, NoSaturationTurnsEveryPixelIntoItsChannelMean) {
    TQmBitmap image(41, 3, qm24RGB);
    PaintPattern(image, 5);
    TQmBitmap original;
    original.Assign(image);
    Adjust(image, 0, 0, -100);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const TRGB p = GetRGB(original, x, y);
            // The mean is truncated, for example (10 + 100 + 200) / 3 = 103.
            const auto mean = static_cast<std::uint8_t>((p.r + p.g + p.b) / 3);
            EXPECT_EQ(GetRGB(image, x, y), (TRGB{mean, mean, mean})) << x << "," << y;
        }
    }
}

TEST(BrightnessContrastSaturation, LowestBrightnessGivesLevelOneNotBlack) {
    TQmBitmap image(16, 4, qm24RGB);
    PaintPattern(image);
    Adjust(image, -100, 0, 0);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        // 16 pixels x 3 bytes gives 48 bytes per row, and every one must be level 1.
        EXPECT_EQ(RowBytes(image, y), std::vector<std::uint8_t>(48, 1)) << "row " << y;
    }
}

TEST(BrightnessContrastSaturation, LevelTables) {
    struct TCase {
        std::int32_t brightness, contrast;
        int level, expected;
    };
    // Brightness 100 maps v to 2v - 1 and clips, as the cases show: 100 gives 199, 128 gives 255,
    // and 0 clips to 0. Brightness -33 checks the truncated factor: 255 x 171 / 256 = 170.3 gives
    // 170, while 172 would give 171. Contrast 100 moves about 64 levels per input level, so 167
    // already clips to 0 and 172 to 255. Contrast 50 gives, for example, (128 - 170) x 1.414 + 170
    // = 110.6, expected as 111.
    const TCase cases[] = {
        // Brightness 100 doubles around level 1.
        {100, 0, 0, 0},
        {100, 0, 100, 199},
        {100, 0, 128, 255},
        // Brightness -33: b = trunc(0.67 x 256) = 171, not 172.
        {-33, 0, 255, 170},
        {-33, 0, 3, 2},
        // Contrast 100 is taken as 99: a near-vertical line through 170.
        {0, 100, 0, 0},
        {0, 100, 167, 0},
        {0, 100, 168, 43},
        {0, 100, 169, 106},
        {0, 100, 170, 170},
        {0, 100, 171, 234},
        {0, 100, 172, 255},
        {0, 100, 255, 255},
        // Contrast 50: slope sqrt(2) through 170.
        {0, 50, 128, 111},
        {0, 50, 100, 71},
        {0, 50, 170, 170},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(LevelsAfter(c.brightness, c.contrast)[static_cast<std::size_t>(c.level)],
                  c.expected)
            << "brightness " << c.brightness << ", contrast " << c.contrast << ", level "
            << c.level;
    }
}

TEST(BrightnessContrastSaturation, LowestContrastGivesThePivotEverywhere) {
    // With contrast -100 every level collapses onto the pivot 170.
    EXPECT_EQ(LevelsAfter(0, -100), std::vector<int>(256, 170));
}

TEST(BrightnessContrastSaturation, ArgumentsFarOutOfRangeStillGiveLevels) {
    // Saturation far beyond 100 pushes every channel to an end unless it equals the mean.
    TQmBitmap image(2, 1, qm24RGB);
    // TRGB lists blue, green, red. The mean here is 103, so blue 10 and green 100 go to 0 and red
    // 200 goes to 255.
    SetRGB(image, 0, 0, {10, 100, 200});
    // A grey pixel equals its own mean, so even unbounded saturation leaves it at 90.
    SetRGB(image, 1, 0, {90, 90, 90});
    Adjust(image, 0, 0, INT32_MAX);
    EXPECT_EQ(GetRGB(image, 0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(GetRGB(image, 1, 0), (TRGB{90, 90, 90}));
    // The extremes of every argument stay defined arithmetic (checked under the sanitizers).
    Adjust(image, INT32_MIN, INT32_MIN, INT32_MIN);
    Adjust(image, INT32_MAX, INT32_MAX, 0);
}

TEST(BrightnessContrastSaturation, ReportsEveryRowThenHundredAndFinish) {
    TQmBitmap image(3, 4, qm24RGB);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    TProgressLog log;
    log.Attach(proc);
    // The flag is cleared beforehand so that the check below proves the adjustment set it.
    image.SetModified(false);
    proc.AdjustBrightnessContrastSaturation(10, 10, 10);
    // Four rows give events 0, 25, 50 and 75, one per row in steps of 100 / 4, then 100 and the
    // finish mark.
    EXPECT_EQ(log.Events, (std::vector<int>{0, 25, 50, 75, 100, TProgressLog::FinishMark}));
    EXPECT_TRUE(image.Modified());
}

TEST(BrightnessContrastSaturation, GreyImageComesBackAsColour) {
    TQmBitmap image(4, 2, qm8g);
    image.Fill(100);
    // Brightness 100 maps 100 to 199, as in the level table. The qm8g input must also come back as
    // qm24RGB.
    Adjust(image, 100, 0, 0);
    ASSERT_EQ(image.PixelFormat(), qm24RGB);
    EXPECT_EQ(GetRGB(image, 3, 1), (TRGB{199, 199, 199}));
}

}  // namespace
}  // namespace quillmere
