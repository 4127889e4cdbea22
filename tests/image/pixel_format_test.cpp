/*
 * Tests QmRowLen, the bits and channels tables by format ordinal, and the TQmPixelFormatSet bit
 * set. Row length is the row's bits rounded up to the alignment in bits, then given in bytes. For
 * example, 5 pixels of qm24RGB at 32 are 120 bits, padded to 128, which is 16 bytes. Widths of
 * zero or below, and qmnull, give 0.
 */
#include "image/pixel_format.h"

#include <gtest/gtest.h>

#include <climits>

namespace quillmere {
namespace {

struct TRowLenCase {
    std::int32_t width;
    TQmPixelFormat format;
    std::int32_t alignment;
    std::int64_t rowLen;
};

TEST(RowLen, PadsToTheAlignment) {
    const TRowLenCase cases[] = {
        {1, qm24RGB, 32, 4}, {3, qm24RGB, 32, 12}, {5, qm24RGB, 32, 16}, {33, qm1g, 32, 8},
        {1, qm48RGB, 32, 8}, {8, qm1g, 32, 4},     {3, qm8g, 8, 3},      {5, qm24RGB, 8, 15},
        {9, qm1g, 8, 2},     {3, qm8g, 16, 4},     {1, qm32f, 64, 8},    {7, qm16g, 32, 16},
        {0, qm24RGB, 32, 0}, {-4, qm24RGB, 32, 0}, {4, qmnull, 32, 0},
    };
    for (const TRowLenCase& c : cases) {
        EXPECT_EQ(QmRowLen(c.width, BitsPerPixelOf(c.format), c.alignment), c.rowLen)
            << "width " << c.width << " format " << int(c.format) << " alignment " << c.alignment;
    }
}

TEST(RowLen, IsComputedIn64Bits) {
    // INT32_MAX * 48 does not fit in 32 bits, so the expected value is worked in int64, showing no
    // intermediate truncation.
    EXPECT_EQ(QmRowLen(INT32_MAX, 48, 32), (std::int64_t{INT32_MAX} * 48 + 31) / 32 * 4);
}

TEST(PixelFormatTables, BitsAndChannelsByOrdinal) {
    // Both arrays are indexed by ordinal, from qmnull at 0 to qm32RGB at 10, which the last check
    // pins.
    const std::int32_t bits[] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
    const std::int32_t channels[] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};
    for (int f = 0; f < QmPixelFormatCount; ++f) {
        EXPECT_EQ(BitsPerPixelOf(static_cast<TQmPixelFormat>(f)), bits[f]) << f;
        EXPECT_EQ(ChannelsPerPixelOf(static_cast<TQmPixelFormat>(f)), channels[f]) << f;
    }
    EXPECT_EQ(qm32RGB, 10);
}

TEST(PixelFormatSet, BitNStandsForOrdinalN) {
    constexpr TQmPixelFormatSet set{qm8g, qm24RGB, qm32RGB};
    // Bit n stands for ordinal n: qm8g is 3, qm24RGB is 5 and qm32RGB is 10.
    EXPECT_EQ(set.Bits(), (1u << 3) | (1u << 5) | (1u << 10));
    EXPECT_TRUE(set.Contains(qm24RGB));
    EXPECT_FALSE(set.Contains(qm8p));
    EXPECT_TRUE(TQmPixelFormatSet{}.IsEmpty());
}

}  // namespace
}  // namespace quillmere
