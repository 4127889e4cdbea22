#include "io/orientation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/support/pixels.h"

namespace quillmere {
namespace {

using testing::PaintPattern;

using TPoint = std::pair<std::int32_t, std::int32_t>;

/// The upright picture: 3 x 2 grey, every pixel different.
constexpr std::int32_t UprightWidth = 3;
constexpr std::int32_t UprightHeight = 2;

std::uint8_t UprightValue(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint8_t>(10 * y + x + 1);
}

/// The image a camera stores for the upright picture under each orientation, by the EXIF
/// definition of where the stored row 0 and column 0 lie in the picture: stored (x, y) shows
/// upright pixel upright(x, y).
std::unique_ptr<TQmBitmap> Stored(std::int32_t orientation) {
    const bool swaps = orientation >= 5 && orientation <= 8;
    const std::int32_t width = swaps ? UprightHeight : UprightWidth;
    const std::int32_t height = swaps ? UprightWidth : UprightHeight;
    const std::int32_t w = UprightWidth - 1;
    const std::int32_t h = UprightHeight - 1;
    const std::function<TPoint(std::int32_t, std::int32_t)> upright[9] = {
        nullptr,
        [](std::int32_t x, std::int32_t y) {
            return TPoint{x, y};
        },
        [w](std::int32_t x, std::int32_t y) {
            return TPoint{w - x, y};
        },
        [w, h](std::int32_t x, std::int32_t y) {
            return TPoint{w - x, h - y};
        },
        [h](std::int32_t x, std::int32_t y) {
            return TPoint{x, h - y};
        },
        // 5: row 0 is the left side, column 0 the top.
        [](std::int32_t x, std::int32_t y) {
            return TPoint{y, x};
        },
        // 6: row 0 is the right side, column 0 the top.
        [w](std::int32_t x, std::int32_t y) {
            return TPoint{w - y, x};
        },
        // 7: row 0 is the right side, column 0 the bottom.
        [w, h](std::int32_t x, std::int32_t y) {
            return TPoint{w - y, h - x};
        },
        // 8: row 0 is the left side, column 0 the bottom.
        [h](std::int32_t x, std::int32_t y) {
            return TPoint{y, h - x};
        },
    };
    auto image = std::make_unique<TQmBitmap>(width, height, qm8g);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const auto [ux, uy] = upright[orientation](x, y);
            image->RowPointer(y)[x] = UprightValue(ux, uy);
        }
    }
    return image;
}

TEST(ApplyExifOrientation, TurnsEveryOrientationUpright) {
    for (std::int32_t orientation = 1; orientation <= 8; ++orientation) {
        const auto image = Stored(orientation);
        ApplyExifOrientation(*image, orientation);
        ASSERT_EQ(image->Width(), UprightWidth) << orientation;
        ASSERT_EQ(image->Height(), UprightHeight) << orientation;
        for (std::int32_t y = 0; y < UprightHeight; ++y) {
            for (std::int32_t x = 0; x < UprightWidth; ++x) {
                EXPECT_EQ(image->RowPointer(y)[x], UprightValue(x, y))
                    << "orientation " << orientation << " at " << x << "," << y;
            }
        }
    }
}

TEST(ApplyExifOrientation, SixMakesTheLeftColumnTheTopRow) {
    TQmBitmap image(40, 20, qm24RGB);
    PaintPattern(image, 4);
    TQmBitmap source;
    source.Assign(image);
    ApplyExifOrientation(image, 6);
    ASSERT_EQ(image.Width(), 20);
    ASSERT_EQ(image.Height(), 40);
    for (std::int32_t x = 0; x < 20; ++x) {
        const std::uint8_t* top = image.RowPointer(0) + 3 * x;
        const std::uint8_t* left = source.RowPointer(19 - x);
        EXPECT_EQ(std::vector<std::uint8_t>(top, top + 3),
                  std::vector<std::uint8_t>(left, left + 3));
    }
}

TEST(ApplyExifOrientation, ThreeIsAHalfTurnAndOtherValuesDoNothing) {
    TQmBitmap image(7, 5, qm24RGB);
    PaintPattern(image, 9);
    TQmBitmap turned;
    turned.Assign(image);
    turned.RotateEx(180, qmrNone, 0, {});
    const std::string original = image.GetHash(qmhaMD5);
    for (std::int32_t orientation : {0, 1, 9, -3}) {
        ApplyExifOrientation(image, orientation);
        EXPECT_EQ(image.GetHash(qmhaMD5), original) << orientation;
    }
    ApplyExifOrientation(image, 3);
    EXPECT_EQ(image.GetHash(qmhaMD5), turned.GetHash(qmhaMD5));
}

}  // namespace
}  // namespace quillmere
