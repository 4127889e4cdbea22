/*
 * Checks the blur that TImageProc applies with fixed-point kernels from MakeBlurKernel. It covers
 * the kernel weights, impulse responses, edge replication, per-channel filtering, radii that
 * change nothing, palette and alpha handling, and progress events. Each helper call wraps the test
 * bitmap in a fresh TImageProc, so the result lands in that bitmap. ReferenceBlur restates the
 * operation as a row pass followed by a column pass per channel. EqualsTheLineByLineFilter
 * compares the fast path against it on sizes chosen to stress strips, long rows and long kernels.
 */
#include "ops/blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "ops/image_proc.h"
#include "tests/support/pixels.h"
#include "tests/support/progress_log.h"

namespace quillmere {
namespace {

using testing::PaintPattern;
using testing::RowBytes;
using testing::TProgressLog;

// A new processor is created for every call, so no state carries over between blurs in one test.
void Blur(TQmBitmap& image, double radius) {
    TImageProc::CreateFromBitmap(&image).Blur(radius);
}

// Returns HalfWidth + 1 weights, from the centre outwards, and checks each against its mirror.
// Radius 1 therefore yields five entries, meaning HalfWidth 4.
std::vector<std::int32_t> CentreOutwards(const TQmBlurKernel& kernel) {
    std::vector<std::int32_t> weights;
    for (std::int32_t i = 0; i <= kernel.HalfWidth; ++i) {
        EXPECT_EQ(kernel.Weight(i), kernel.Weight(-i)) << "symmetric at " << i;
        weights.push_back(kernel.Weight(i));
    }
    return weights;
}

TEST(BlurKernel, FixedPointWeightsAndHalfWidth) {
    struct TCase {
        double radius;
        std::vector<std::int32_t> weights;
    };
    // Weights are in units of 1/65536. Radius 0.5 sums to 51549 + 2 x (6976 + 17) = 65535. Radius
    // 0.05 puts all 65536 on the centre and has HalfWidth 1.
    const TCase cases[] = {
        {1, {26145, 15858, 3538, 290, 9}},  // sum 65535
        {0.5, {51549, 6976, 17}},
        {0.05, {65536, 0}},  // R cannot fall below 1
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CentreOutwards(MakeBlurKernel(c.radius)), c.weights) << "radius " << c.radius;
    }
    // Only the half widths are pinned for these radii; their weights are covered by the reference
    // comparison below.
    EXPECT_EQ(MakeBlurKernel(2).HalfWidth, 9);
    EXPECT_EQ(MakeBlurKernel(5).HalfWidth, 21);
}

/// A column (or row) of nine samples: a single 255 in the middle.
std::vector<std::uint8_t> BlurredImpulse(std::int32_t width, std::int32_t height) {
    TQmBitmap image(width, height, qm8g);
    // GetSegment takes the row first and the column second.
    image.GetSegment(height / 2, width / 2)[0] = 255;
    Blur(image, 1);
    // Samples are read row by row, so the 1 x 9 and 9 x 1 images both give nine values that
    // compare against the same table.
    std::vector<std::uint8_t> samples;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            samples.push_back(image.GetSegment(y, x)[0]);
        }
    }
    return samples;
}

// (q x 255 + 32768) shr 16 for the weights of radius 1.
const std::vector<std::uint8_t> BlurredImpulseOfRadiusOne = {0, 1, 14, 62, 102, 62, 14, 1, 0};

// With width 1, every tap of the row pass clamps to the same pixel: 65535 x 255 + 32768 shifted
// right by 16 gives 255 again. Only the column pass changes anything here.
TEST(Blur, OnePixelWideImageIsBlurredDownItsColumnOnly) {
    EXPECT_EQ(BlurredImpulse(1, 9), BlurredImpulseOfRadiusOne);
}

TEST(Blur, OnePixelHighImageIsBlurredAlongItsRow) {
    EXPECT_EQ(BlurredImpulse(9, 1), BlurredImpulseOfRadiusOne);
}

// At x = 0 the clamped taps at x = -1 to -4 all read the same pixel.
TEST(Blur, EdgesAreReplicated) {
    TQmBitmap image(9, 1, qm8g);
    image.GetSegment(0, 0)[0] = 200;
    // 45840 x 200 + 32768 = 9200768, and shifting right by 16 gives 140. The single-row column
    // pass then leaves it as is.
    Blur(image, 1);
    // The first pixel and the four replicas before it: 45840 x 200.
    EXPECT_EQ(image.GetSegment(0, 0)[0], 140);
}

TEST(Blur, ColourChannelsAreFilteredIndependently) {
    TQmBitmap image(9, 1, qm24RGB);
    // In qm24RGB the first byte is blue, so green and red must stay 0 in every pixel.
    image.GetSegment(0, 4)[0] = 255;  // blue only
    Blur(image, 1);
    for (std::int32_t x = 0; x < 9; ++x) {
        const std::uint8_t* pixel = image.GetSegment(0, x);
        EXPECT_EQ(pixel[0], BlurredImpulseOfRadiusOne[static_cast<std::size_t>(x)]) << x;
        EXPECT_EQ(pixel[1], 0);
        EXPECT_EQ(pixel[2], 0);
    }
}

// A flat level v gives v x 65535 + 32768 = v x 65536 + (32768 - v). That shifts back to v for any
// 8-bit v, so no pixel may move, edges included, even at radius 1000.
TEST(Blur, UniformImageStaysUniformUpToItsEdges) {
    for (TQmPixelFormat format : {qm8g, qm24RGB}) {
        for (double radius : {1.0, 5.0, 1000.0}) {
            TQmBitmap image(30, 20, format);
            image.Fill(format == qm8g ? 254 : RGBToColor(255, 1, 128));
            TQmBitmap original;
            original.Assign(image);
            Blur(image, radius);
            for (std::int32_t y = 0; y < image.Height(); ++y) {
                ASSERT_EQ(RowBytes(image, y), RowBytes(original, y))
                    << "format " << int{format} << ", radius " << radius << ", row " << y;
            }
        }
    }
}

TEST(Blur, RadiiThatKeepThePixels) {
    // Radius 0.05 has the kernel {65536, 0}, which reproduces every pixel. Zero, negative and NaN
    // radii must leave the pattern unchanged as well.
    for (double radius : {0.0, -1.0, 0.05, std::numeric_limits<double>::quiet_NaN()}) {
        TQmBitmap image(13, 7, qm24RGB);
        PaintPattern(image);
        TQmBitmap original;
        original.Assign(image);
        Blur(image, radius);
        for (std::int32_t y = 0; y < image.Height(); ++y) {
            ASSERT_EQ(RowBytes(image, y), RowBytes(original, y)) << "radius " << radius;
        }
    }
}

/// The blur as plainly as it can be written: every line gathered, filtered and put back.
void ReferenceBlur(TQmBitmap& image, const TQmBlurKernel& kernel) {
    // One byte per channel: qm8g gives 1 channel and qm24RGB gives 3.
    const std::int32_t channels = image.BitCount() / 8;
    const auto filter = [&kernel](const std::vector<std::uint8_t>& line) {
        const auto n = static_cast<std::int32_t>(line.size());
        std::vector<std::uint8_t> out(line.size());
        for (std::int32_t k = 0; k < n; ++k) {
            // Starting at 32768 rounds to nearest on the shift by 16. The largest sum, 65536 x 255
            // + 32768, still fits in 32 bits.
            std::uint32_t sum = 32768;
            for (std::int32_t j = -kernel.HalfWidth; j <= kernel.HalfWidth; ++j) {
                const auto weight = static_cast<std::uint32_t>(kernel.Weight(j));
                // Clamping the index replicates the edge pixel. It also covers kernels wider than
                // the line, since every out-of-range tap reads an end pixel.
                sum += weight * line[static_cast<std::size_t>(std::clamp(k + j, 0, n - 1))];
            }
            out[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(sum >> 16);
        }
        return out;
    };
    // Each channel is filtered on its own. The row pass writes rounded 8-bit values back, and the
    // column pass reads those values.
    for (std::int32_t c = 0; c < channels; ++c) {
        for (std::int32_t y = 0; y < image.Height(); ++y) {
            std::vector<std::uint8_t> line;
            for (std::int32_t x = 0; x < image.Width(); ++x) {
                line.push_back(image.GetSegment(y, x)[c]);
            }
            line = filter(line);
            for (std::int32_t x = 0; x < image.Width(); ++x) {
                image.GetSegment(y, x)[c] = line[static_cast<std::size_t>(x)];
            }
        }
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            std::vector<std::uint8_t> line;
            for (std::int32_t y = 0; y < image.Height(); ++y) {
                line.push_back(image.GetSegment(y, x)[c]);
            }
            line = filter(line);
            for (std::int32_t y = 0; y < image.Height(); ++y) {
                image.GetSegment(y, x)[c] = line[static_cast<std::size_t>(y)];
            }
        }
    }
}

// The operation walks the columns in strips of many at once; the result must not depend on
// that, also across strip borders, with a kernel longer than the image and with long rows.
TEST(Blur, EqualsTheLineByLineFilter) {
    struct TCase {
        std::int32_t width, height;
        TQmPixelFormat format;
        double radius;
    };
    // The 600- and 1500-wide cases give long rows that cross strip borders. The 7-wide case at
    // radius 30 has a kernel longer than the image width.
    const TCase cases[] = {
        {600, 23, qm24RGB, 2.0}, {531, 9, qm8g, 5.0}, {7, 50, qm24RGB, 30.0}, {1500, 3, qm8g, 0.7}};
    for (const TCase& c : cases) {
        TQmBitmap image(c.width, c.height, c.format);
        PaintPattern(image, 11);
        TQmBitmap expected;
        expected.Assign(image);
        // Both sides use the same kernel, so only the order and arithmetic of the traversal are
        // under test here.
        ReferenceBlur(expected, MakeBlurKernel(c.radius));
        Blur(image, c.radius);
        EXPECT_EQ(image.PixelFormat(), c.format);
        for (std::int32_t y = 0; y < c.height; ++y) {
            ASSERT_EQ(RowBytes(image, y), RowBytes(expected, y))
                << c.width << "x" << c.height << ", radius " << c.radius << ", row " << y;
        }
    }
}

TEST(Blur, PaletteImageComesBackAsColourGreyStaysGrey) {
    // Palette entry 1 is pure green and marks only the centre pixel of a 1 x 9 column.
    TQmBitmap palette(1, 9, qm8p);
    palette.SetPaletteEntry(1, RGBToColor(0, 255, 0));
    palette.GetSegment(4, 0)[0] = 1;
    Blur(palette, 1);
    // The palette image is converted to qm24RGB, and its green byte then blurs exactly like the
    // grey impulse.
    ASSERT_EQ(palette.PixelFormat(), qm24RGB);
    for (std::int32_t y = 0; y < 9; ++y) {
        const std::uint8_t* pixel = palette.GetSegment(y, 0);
        EXPECT_EQ(pixel[1], BlurredImpulseOfRadiusOne[static_cast<std::size_t>(y)]) << y;
        EXPECT_EQ(pixel[0] + pixel[2], 0) << y;
    }
    TQmBitmap grey(3, 3, qm8g);
    Blur(grey, 1);
    EXPECT_EQ(grey.PixelFormat(), qm8g);
}

// Only the colour bytes are blurred. The single opaque alpha sample at (3, 3) must survive a
// radius-2 blur untouched.
TEST(Blur, KeepsTheAlphaChannel) {
    TQmBitmap image(6, 6, qm24RGB);
    PaintPattern(image);
    image.AlphaChannel().Fill(0);
    image.AlphaChannel().GetSegment(3, 3)[0] = 255;
    Blur(image, 2);
    EXPECT_EQ(RowBytes(image.AlphaChannel(), 3), (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0}));
}

// Rows, then columns, over width + height; then 100 and the finish.
TEST(Blur, ReportsRowsThenColumnsThenHundredAndFinish) {
    TQmBitmap image(3, 2, qm24RGB);
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    TProgressLog log;
    log.Attach(proc);
    proc.Blur(1);
    // The 3 x 2 image gives 2 rows + 3 columns = 5 steps of 100 / 5 = 20 each, followed by 100 and
    // the finish mark.
    EXPECT_EQ(log.Events, (std::vector<int>{0, 20, 40, 60, 80, 100, TProgressLog::FinishMark}));

    log.Events.clear();
    // Clearing the flag first lets the check below show that even a radius-0 blur, which reports
    // only 100 and the finish, marks the image modified.
    image.SetModified(false);
    proc.Blur(0);
    EXPECT_EQ(log.Events, (std::vector<int>{100, TProgressLog::FinishMark}));
    EXPECT_TRUE(image.Modified());
}

}  // namespace
}  // namespace quillmere
