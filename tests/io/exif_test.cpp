/*
 * Tests the EXIF block code: how ChooseRational picks a numerator and denominator, and that a full
 * set of fields survives WriteExifBlock and ReadExifBlock. It also checks that a hand-built
 * big-endian block reads correctly, and that loops, oversized counts and non-TIFF bytes end a read
 * without harm. BigEndianBlock lays out those hand-built blocks.
 */
#include "io/exif.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "io/tiff/tiff_ifd.h"

namespace quillmere {
namespace {

TEST(ChooseRational, ExactForIntegersAndSmallFractions) {
    struct TCase {
        double Value;
        bool Signed;
        std::int64_t Numerator, Denominator;
    };
    // Integers get denominator 1 and small fractions come out exact, e.g. 2.8 as 14/5. A signed
    // value out of range is held at -2147483647/1, and 1e-7 keeps full precision as 1/10000000.
    for (const TCase& c :
         {TCase{72, false, 72, 1}, TCase{1.0 / 250, false, 1, 250}, TCase{2.8, false, 14, 5},
          TCase{-1.0 / 3, true, -1, 3}, TCase{-5e10, true, -2147483647, 1},
          TCase{0.0000001, false, 1, 10000000}}) {
        std::int64_t n = 0;
        std::int64_t d = 0;
        ChooseRational(c.Value, c.Signed, n, d);
        EXPECT_EQ(n, c.Numerator) << c.Value;
        EXPECT_EQ(d, c.Denominator) << c.Value;
    }
}

TEST(ExifBlock, FieldsSurviveAWriteAndARead) {
    TQmExifFields fields;
    fields.EXIF_HasEXIFData = true;
    fields.EXIF_Make = "Camera Maker";
    fields.EXIF_Orientation = 6;
    fields.EXIF_XResolution = 72;
    fields.EXIF_YResolution = 72;
    fields.EXIF_ResolutionUnit = 2;
    // Non-ASCII UTF-8 bytes that must come back unchanged, whatever form the block stores them in.
    fields.EXIF_XPTitle =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x93\xB7";
    fields.EXIF_ExposureTime = 1.0 / 250;
    fields.EXIF_ExposureBiasValue = -2.0 / 3;
    fields.EXIF_ISOSpeedRatings = {200, 400};
    fields.EXIF_ExifVersion = {'0', '2', '3', '0'};
    // At 300 bytes the maker note is far too large for an entry's four value bytes, so it must go
    // to an offset.
    fields.EXIF_MakerNote = std::vector<std::uint8_t>(300, 7);
    fields.EXIF_InteropIndex = "R03";
    fields.EXIF_GPSLatitudeRef = "N";
    fields.EXIF_GPSLatitude = {52, 31, 12.5};
    fields.EXIF_GPSVersionID = {2, 2, 0, 0};
    fields.EXIF_Thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};

    TQmExifFields read;
    ASSERT_TRUE(ReadExifBlock(WriteExifBlock(fields, true), read));
    EXPECT_EQ(read.EXIF_Make, fields.EXIF_Make);
    EXPECT_EQ(read.EXIF_Orientation, 6);
    EXPECT_EQ(read.EXIF_XResolution, 72);
    EXPECT_EQ(read.EXIF_XPTitle, fields.EXIF_XPTitle);
    EXPECT_DOUBLE_EQ(*read.EXIF_ExposureTime, 1.0 / 250);
    EXPECT_DOUBLE_EQ(*read.EXIF_ExposureBiasValue, -2.0 / 3);
    EXPECT_EQ(read.EXIF_ISOSpeedRatings, fields.EXIF_ISOSpeedRatings);
    EXPECT_EQ(read.EXIF_ExifVersion, fields.EXIF_ExifVersion);
    EXPECT_EQ(read.EXIF_MakerNote, fields.EXIF_MakerNote);
    EXPECT_EQ(read.EXIF_InteropIndex, "R03");
    EXPECT_EQ(read.EXIF_GPSLatitude, fields.EXIF_GPSLatitude);
    EXPECT_EQ(read.EXIF_GPSVersionID, fields.EXIF_GPSVersionID);
    EXPECT_EQ(read.EXIF_Thumbnail, fields.EXIF_Thumbnail);
    // Fields never set stay empty optionals after the read rather than becoming zero.
    EXPECT_FALSE(read.EXIF_FNumber.has_value()) << "fields without a value stay absent";
}

/// A big-endian block: header, then a main directory at offset 8 with `entries`.
std::vector<std::uint8_t> BigEndianBlock(const std::vector<std::vector<std::uint8_t>>& entries,
                                         std::uint32_t next,
                                         const std::vector<std::uint8_t>& tail = {}) {
    // 'MM' marks big-endian order and 42 is the TIFF magic. Offset 8 points right after the
    // header, where the two-byte entry count follows; its high byte is always 0, so at most 255
    // entries fit.
    std::vector<std::uint8_t> bytes = {'M', 'M', 0, 42, 0,
                                       0,   0,   8, 0,  static_cast<std::uint8_t>(entries.size())};
    for (const auto& entry : entries) {
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    // The next-directory link follows the 12-byte entries, high byte first.
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(next >> 24), static_cast<std::uint8_t>(next >> 16),
                  static_cast<std::uint8_t>(next >> 8), static_cast<std::uint8_t>(next)});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

TEST(ExifBlock, ReadsBigEndianDirectories) {
    // Orientation 8 (SHORT), Make "Cam" (ASCII, inline), XResolution 300/1 at offset 50.
    const std::vector<std::uint8_t> block =
        BigEndianBlock({{0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0},
                        {0x01, 0x0F, 0, 2, 0, 0, 0, 4, 'C', 'a', 'm', 0},
                        {0x01, 0x1A, 0, 5, 0, 0, 0, 1, 0, 0, 0, 50}},
                       0, {0, 0, 1, 44, 0, 0, 0, 1});
    TQmExifFields read;
    // Offset 50 is 10 header and count bytes, three 12-byte entries and the 4-byte link. There the
    // tail holds 0 0 1 44, that is 1 × 256 + 44 = 300, over 1.
    ASSERT_TRUE(ReadExifBlock(block, read));
    EXPECT_EQ(read.EXIF_Orientation, 8);
    EXPECT_EQ(read.EXIF_Make, "Cam");
    EXPECT_EQ(read.EXIF_XResolution, 300);
}

TEST(ExifBlock, DamagedDirectoriesEndTheReadQuietly) {
    // The EXIF pointer and the next-directory link point back at the main directory; the maker
    // note claims far more bytes than the block has.
    const std::vector<std::uint8_t> loops =
        BigEndianBlock({{0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 3, 0, 0},
                        {0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 8},
                        {0x92, 0x7C, 0, 7, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 8}},
                       8);
    TQmExifFields read;
    // The read returns despite both links leading back to offset 8, and it keeps the orientation.
    // The maker note, whose count of 0x7FFFFFFF the block cannot hold, is left empty.
    ASSERT_TRUE(ReadExifBlock(loops, read));
    EXPECT_EQ(read.EXIF_Orientation, 3);
    EXPECT_TRUE(read.EXIF_MakerNote.empty());
    EXPECT_TRUE(read.EXIF_Thumbnail.empty());

    // A directory whose entry count runs past the end, and data that is no TIFF at all.
    std::vector<std::uint8_t> truncated =
        BigEndianBlock({{0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 3, 0, 0}}, 0);
    // Byte 9 is the low byte of the entry count. 200 entries would need 2400 bytes where the block
    // has 26, so the read fails.
    truncated[9] = 200;
    EXPECT_FALSE(ReadExifBlock(truncated, read));
    // Four bytes without a TIFF header fail too.
    EXPECT_FALSE(ReadExifBlock({'E', 'x', 'i', 'f'}, read));
}

}  // namespace
}  // namespace quillmere
