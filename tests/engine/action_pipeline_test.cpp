// The actions of the pipeline: the arguments each one hands to its operation, and the edge
// cases of resizing, cutting borders, rotating, sharpening and blurring, and the output setup.
#include "engine/action_pipeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "platform/error.h"
#include "tests/support/pixels.h"

namespace quillmere {
namespace {

using testing::GetRGB;
using testing::PaintPattern;
using testing::RowBytes;

constexpr TColor White = 0xFFFFFF;
// The same white as a pixel value, for comparing with GetRGB.
constexpr TRGB WhitePixel{255, 255, 255};

// True only when size, pixel format and every row's bytes match. It returns false at the first
// difference.
bool SamePixels(const TQmBitmap& a, const TQmBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) {
        return false;
    }
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        if (RowBytes(a, y) != RowBytes(b, y)) {
            return false;
        }
    }
    return true;
}

TEST(ResizeAction, PresetsTurnForPortraitsWhenSwapIsChosen) {
    struct TCase {
        TResizeResolution Resolution;
        TResizePortrait Portrait;
        std::string CustomWidth, CustomHeight;
        std::int32_t ImageWidth, ImageHeight;
        std::int32_t Width, Height;
    };
    // With rpSwitch, a preset turns when the image is taller than wide, e.g. 3000 x 4000 gives
    // 1080 x 1920. A custom target turns only when its orientation is opposite to the image's,
    // e.g. 320 x 240 on 300 x 400 gives 240 x 320. Square images, square targets and rpFit never
    // turn.
    const TCase cases[] = {
        {rrFullHD, rpSwitch, "", "", 3000, 4000, 1080, 1920},
        {rrFullHD, rpFit, "", "", 3000, 4000, 1920, 1080},
        {rrFullHD, rpSwitch, "", "", 4000, 4000, 1920, 1080},  // a square image is not portrait
        {rr640, rpSwitch, "", "", 400, 300, 640, 480},
        {rrCustom, rpSwitch, "320", "240", 300, 400, 240, 320},  // opposite orientations
        {rrCustom, rpSwitch, "240", "320", 400, 300, 320, 240},
        {rrCustom, rpSwitch, "240", "320", 300, 400, 240, 320},  // same orientation
        {rrCustom, rpSwitch, "300", "300", 300, 400, 300, 300},  // square target
        {rrCustom, rpFit, "320", "240", 300, 400, 320, 240},
    };
    for (const TCase& c : cases) {
        TResizeSettings settings;
        settings.Resolution = c.Resolution;
        settings.Portrait = c.Portrait;
        settings.CustomWidth = c.CustomWidth;
        settings.CustomHeight = c.CustomHeight;
        const TResizeTarget target = ResizeTargetFor(settings, c.ImageWidth, c.ImageHeight);
        EXPECT_EQ(target.Width, c.Width) << c.ImageWidth << "x" << c.ImageHeight;
        EXPECT_EQ(target.Height, c.Height) << c.ImageWidth << "x" << c.ImageHeight;
    }
    TResizeSettings bad;
    bad.Resolution = rrCustom;
    bad.CustomWidth = "32a";
    // A custom width that is no number throws EQmError instead of returning a size.
    EXPECT_THROW(ResizeTargetFor(bad, 10, 10), EQmError) << "reaches the runner's error trap";
}

TEST(ResizeAction, FullHDPhotoInPortrait) {
    // A 3000 x 4000 photo with switch fits a 1080 x 1920 box, scaled by 1080 / 3000 to 1080 x
    // 1440. With fit, it goes into a 1920 x 1080 box, scaled by 1080 / 4000 to 810 x 1080.
    for (const auto& [portrait, width, height] :
         {std::tuple{rpSwitch, 1080, 1440}, std::tuple{rpFit, 810, 1080}}) {
        TQmBitmap image(3000, 4000, qm24RGB);
        image.Fill(RGBToColor(200, 100, 50));
        TResizeSettings settings;
        settings.Resolution = rrFullHD;
        settings.Portrait = portrait;
        settings.Bicubic = false;  // the size, not the filter, is what this checks
        ASSERT_TRUE(ApplyResize(image, settings));
        EXPECT_EQ(image.Width(), width);
        EXPECT_EQ(image.Height(), height);
    }
}

TEST(ResizeAction, FillCanvasAndStretch) {
    TQmBitmap small(800, 600, qm24RGB);
    small.Fill(RGBToColor(10, 200, 30));
    TResizeSettings fill;
    fill.Resolution = rrFullHD;
    fill.Mode = rmFill;
    // Without upsampling, the 800 x 600 image keeps its size and is centred on a white 1920 x 1080
    // canvas. The image spans (560, 240) to (1359, 839), so the pixels just outside are white.
    fill.Upsampling = false;
    fill.FillColor = White;
    ASSERT_TRUE(ApplyResize(small, fill));
    ASSERT_EQ(small.Width(), 1920);
    ASSERT_EQ(small.Height(), 1080);
    const TRGB green{30, 200, 10};
    EXPECT_EQ(GetRGB(small, 0, 0), WhitePixel);
    EXPECT_EQ(GetRGB(small, 559, 239), WhitePixel);
    EXPECT_EQ(GetRGB(small, 560, 240), green) << "800 x 600 centred: (1920-800)/2, (1080-600)/2";
    EXPECT_EQ(GetRGB(small, 1359, 839), green);
    EXPECT_EQ(GetRGB(small, 1360, 840), WhitePixel);

    TQmBitmap square(100, 100, qm24RGB);
    square.Fill(0);
    TResizeSettings stretch;
    stretch.Resolution = rrHDReady;
    stretch.Mode = rmStretch;
    // Stretch ignores the aspect ratio, so the square takes the HD-ready size exactly.
    ASSERT_TRUE(ApplyResize(square, stretch));
    EXPECT_EQ(square.Width(), 1280);
    EXPECT_EQ(square.Height(), 720);
}

// Fast mode reads a smaller image than the whole one; the resize plans by the whole image's
// size, so the result is the size it is without fast mode.
TEST(ResizeAction, ASmallerReadIsPlannedByTheWholeImage) {
    struct TCase {
        const char* Name;
        TResizeResolution Resolution;
        TResizeMode Mode;
        std::int32_t Percent;
        bool Upsampling;
        std::int32_t Width, Height;
    };
    // A 3610 x 5700 photo read at a quarter: 903 x 1425.
    const TCase cases[] = {
        // 3610 x 5700 fits 405 x 640, where 903 x 1425 would fit 406 x 640.
        {"fit", rr640, rmFit, 100, true, 405, 640},
        // Cover fills 480 x 640 and cuts the overflow, as from the whole image.
        {"cover", rr640, rmCover, 100, true, 480, 640},
        // A tenth of the whole image, not of the smaller read.
        {"a percentage", rrPercent, rmFit, 10, true, 361, 570},
        // Without enlarging, the whole image's rule decides: it keeps its own size, so the
        // smaller read is brought back to it.
        {"no enlarging", rrPercent, rmFit, 200, false, 3610, 5700},
    };
    for (const TCase& c : cases) {
        TResizeSettings settings;
        settings.Resolution = c.Resolution;
        settings.Percent = c.Percent;
        settings.Mode = c.Mode;
        settings.Upsampling = c.Upsampling;
        settings.Bicubic = false;
        TQmBitmap image(903, 1425, qm24RGB);
        // The third argument is the whole image's size; the 903 x 1425 bitmap stands for the
        // quarter read.
        ASSERT_TRUE(ApplyResize(image, settings, TResizeTarget{3610, 5700})) << c.Name;
        EXPECT_EQ(image.Width(), c.Width) << c.Name;
        EXPECT_EQ(image.Height(), c.Height) << c.Name;
    }
}

TEST(CutBordersAction, WidthsThatLeaveNoPixelOrAreNoNumberFail) {
    struct TCase {
        std::int32_t Width;
        std::string Left;
        TCutBordersMode Mode;
        bool Succeeds;
        std::int32_t ResultWidth, ResultHeight;
    };
    // Top, bottom and right are 10. Left 10 on width 20 leaves no column, so it fails; on width 21
    // it leaves 1 x 80. Fill keeps 21 x 100. Text that is not a number, negative, too large or
    // empty fails. Every failure leaves the size unchanged.
    const TCase cases[] = {
        {20, "10", cbRemove, false, 20, 100}, {21, "10", cbRemove, true, 1, 80},
        {21, "10", cbFill, true, 21, 100},    {21, "1a", cbRemove, false, 21, 100},
        {21, "-1", cbRemove, false, 21, 100}, {21, "99999999999", cbRemove, false, 21, 100},
        {21, "", cbRemove, false, 21, 100},
    };
    for (const TCase& c : cases) {
        TQmBitmap image(c.Width, 100, qm24RGB);
        image.Fill(RGBToColor(10, 200, 30));
        TCutBordersSettings settings;
        settings.Top = settings.Bottom = settings.Right = "10";
        settings.Left = c.Left;
        settings.Mode = c.Mode;
        settings.FillColor = White;
        EXPECT_EQ(ApplyCutBorders(image, settings), c.Succeeds) << c.Width << " " << c.Left;
        EXPECT_EQ(image.Width(), c.ResultWidth);
        EXPECT_EQ(image.Height(), c.ResultHeight);
        // Fill paints a 10-pixel frame. Column 9 and rows 9 and 90 are frame, while (10, 10) is
        // the first kept pixel, since 100 - 10 = 90.
        if (c.Mode == cbFill) {
            EXPECT_EQ(GetRGB(image, 9, 50), WhitePixel) << "the frame is 10 pixels wide";
            EXPECT_EQ(GetRGB(image, 10, 9), WhitePixel);
            EXPECT_EQ(GetRGB(image, 10, 10), (TRGB{30, 200, 10}));
            EXPECT_EQ(GetRGB(image, 10, 90), WhitePixel);
        }
    }
}

TEST(RotateAction, NinetyDegreesInFillModeTurnsClockwise) {
    TQmBitmap image(4, 2, qm24RGB);
    image.Fill(0);
    testing::SetRGB(image, 0, 0, WhitePixel);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    TRotateSettings settings;
    settings.Degrees = 90;
    settings.Mode = rmFillBorders;
    // A 4 x 2 image becomes 2 x 4. Clockwise turning moves the white top-left pixel to (1, 0).
    ApplyRotate(proc, settings);
    ASSERT_EQ(image.Width(), 2);
    ASSERT_EQ(image.Height(), 4);
    EXPECT_EQ(GetRGB(image, 1, 0), WhitePixel) << "top left goes to top right";

    TQmBitmap pattern(6, 4, qm24RGB);
    PaintPattern(pattern);
    TQmBitmap copy;
    copy.Assign(pattern);
    TImageProc patternProc = TImageProc::CreateFromBitmap(&pattern);
    settings.Degrees = 0;
    // Both modes run on the same proc one after the other, so 0 degrees must leave the pattern
    // unchanged each time.
    for (const TRotateMode mode : {rmFillBorders, rmAdjust}) {
        settings.Mode = mode;
        ApplyRotate(patternProc, settings);
        EXPECT_TRUE(SamePixels(pattern, copy)) << "0 degrees leaves the image as it is";
    }
}

TEST(SharpenBlurAction, StrengthMapsToIntensityOrRadius) {
    // Negative strength sharpens, and -40 gives Sharpen(40, 4). Positive strength blurs with a
    // radius that fits strength / 20 in both cases: 40 gives 2.0 and 30 gives 1.5.
    const std::pair<std::int32_t, std::function<void(TImageProc&)>> cases[] = {
        {-40, [](TImageProc& proc) { proc.Sharpen(40, 4); }},
        {40, [](TImageProc& proc) { proc.Blur(2.0); }},
        {30, [](TImageProc& proc) { proc.Blur(1.5); }},
    };
    for (const auto& [strength, expected] : cases) {
        TQmBitmap viaAction(24, 16, qm24RGB);
        PaintPattern(viaAction);
        TQmBitmap direct;
        direct.Assign(viaAction);
        TImageProc actionProc = TImageProc::CreateFromBitmap(&viaAction);
        ApplySharpenBlur(actionProc, TSharpenBlurSettings{true, strength});
        TImageProc directProc = TImageProc::CreateFromBitmap(&direct);
        expected(directProc);
        // The action and the direct call start from the same painted copy, so any pixel difference
        // shows a different mapping.
        EXPECT_TRUE(SamePixels(viaAction, direct)) << strength;
    }
}

TEST(PrepareOutput, PngFilterByCompressionAndColourDepths) {
    // PNG compression levels 0 to 5 use no filter, 6 and 7 use Paeth, and 8 and 9 use all filters.
    // The level itself is passed on unchanged.
    const std::pair<std::int32_t, TQmIOPNGFilter> filters[] = {
        {0, qmPNG_FILTER_NONE},  {5, qmPNG_FILTER_NONE}, {6, qmPNG_FILTER_PAETH},
        {7, qmPNG_FILTER_PAETH}, {8, qmPNG_FILTER_ALL},  {9, qmPNG_FILTER_ALL}};
    for (const auto& [compression, filter] : filters) {
        TQmBitmap image(4, 4, qm24RGB);
        // Params() is dereferenced after PrepareOutput, so it is enabled first.
        image.SetParamsEnabled(true);
        TImageProc proc = TImageProc::CreateFromBitmap(&image);
        TDestinationSettings destination;
        destination.FormatIndex = 5;
        destination.PNGCompression = compression;
        PrepareOutput(image, proc, destination);
        EXPECT_EQ(image.Params()->PNG_Filter, filter) << compression;
        EXPECT_EQ(image.Params()->PNG_Compression, compression);
    }
    const std::pair<TColorDepth, TQmPixelFormat> depths[] = {
        {cdTrueColor, qm24RGB}, {cd256Colors, qm8p}, {cd16Colors, qm8p}, {cdMonochrome, qm1g}};
    for (const auto& [depth, format] : depths) {
        TQmBitmap image(16, 16, qm24RGB);
        image.SetParamsEnabled(true);
        PaintPattern(image);
        TImageProc proc = TImageProc::CreateFromBitmap(&image);
        TDestinationSettings destination;
        destination.FormatIndex = 8;
        destination.Colors = depth;
        PrepareOutput(image, proc, destination);
        EXPECT_EQ(image.PixelFormat(), format) << depth;
    }
}

}  // namespace
}  // namespace quillmere
