/*
 * Checks the guard steps that TImageProc operations share. PrepareOperation throws when there is
 * no bitmap and accepts the current format. Otherwise it converts to an allowed format while auto
 * conversion is on, or returns false and leaves the image alone. CompleteOperation marks the image
 * changed. With a refused format, brightness, sharpen and blur return before they write a pixel or
 * report progress.
 */
#include "ops/image_proc.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/support/progress_log.h"

namespace quillmere {
namespace {

TEST(ImageProc, WithoutAnImageOperationsRaise) {
    // Creating a processor on no bitmap succeeds; the error comes only from the first operation.
    const TImageProc proc = TImageProc::CreateFromBitmap(nullptr);
    try {
        proc.PrepareOperation({qm24RGB});
        FAIL() << "expected an exception";
    } catch (const EQmError& error) {
        EXPECT_STREQ(error.what(), "Active layer does not contain bitmap");
    }
}

TEST(ImageProc, PreparationConvertsToAnAllowedFormatOrRefuses) {
    TQmBitmap image(4, 4, qm8g);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    EXPECT_TRUE(proc.AutoConvertFormat());
    EXPECT_EQ(proc.AttachedIEBitmap(), &image);
    // An empty list of formats accepts any format, and a list that holds the current format leaves
    // the image as it is.
    EXPECT_TRUE(proc.PrepareOperation({}));
    EXPECT_TRUE(proc.PrepareOperation({qm8g, qm24RGB}));
    EXPECT_EQ(image.PixelFormat(), qm8g);

    proc.SetAutoConvertFormat(false);
    EXPECT_FALSE(proc.PrepareOperation({qm24RGB}));
    EXPECT_EQ(image.PixelFormat(), qm8g);
    proc.SetAutoConvertFormat(true);
    EXPECT_TRUE(proc.PrepareOperation({qm24RGB}));
    EXPECT_EQ(image.PixelFormat(), qm24RGB);
}

TEST(ImageProc, CompletionMarksTheImageChanged) {
    TQmBitmap image(2, 2, qm24RGB);
    int changes = 0;
    image.SetOnChanged([&changes] { ++changes; });
    image.SetModified(false);
    TImageProc::CreateFromBitmap(&image).CompleteOperation();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(image.Modified());
}

TEST(ImageProc, OperationsOnARefusedFormatChangeAndReportNothing) {
    TQmBitmap image(4, 4, qm8p);
    image.SetModified(false);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    proc.SetAutoConvertFormat(false);
    testing::TProgressLog log;
    log.Attach(proc);
    proc.AdjustBrightnessContrastSaturation(50, 0, 0);
    proc.Sharpen(50, 4);
    proc.Blur(2);
    EXPECT_EQ(image.PixelFormat(), qm8p);
    EXPECT_FALSE(image.Modified());
    // Events staying empty means that not even the finish mark was sent.
    EXPECT_TRUE(log.Events.empty());
}

}  // namespace
}  // namespace quillmere
