/*
 * Tests for TQmBitmap apart from where its pixels are stored. Allocate must reject impossible
 * sizes and set the format tables and palette. Size changes, origin, Assign, AssignImage and
 * SwitchTo must carry pixels, palette, alpha and parameters as stated. Fill and FillRect must
 * write each pixel format and keep the Full flag. The alpha channel must be created, detached and
 * merged correctly. GetHash is checked against md5sum over rows and palette, and change
 * notification and attached parameters are also tested.
 */
#include "image/bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "image/color_models.h"
#include "io/io_params.h"
#include "platform/error.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_guard.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::PaintPattern;
using testing::RowBytes;

TEST(BitmapAllocate, RejectsSizesThatCannotBeAnImage) {
    // One case per rejected request; the image is rebuilt with an alpha channel each time, so the
    // checks show that a failed Allocate empties everything, alpha included.
    struct TCase {
        std::int32_t width, height;
        TQmPixelFormat format;
    };
    // For the last case, qm48RGB needs 6 bytes per pixel, so a row is about 2^34 bytes; times 2^31
    // rows that is about 2^65, beyond 64 bits.
    const TCase cases[] = {{0, 10, qm24RGB},
                           {10, 0, qm24RGB},
                           {-1, 5, qm8g},
                           {5, -1, qm8g},
                           {5, 5, qmnull},
                           // RowLen x Height does not fit in 64 bits.
                           {INT32_MAX, INT32_MAX, qm48RGB}};
    for (const TCase& c : cases) {
        TQmBitmap image(8, 8, qm24RGB);
        image.AlphaChannel();
        EXPECT_FALSE(image.Allocate(c.width, c.height, c.format)) << c.width << "x" << c.height;
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Height(), 0);
        EXPECT_FALSE(image.HasAlphaChannel());
    }
}

TEST(BitmapAllocate, SetsTheFormatTablesAndAPaletteFor8p) {
    TQmBitmap image;
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.PixelFormat(), qmnull);
    // Five 8-bit pixels need 5 bytes, padded here to a RowLen of 8; qm8p also gets a 256-entry
    // palette, all of it counted as used.
    ASSERT_TRUE(image.Allocate(5, 3, qm8p));
    EXPECT_EQ(image.BitCount(), 8);
    EXPECT_EQ(image.ChannelCount(), 1);
    EXPECT_EQ(image.RowLen(), 8);
    EXPECT_EQ(image.PaletteLength(), 256);
    EXPECT_EQ(image.PaletteUsed(), 256);
    // The hash test below reads rows from Height−1 down to 0, so with the default origin row 2 of
    // 3 is the first row in memory and starts the 64-byte-aligned block.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.RowPointer(2)) % 64, 0u)
        << "the bottom row starts the aligned block";
}

TEST(BitmapAllocate, SameSizeKeepsContentUnlessReallocationIsDue) {
    TQmBitmap image(4, 4, qm8g);
    PaintPattern(image);
    const auto before = RowBytes(image, 1);
    image.AlphaChannel();
    // Allocating the same size and format keeps both pixels and alpha; the 4 x 5 request changes
    // the size, so the block is remade and the alpha channel is freed.
    ASSERT_TRUE(image.Allocate(4, 4, qm8g));
    EXPECT_EQ(RowBytes(image, 1), before);
    EXPECT_TRUE(image.HasAlphaChannel());
    ASSERT_TRUE(image.Allocate(4, 5, qm8g));
    EXPECT_FALSE(image.HasAlphaChannel()) << "a reallocation frees the alpha channel";
}

TEST(BitmapAllocate, FillingFormSetsColourAndAlpha) {
    // The colour-and-alpha constructor makes a qm24RGB image. Pixel 2 of a row starts at byte 6,
    // and its bytes run blue, green, red. An alpha below 255 adds a channel filled with that
    // value, while 255 adds none.
    TQmBitmap image(3, 2, RGBToColor(10, 20, 30), 128);
    ASSERT_EQ(image.PixelFormat(), qm24RGB);
    const std::uint8_t* pixel = image.RowPointer(1) + 6;
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 10);
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannel().RowPointer(0)[2], 128);
    EXPECT_FALSE(TQmBitmap(3, 2, RGBToColor(1, 2, 3), 255).HasAlphaChannel());
}

TEST(BitmapClear, LeavesAnEmptyImageOfTheSameFormat) {
    TQmBitmap image(10, 10, qm8p);
    // Clear drops the pixels but keeps qm8p, so a later SetWidth and SetHeight rebuild the same
    // format.
    image.Clear();
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.PixelFormat(), qm8p);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
}

TEST(BitmapSize, AssigningWidthOrHeightKeepsTheTopLeftContent) {
    TQmBitmap image(6, 4, qm24RGB);
    PaintPattern(image);
    image.SetPaletteUsed(7);
    image.AlphaChannel().Fill(9);
    const auto row0 = RowBytes(image, 0);
    const auto row2 = RowBytes(image, 2);

    // Narrowing to 3 pixels keeps the first 9 bytes (3 x 3) of each row. Growing to 7 rows keeps
    // rows 0..3, clears Full and leaves PaletteUsed alone. The alpha channel is resized the same
    // way, so its old value 9 survives at row 3.
    image.SetWidth(3);
    image.SetHeight(7);
    ASSERT_EQ(image.Width(), 3);
    ASSERT_EQ(image.Height(), 7);
    EXPECT_EQ(RowBytes(image, 0), std::vector<std::uint8_t>(row0.begin(), row0.begin() + 9));
    EXPECT_EQ(RowBytes(image, 2), std::vector<std::uint8_t>(row2.begin(), row2.begin() + 9));
    EXPECT_FALSE(image.Full());
    EXPECT_EQ(image.PaletteUsed(), 7);
    const TQmBitmap& alpha = image.AlphaChannel();
    EXPECT_EQ(alpha.Width(), 3);
    EXPECT_EQ(alpha.Height(), 7);
    EXPECT_EQ(alpha.RowPointer(3)[2], 9);
}

TEST(BitmapSize, SizeBuiltUpFromEmptyAllocatesOnceBothArePositive) {
    TQmBitmap image(2, 2, qm8g);
    image.Clear();
    // With height still 0 nothing is allocated; the second positive side triggers allocation, with
    // 5 pixels padded to 8 bytes per row.
    image.SetWidth(5);
    EXPECT_TRUE(image.IsEmpty());
    image.SetHeight(4);
    EXPECT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.RowLen(), 8);
    EXPECT_EQ(image.PixelFormat(), qm8g);
}

TEST(BitmapOrigin, TopLeftMirrorsRowNumbers) {
    TQmBitmap image(2, 3, qm8g);
    PaintPattern(image);
    const auto bottom = RowBytes(image, 2);
    // After switching to top-left origin, row 0 names the row that was row 2 of 3.
    image.SetOrigin(qmboTOPLEFT);
    EXPECT_EQ(RowBytes(image, 0), bottom);
}

TEST(BitmapAssign, CopiesPixelsPaletteAndAlpha) {
    TQmBitmap source(5, 4, qm8p);
    PaintPattern(source);
    source.SetPaletteEntry(3, RGBToColor(1, 2, 3));
    source.SetPaletteUsed(16);
    source.AlphaChannel().Fill(77);
    source.SetBlackValue(4);

    TQmBitmap target(2, 2, qm24RGB);
    // Assign replaces the target's size and format, here turning a 2 x 2 qm24RGB image into the 5
    // x 4 qm8p source. It copies the used-palette count, black value and the alpha channel, which
    // keeps its IsAlpha mark.
    target.Assign(source);
    EXPECT_EQ(target.GetHash(qmhaMD5), source.GetHash(qmhaMD5));
    EXPECT_EQ(target.PaletteUsed(), 16);
    EXPECT_EQ(target.BlackValue(), 4);
    ASSERT_TRUE(target.HasAlphaChannel());
    EXPECT_TRUE(target.AlphaChannel().IsAlpha());
    EXPECT_EQ(target.AlphaChannel().GetHash(qmhaMD5), source.AlphaChannel().GetHash(qmhaMD5));
}

TEST(BitmapAssign, FromAnImageWithoutAlphaRemovesTheTargetsAlpha) {
    TQmBitmap source(3, 3, qm24RGB);
    TQmBitmap target(3, 3, qm24RGB);
    target.AlphaChannel();
    // The source has no alpha channel, so the copy must also remove the alpha channel that the
    // target had.
    target.AssignEx(source, false);
    EXPECT_FALSE(target.HasAlphaChannel());
}

TEST(BitmapAssign, ParamsAreCopiedOnlyWhenAskedAndBothHaveThem) {
    TQmBitmap source(3, 3, qm24RGB);
    source.SetParamsEnabled(true);
    source.Params()->FileType = 5;
    TQmBitmap target;
    target.SetParamsEnabled(true);
    // AssignEx with false leaves the target's params at their start value; Assign copies FileType
    // 5, since both images have params enabled.
    target.AssignEx(source, false);
    EXPECT_EQ(target.Params()->FileType, 0);
    target.Assign(source);
    EXPECT_EQ(target.Params()->FileType, 5);
}

TEST(BitmapAssignImage, LeavesTheAlphaChannelAndIgnoresEmptySources) {
    TQmBitmap source(4, 2, qm24RGB);
    PaintPattern(source);
    TQmBitmap target(4, 2, qm24RGB);
    target.AlphaChannel().Fill(5);
    // AssignImage replaces pixels only, so the target keeps its own alpha channel with value 5. An
    // empty source is ignored, and the pixels stay as they were.
    target.AssignImage(source);
    EXPECT_EQ(target.GetHash(qmhaMD5), source.GetHash(qmhaMD5));
    ASSERT_TRUE(target.HasAlphaChannel());
    EXPECT_EQ(target.AlphaChannel().RowPointer(0)[0], 5);

    TQmBitmap empty;
    target.AssignImage(empty);
    EXPECT_EQ(target.GetHash(qmhaMD5), source.GetHash(qmhaMD5));
}

TEST(BitmapSwitchTo, MovesStorageWithoutCopying) {
    TQmBitmap source(4, 4, qm8p);
    source.SetPaletteEntry(0, RGBToColor(9, 9, 9));
    source.AlphaChannel();
    source.SetFileType(3);
    const std::uint8_t* pixels = source.RowPointer(0);
    TQmBitmap target(2, 2, qm8g);
    // SwitchTo hands over the pixel block itself, so the target's row 0 has the same address as
    // before. The palette and alpha go with it, but FileType does not. The source is left empty
    // with no format, alpha or palette.
    source.SwitchTo(target);
    EXPECT_EQ(target.RowPointer(0), pixels);
    EXPECT_EQ(target.PixelFormat(), qm8p);
    EXPECT_EQ(target.PaletteBuffer()[0], (TRGB{9, 9, 9}));
    EXPECT_TRUE(target.HasAlphaChannel());
    EXPECT_EQ(target.FileType(), 0) << "FileType stays with its image";
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.PixelFormat(), qmnull);
    EXPECT_FALSE(source.HasAlphaChannel());
    EXPECT_EQ(source.PaletteLength(), 0);
}

TEST(BitmapPalette, CopyPaletteToAndOutOfRangeEntries) {
    TQmBitmap source(1, 1, qm8p);
    // Valid palette indexes are 0..255, so the writes at 256 and −1 change nothing. Reading index
    // 256 leaves the output untouched at {7, 7, 7}, and entry 255 reads back as TRGB {3, 2, 1}.
    source.SetPaletteEntry(255, RGBToColor(1, 2, 3));
    source.SetPaletteEntry(256, RGBToColor(4, 5, 6));
    source.SetPaletteEntry(-1, RGBToColor(4, 5, 6));
    TRGB entry{7, 7, 7};
    source.GetPaletteEntry(256, entry);
    EXPECT_EQ(entry, (TRGB{7, 7, 7}));
    source.GetPaletteEntry(255, entry);
    EXPECT_EQ(entry, (TRGB{3, 2, 1}));

    TQmBitmap dest(1, 1, qm8p);
    source.SetPaletteUsed(12);
    source.CopyPaletteTo(dest);
    EXPECT_EQ(dest.PaletteBuffer(), source.PaletteBuffer());
    EXPECT_EQ(dest.PaletteUsed(), 12);
    TQmBitmap noPalette;
    dest.SetPaletteUsed(3);
    // Copying from an image with no palette empties the destination's palette and resets
    // PaletteUsed from 3 to 256.
    noPalette.CopyPaletteTo(dest);
    EXPECT_EQ(dest.PaletteLength(), 0);
    EXPECT_EQ(dest.PaletteUsed(), 256);
}

// --- Fill --------------------------------------------------------------------------------------

struct TFillCase {
    TQmPixelFormat format;
    double value;
    // Bytes expected at the checked position; for qm1g they are the first byte, pixels 0..7, and
    // for the other formats the last pixel, number 8.
    std::vector<std::uint8_t> pixel;
    bool full;
};

TEST(BitmapFill, WritesTheFormatsPixelAndSetsFull) {
    const TColor red = RGBToColor(255, 0, 0);
    // The expected bytes follow from the input values. For qm8p, 300 becomes 300 − 256 = 44. For
    // qm16g, 258 = 0x0102 is stored low byte first. For qm24RGB, red is stored blue first. For
    // qm48RGB, each 8-bit component is widened by repeating its byte, so 1 becomes 0x0101. Full is
    // expected only for the fill values marked true.
    const TFillCase cases[] = {
        {qm1g, 1, {0xFF}, true},
        {qm1g, 0, {0x00}, false},
        {qm8g, 254, {254}, false},
        {qm8g, 255, {255}, true},
        {qm8p, 300, {44}, false},
        {qm16g, 65535, {0xFF, 0xFF}, true},
        {qm16g, 258, {0x02, 0x01}, false},
        {qm24RGB, red, {0, 0, 255}, false},
        {qm24RGB, 0xFFFFFF, {255, 255, 255}, true},
        {qm32RGB, 0x80FFFFFFu, {255, 255, 255, 0x80}, true},
        {qm48RGB, RGBToColor(1, 2, 3), {1, 1, 2, 2, 3, 3}, false},
        {qmCMYK, red, {255, 0, 0, 255}, false},
    };
    for (const TFillCase& c : cases) {
        TQmBitmap image(9, 2, c.format);
        image.Fill(c.value);
        const std::uint8_t* last =
            image.RowPointer(1) + (c.format == qm1g ? 0 : 8 * c.pixel.size());
        EXPECT_EQ(std::vector<std::uint8_t>(last, last + c.pixel.size()), c.pixel)
            << "format " << int(c.format) << " value " << c.value;
        EXPECT_EQ(image.Full(), c.full) << "format " << int(c.format) << " value " << c.value;
    }
}

TEST(BitmapFill, LabImagesGetTheLabConversionOfTheColour) {
    TQmBitmap image(3, 1, qmCIELab);
    image.Fill(RGBToColor(255, 255, 255));
    const TCIELab white = RGB2CIELab(TRGB{255, 255, 255});
    // The Lab a and b components are signed, and they are compared as the raw bytes stored for
    // pixel 2, which is bytes 6..8.
    const std::vector<std::uint8_t> pixel = {white.l, std::uint8_t(white.a), std::uint8_t(white.b)};
    EXPECT_EQ(std::vector<std::uint8_t>(image.RowPointer(0) + 6, image.RowPointer(0) + 9), pixel);
    EXPECT_TRUE(image.Full());
}

TEST(BitmapFill, FloatGreyKeepsTheValue) {
    TQmBitmap image(2, 2, qm32f);
    image.Fill(1.0);
    float sample = 0;
    std::memcpy(&sample, image.RowPointer(1) + 4, 4);
    EXPECT_EQ(sample, 1.0f);
    EXPECT_TRUE(image.Full());
}

TEST(BitmapFillRect, ClipsToTheImageAndSetsSingleBits) {
    TQmBitmap grey(5, 4, qm8g);
    grey.Fill(0);
    // The rectangle is inclusive and clipped. Columns 3..9 become 3..4 and rows −2..1 become 0..1,
    // so row 2 stays 0.
    grey.FillRect(3, -2, 9, 1, 200);
    EXPECT_EQ(RowBytes(grey, 0), (std::vector<std::uint8_t>{0, 0, 0, 200, 200}));
    EXPECT_EQ(RowBytes(grey, 2), (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));

    TQmBitmap bilevel(12, 2, qm1g);
    bilevel.Fill(0);
    // Pixels 1..9 of row 1 set bits 1..7 of byte 0, giving 0x7F, and the top two bits of byte 1,
    // giving 0xC0. The image is 12 wide, so the other pixels are still black and Full stays false.
    bilevel.FillRect(1, 1, 9, 1, 1);
    EXPECT_EQ(RowBytes(bilevel, 1), (std::vector<std::uint8_t>{0x7F, 0xC0}));
    EXPECT_EQ(RowBytes(bilevel, 0), (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_FALSE(bilevel.Full());
}

TEST(BitmapSyncFull, LooksAtPixelsNotPadding) {
    TQmBitmap bilevel(10, 3, qm1g);
    bilevel.Fill(0);
    for (std::int32_t y = 0; y < 3; ++y) {
        bilevel.RowPointer(y)[0] = 0xFF;
        // Ten pixels fill byte 0 and the top two bits of byte 1, and the remaining six bits are
        // padding. Full must be decided from the pixel bits alone.
        bilevel.RowPointer(y)[1] = 0xC0;  // the two pixels of the second byte
    }
    bilevel.SyncFull();
    EXPECT_TRUE(bilevel.Full());
    // The value 0x80 clears pixel 9 only, so one black pixel makes Full false again.
    bilevel.RowPointer(2)[1] = 0x80;
    bilevel.SyncFull();
    EXPECT_FALSE(bilevel.Full());
}

// --- Alpha channel -----------------------------------------------------------------------------

TEST(BitmapAlpha, CreatedOnFirstUseOpaqueAndOfTheSameSize) {
    TQmBitmap image(7, 3, qm24RGB);
    EXPECT_FALSE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannelOpt(), nullptr);
    TQmBitmap& alpha = image.AlphaChannel();
    EXPECT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(alpha.PixelFormat(), qm8g);
    EXPECT_EQ(alpha.Width(), 7);
    EXPECT_EQ(alpha.Height(), 3);
    EXPECT_TRUE(alpha.IsAlpha());
    EXPECT_TRUE(alpha.Full());
    EXPECT_EQ(RowBytes(alpha, 2), std::vector<std::uint8_t>(7, 255));
    // Asking an alpha channel for its own alpha channel throws EQmError.
    EXPECT_THROW(alpha.AlphaChannel(), EQmError);
}

TEST(BitmapAlpha, DetachAndReplaceHandOverOwnership) {
    TQmBitmap image(2, 2, qm24RGB);
    image.AlphaChannel().Fill(3);
    // With false, DetachAlphaChannel returns null when there is no channel, while with true it
    // still returns a channel. ReplaceAlphaChannel takes ownership and restores the old values.
    std::unique_ptr<TQmBitmap> alpha = image.DetachAlphaChannel(false);
    ASSERT_NE(alpha, nullptr);
    EXPECT_FALSE(image.HasAlphaChannel());
    EXPECT_EQ(image.DetachAlphaChannel(false), nullptr);
    EXPECT_NE(image.DetachAlphaChannel(true), nullptr);

    image.ReplaceAlphaChannel(std::move(alpha));
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_TRUE(image.AlphaChannel().IsAlpha());
    EXPECT_EQ(image.AlphaChannel().RowPointer(1)[1], 3);
}

TEST(BitmapAlpha, MergeDividesBy256AndRoundsDown) {
    struct TCase {
        std::uint8_t colour, background, alpha, merged;
    };
    // Each case is a colour over a background at an alpha value. The expected values fit (colour ×
    // alpha + background × (256 − alpha)) / 256, rounded down. For example, 0 over 255 at alpha
    // 128 gives 32640 / 256 = 127.5, so 127, and 255 over 0 at alpha 255 gives 65025 / 256, so
    // 254.
    const TCase cases[] = {{255, 0, 255, 254},
                           {0, 255, 128, 127},
                           {200, 100, 0, 100},
                           {100, 200, 255, 100},
                           {77, 77, 90, 77}};
    for (const TCase& c : cases) {
        TQmBitmap image(1, 1, RGBToColor(c.colour, c.colour, c.colour), c.alpha);
        // Alpha 255 makes the constructor add no channel, so this call creates the channel before
        // filling it for every case.
        image.AlphaChannel().Fill(c.alpha);
        image.RemoveAlphaChannel(true, RGBToColor(c.background, c.background, c.background));
        EXPECT_FALSE(image.HasAlphaChannel());
        EXPECT_EQ(image.RowPointer(0)[0], c.merged)
            << int(c.colour) << " over " << int(c.background) << " at " << int(c.alpha);
    }
}

TEST(BitmapAlpha, MergeOnGreyOnlyDropsTheChannel) {
    TQmBitmap image(2, 1, qm8g);
    image.Fill(40);
    image.AlphaChannel().Fill(0);
    // Even with alpha 0 over white, a grey image keeps its value 40; the channel is only removed.
    image.RemoveAlphaChannel(true, 0xFFFFFF);
    EXPECT_FALSE(image.HasAlphaChannel());
    EXPECT_EQ(RowBytes(image, 0), (std::vector<std::uint8_t>{40, 40}));
}

// --- Hash --------------------------------------------------------------------------------------

std::string Md5sumOf(const std::vector<std::uint8_t>& bytes) {
    // Writes the bytes to a file in a temporary folder and reads the 32 hex characters that md5sum
    // prints. If the command fails or answers short, it returns an empty string, which the
    // caller's size check catches.
    testing::TTempFolder folder;
    const std::filesystem::path file = folder.Path() / "bytes";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string command = "md5sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char digest[33] = {};
    const bool read = pipe != nullptr && std::fread(digest, 1, 32, pipe) == 32;
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return read ? std::string(digest) : std::string();
}

TEST(BitmapHash, IsTheMd5OfRowsBottomUpWithPaddingThenThePalette) {
    TQmBitmap image(3, 2, qm8p);  // rows of 3 pixels and 1 byte of padding
    PaintPattern(image);
    image.SetPaletteEntry(1, RGBToColor(10, 20, 30));
    std::vector<std::uint8_t> expected;
    // Builds the expected input from rows Height−1 down to 0, with padding: 3 pixels plus 1
    // padding byte, 4 bytes per row. Then comes the full 256 × 3 byte palette.
    for (std::int32_t y = 1; y >= 0; --y) {
        const std::uint8_t* row = image.RowPointer(y);
        expected.insert(expected.end(), row, row + image.RowLen());
    }
    const auto* palette = reinterpret_cast<const std::uint8_t*>(image.PaletteBuffer().data());
    expected.insert(expected.end(), palette, palette + 256 * 3);

    const std::string reference = Md5sumOf(expected);
    ASSERT_EQ(reference.size(), 32u) << "md5sum did not answer";
    EXPECT_EQ(image.GetHash(qmhaMD5), reference);
}

TEST(BitmapHash, EqualImagesHashEqualAndPalettesCount) {
    EXPECT_EQ(TQmBitmap().GetHash(qmhaMD5), "d41d8cd98f00b204e9800998ecf8427e");

    TQmBitmap first(5, 5, qm8p);
    TQmBitmap second(5, 5, qm8p);
    PaintPattern(first);
    PaintPattern(second);
    EXPECT_EQ(first.GetHash(qmhaMD5), second.GetHash(qmhaMD5));
    // Changing one palette entry, even one no pixel uses, must change the hash.
    second.SetPaletteEntry(200, RGBToColor(1, 0, 0));
    EXPECT_NE(first.GetHash(qmhaMD5), second.GetHash(qmhaMD5));
}

// --- Notification and parameters ---------------------------------------------------------------

TEST(BitmapChanged, NotifiesAndSetsModified) {
    TQmBitmap image;
    int calls = 0;
    image.SetOnChanged([&calls] { ++calls; });
    EXPECT_FALSE(image.Modified());
    // A failed Allocate counts as a change: the callback runs once and Modified becomes true.
    EXPECT_FALSE(image.Allocate(0, 1, qm8g));
    EXPECT_EQ(calls, 1) << "Allocate notifies even when it fails";
    EXPECT_TRUE(image.Modified());
    image.SetModified(false);
    EXPECT_FALSE(image.Modified());
    // Only one of the two SetModified calls notifies, which brings the count to 2.
    image.SetModified(true);
    EXPECT_EQ(calls, 2);
}

TEST(BitmapParams, AttachedParametersStartFromTheImage) {
    TQmBitmap image(12, 7, qm24RGB);
    EXPECT_EQ(image.Params(), nullptr);
    // Enabling params creates them from the image's 12 x 7 size with no resolution. Disabling them
    // removes them again.
    image.SetParamsEnabled(true);
    ASSERT_NE(image.Params(), nullptr);
    EXPECT_EQ(image.Params()->Width, 12);
    EXPECT_EQ(image.Params()->Height, 7);
    EXPECT_EQ(image.Params()->DpiX(), 0) << "an image's own parameters carry no resolution";
    image.SetParamsEnabled(false);
    EXPECT_EQ(image.Params(), nullptr);
}

}  // namespace
}  // namespace quillmere
