#include "io/codecs/predictor.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/io/codecs/coder_samples.h"

namespace quillmere {
namespace {

using TBytes = std::vector<std::uint8_t>;
using testing::RandomBytes;

TEST(HorizontalPredictor, DifferencesSamplesOfTheSameChannel) {
    TBytes rgb = {10, 20, 30, 15, 20, 25, 0, 255, 1};
    ASSERT_TRUE(ApplyHorizontalPredictor(rgb, 3, 8, false));
    EXPECT_EQ(rgb, (TBytes{10, 20, 30, 5, 0, 251, 241, 235, 232}));
    TBytes grey16 = {0x00, 0x01, 0xFF, 0x00};
    ASSERT_TRUE(ApplyHorizontalPredictor(grey16, 1, 16, false));
    EXPECT_EQ(grey16, (TBytes{0x00, 0x01, 0xFF, 0xFF}));
    ASSERT_TRUE(UndoHorizontalPredictor(grey16, 1, 16, false));
    EXPECT_EQ(grey16, (TBytes{0x00, 0x01, 0xFF, 0x00}));
    // 1 then 0: the difference wraps to all ones in either byte order.
    TBytes grey32 = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ApplyHorizontalPredictor(grey32, 1, 32, false));
    EXPECT_EQ(grey32, (TBytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // 2 then 3, big-endian: the difference 1 sits in the last byte.
    TBytes grey64(16, 0);
    grey64[7] = 2;
    grey64[15] = 3;
    ASSERT_TRUE(ApplyHorizontalPredictor(grey64, 1, 64, true));
    EXPECT_EQ(grey64, (TBytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(ApplyHorizontalPredictor(rgb, 3, 4, false));
    EXPECT_FALSE(ApplyHorizontalPredictor(rgb, 0, 8, false));
    EXPECT_FALSE(UndoHorizontalPredictor(rgb, 1, 24, false));
}

TEST(HorizontalPredictor, UndoRestoresEveryLayout) {
    for (std::int32_t bits : {8, 16, 32, 64}) {
        for (std::int32_t samples : {1, 2, 3, 4}) {
            for (bool bigEndian : {false, true}) {
                const TBytes row = RandomBytes(601, 6);
                TBytes coded = row;
                ApplyHorizontalPredictor(coded, samples, bits, bigEndian);
                EXPECT_NE(coded, row);
                UndoHorizontalPredictor(coded, samples, bits, bigEndian);
                EXPECT_EQ(coded, row) << bits << " bits, " << samples << " samples";
            }
        }
    }
}

// Coded rows worked out by hand: the sample bytes split into planes, most significant plane
// first, then each byte minus the byte `samples` places before it.
TEST(FloatingPointPredictor, UndoesHandCodedRows) {
    struct TCase {
        const char* Name;
        std::int32_t Samples;
        std::int32_t Bits;
        TBytes Coded;
        TBytes LittleEndian;
        TBytes BigEndian;
    };
    const TCase cases[] = {
        // 1.0f and 2.0f: planes 3F 40 | 80 00 | 00 00 | 00 00.
        {"two 32-bit floats",
         1,
         32,
         {0x3F, 0x01, 0x40, 0x80, 0, 0, 0, 0},
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40},
         {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}},
        // Halves 3C00 4000 | 3C01 C000 as two pixels of two samples: planes 3C 40 3C C0 |
        // 00 00 01 00, differenced two bytes apart.
        {"two pixels of two halves",
         2,
         16,
         {0x3C, 0x40, 0x00, 0x80, 0xC4, 0x40, 0x01, 0x00},
         {0x00, 0x3C, 0x00, 0x40, 0x01, 0x3C, 0x00, 0xC0},
         {0x3C, 0x00, 0x40, 0x00, 0x3C, 0x01, 0xC0, 0x00}},
        // One 1.0 double: the differencing runs on from one plane into the next.
        {"one 64-bit float",
         1,
         64,
         {0x3F, 0xB1, 0x10, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"two 24-bit floats",
         1,
         24,
         {0x12, 0x00, 0x22, 0x00, 0x22, 0x04},
         {0x56, 0x34, 0x12, 0x5A, 0x34, 0x12},
         {0x12, 0x34, 0x56, 0x12, 0x34, 0x5A}},
    };
    for (const TCase& c : cases) {
        TBytes little = c.Coded;
        ASSERT_TRUE(UndoFloatingPointPredictor(little, c.Samples, c.Bits, false)) << c.Name;
        EXPECT_EQ(little, c.LittleEndian) << c.Name;
        TBytes big = c.Coded;
        ASSERT_TRUE(UndoFloatingPointPredictor(big, c.Samples, c.Bits, true)) << c.Name;
        EXPECT_EQ(big, c.BigEndian) << c.Name;
    }
}

TEST(FloatingPointPredictor, RefusesRowsItCannotSplit) {
    TBytes row = {1, 2, 3, 4, 5};
    const TBytes unchanged = row;
    EXPECT_FALSE(UndoFloatingPointPredictor(row, 1, 8, false));
    EXPECT_FALSE(UndoFloatingPointPredictor(row, 0, 32, false));
    EXPECT_FALSE(UndoFloatingPointPredictor(row, 1, 32, false));  // not whole samples
    EXPECT_EQ(row, unchanged);
}

}  // namespace
}  // namespace quillmere
