/*
 * Tests three ways a picture reaches an image through the clipboard code: DibToBitmap turning a
 * device-independent bitmap into a TQmBitmap, the raw block that SaveRAWToBufferOrStream writes
 * and LoadRAWFromBufferOrStream reads, and TImageProc pasting from a TFakeClipboard. Dib builds
 * each DIB byte by byte, so every test controls the header, the palette and the padded pixel rows
 * exactly. Pixel converts the whole image with BitmapRGBA and reads one pixel's red, green and
 * blue. The paste tests offer several formats at once and check which one wins, that an empty
 * preferred handle stops the paste, and how often a busy clipboard is retried.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/bitmap.h"
#include "io/clipboard/dib_import.h"
#include "io/file_types.h"
#include "ops/image_proc.h"
#include "tests/support/bytes.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::BitmapRGBA;
using testing::Put16;
using testing::Put32;
using testing::TBytes;
using testing::TFakeClipboard;

/// A DIB: 40-byte information header, then `palette` (0x00RRGGBB values), then `rows`.
TBytes Dib(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
           const std::vector<std::uint32_t>& palette, const TBytes& rows,
           std::int32_t pelsPerMeter = 0) {
    TBytes out;
    // The header fields follow BITMAPINFOHEADER order: header size 40, width, then height, whose
    // sign picks bottom-up (positive) or top-down (negative) row order.
    Put32(out, 40), Put32(out, static_cast<std::uint32_t>(width)),
        Put32(out, static_cast<std::uint32_t>(height));
    // One plane, the bit depth, the compression code, and an image size of 0, so the reader has to
    // work out the row data length itself.
    Put16(out, 1), Put16(out, bits), Put32(out, compression), Put32(out, 0);
    // The same pixels-per-metre value goes into both the horizontal and the vertical field.
    Put32(out, static_cast<std::uint32_t>(pelsPerMeter)),
        Put32(out, static_cast<std::uint32_t>(pelsPerMeter));
    // The colour count is the palette length. The 16-bit test passes its three bitfield masks
    // through `palette`, so they land right after the header and this count reads 3.
    Put32(out, static_cast<std::uint32_t>(palette.size())), Put32(out, 0);
    for (std::uint32_t colour : palette) {
        Put32(out, colour);
    }
    // Rows follow the palette directly, so pixel data starts at byte 40 + 4 × palette size.
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// Returns red, green and blue at (x, y) and drops alpha. BitmapRGBA is rebuilt on every call and
// indexed as packed 4-byte pixels; for example, (2, 0) in a 3-wide image is at (0 × 3 + 2) × 4 =
// 8.
std::vector<std::uint8_t> Pixel(const TQmBitmap& image, std::int32_t x, std::int32_t y) {
    const std::vector<std::uint8_t> rgba = BitmapRGBA(image);
    const std::size_t at = (static_cast<std::size_t>(y) * image.Width() + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

// Each 24-bit pixel is stored blue, green, red, so 0, 0, 255 is red. A row of 3 pixels takes 9
// bytes and is padded to the 4-byte multiple 12.
TEST(DibConversion, TwentyFourBitRowsAreBottomUp) {
    // Block row 0 (the image's bottom row) is red, block row 1 blue; rows padded to 12 bytes.
    TBytes rows = {0,   0, 255, 0,   0, 255, 0,   0, 255, 0, 0, 0,
                   255, 0, 0,   255, 0, 0,   255, 0, 0,   0, 0, 0};
    TQmBitmap image;
    TQmIOParams params;
    // No palette is written, so the length is just the 40-byte header plus 24 bytes of rows.
    ASSERT_TRUE(
        DibToBitmap(Dib(3, 2, 24, 0, {}, rows, 3780).data(), 40 + rows.size(), image, &params));
    EXPECT_EQ(image.PixelFormat(), qm24RGB);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    // The image's top row comes from the last stored row, which is blue.
    EXPECT_EQ(Pixel(image, 2, 0), (std::vector<std::uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(image, 0, 1), (std::vector<std::uint8_t>{255, 0, 0}));
    // 3780 pixels per metre × 0.0254 metres per inch gives 96.01, which rounds to 96 DPI.
    EXPECT_EQ(params.DpiX(), 96);

    // The same picture stored top-down reads top-down.
    TBytes swapped(rows.begin() + 12, rows.end());
    swapped.insert(swapped.end(), rows.begin(), rows.begin() + 12);
    const TBytes topDown = Dib(3, -2, 24, 0, {}, swapped);
    TQmBitmap second;
    // Passing null for the parameters is allowed; there is then nowhere to report the resolution.
    ASSERT_TRUE(DibToBitmap(topDown.data(), topDown.size(), second, nullptr));
    EXPECT_EQ(BitmapRGBA(second), BitmapRGBA(image));
}

TEST(DibConversion, FourBitRowsFillEveryPixelOfAnOddWidth) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // Five 4-bit pixels take 3 bytes, padded to 4 per row. The high nibble comes first, so 0x12,
    // 0x30, 0x20 reads as 1 2 3 0 2, and the last byte's low nibble is padding.
    const TBytes rows = {0x12, 0x30, 0x20, 0, 0x33, 0x33, 0x10, 0};
    const TBytes dib = Dib(5, 2, 4, 0, palette, rows);
    TQmBitmap image;
    ASSERT_TRUE(DibToBitmap(dib.data(), dib.size(), image, nullptr));
    // Bottom row (block row 0): indices 1 2 3 0 2.
    EXPECT_EQ(Pixel(image, 0, 1), (std::vector<std::uint8_t>{255, 0, 0}));
    EXPECT_EQ(Pixel(image, 2, 1), (std::vector<std::uint8_t>{0, 0, 255}));
    EXPECT_EQ(Pixel(image, 4, 1), (std::vector<std::uint8_t>{0, 255, 0}));
    // The top row is block row 1, 0x33 0x33 0x10, which reads as indices 3 3 3 3 1. The fifth
    // pixel therefore takes index 1, red, from the high nibble of the third byte.
    EXPECT_EQ(Pixel(image, 4, 0), (std::vector<std::uint8_t>{255, 0, 0}));
}

TEST(DibConversion, SixteenBitPixelsScaleByTheirMasks) {
    // With compression 0, a 16-bit pixel is read as 5-5-5. 0x7FFF has 31 in each field, and 31
    // shifted up 3 bits is 248, not 255. Compression 3 uses the given masks: 5-6-5 turns 0xFFFF
    // into 248, 252 (63 << 2) and 248.
    struct TCase {
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::uint16_t pixel;
        std::vector<std::uint8_t> rgb;
    } cases[] = {
        {0, {}, 0x7FFF, {248, 248, 248}},
        {0, {}, 0x7C00, {248, 0, 0}},
        {3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, {248, 252, 248}},
        {3, {0xF800, 0x07E0, 0x001F}, 0x07E0, {0, 252, 0}},
    };
    for (const TCase& c : cases) {
        TBytes rows;
        // The 2-byte pixel is followed by 2 zero bytes, padding the row to 4 bytes.
        Put16(rows, c.pixel), Put16(rows, 0);
        const TBytes dib = Dib(1, 1, 16, c.compression, c.masks, rows);
        TQmBitmap image;
        ASSERT_TRUE(DibToBitmap(dib.data(), dib.size(), image, nullptr));
        // The pixel value is printed in hex, so a failure names its case.
        EXPECT_EQ(Pixel(image, 0, 0), c.rgb) << std::hex << c.pixel;
    }
}

TEST(DibConversion, WhiteFirstMonochromePaletteShowsTheSamePicture) {
    // Eight 1-bit pixels fit in one byte, and the other three bytes pad the row. Both buffers read
    // white, black, white, then five black: the second does it with inverted bits against an
    // inverted palette.
    const TBytes blackFirst = Dib(8, 1, 1, 0, {0x000000, 0xFFFFFF}, {0b1010'0000, 0, 0, 0});
    const TBytes whiteFirst = Dib(8, 1, 1, 0, {0xFFFFFF, 0x000000}, {0b0101'1111, 0, 0, 0});
    TQmBitmap a, b;
    ASSERT_TRUE(DibToBitmap(blackFirst.data(), blackFirst.size(), a, nullptr));
    ASSERT_TRUE(DibToBitmap(whiteFirst.data(), whiteFirst.size(), b, nullptr));
    // Two-entry black-and-white palettes load as the 1-bit grey format.
    EXPECT_EQ(a.PixelFormat(), qm1g);
    EXPECT_EQ(BitmapRGBA(a), BitmapRGBA(b));
    EXPECT_EQ(Pixel(a, 0, 0), (std::vector<std::uint8_t>{255, 255, 255}));
}

TEST(DibConversion, RunLengthDataIsDecodedAndBrokenDataRefused) {
    // 8-bit RLE: two pixels of index 1, end of line; two of index 0, end of bitmap.
    const TBytes rle = Dib(2, 2, 8, 1, {0x000000, 0x00FF00}, {2, 1, 0, 0, 2, 0, 0, 1});
    TQmBitmap image;
    ASSERT_TRUE(DibToBitmap(rle.data(), rle.size(), image, nullptr));
    // RLE rows are also bottom-up, so the first decoded line, index 1 green, becomes image row 1.
    EXPECT_EQ(Pixel(image, 1, 1), (std::vector<std::uint8_t>{0, 255, 0}));
    EXPECT_EQ(Pixel(image, 1, 0), (std::vector<std::uint8_t>{0, 0, 0}));

    // This 4×4 image checks that refused input leaves the target as it was.
    TQmBitmap untouched(4, 4, qm24RGB);
    // 100 rows of 300 bytes would need 30000 bytes, but only 50 are given.
    const TBytes shortRows = Dib(100, 100, 24, 0, {}, TBytes(50, 0));
    EXPECT_FALSE(DibToBitmap(shortRows.data(), shortRows.size(), untouched, nullptr));
    // Compression code 4 is the DIB code for embedded JPEG data, which the converter refuses.
    const TBytes jpegCompressed = Dib(1, 1, 24, 4, {}, TBytes(4, 0));
    EXPECT_FALSE(DibToBitmap(jpegCompressed.data(), jpegCompressed.size(), untouched, nullptr));
    EXPECT_EQ(untouched.Width(), 4);
}

// --- Raw image block ----------------------------------------------------------------------------

TEST(RawBlock, RoundTripKeepsSizeFormatPixelsPaletteAndAlpha) {
    TQmBitmap source(7, 3, qm8p);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 7; ++x) {
            // Each pixel gets its own index, x × 3 + y, so a round trip that moved pixels would
            // change the RGBA comparison.
            source.RowPointer(y)[x] = static_cast<std::uint8_t>(x * 3 + y);
        }
    }
    // All 256 entries are filled, although only 21 are marked used, so the check on entry 200
    // shows that the whole palette is stored.
    for (std::int32_t i = 0; i < 256; ++i) {
        source.PaletteBuffer()[i] =
            TRGB{static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(255 - i)};
    }
    source.SetPaletteUsed(21);
    // A single alpha value of 9 at (4, 1) gives the comparison one translucent pixel to keep.
    source.AlphaChannel().RowPointer(1)[4] = 9;
    source.AlphaChannel().SetFull(false);

    const std::vector<std::uint8_t> block = source.SaveRAWToBufferOrStream();
    // The expected size is three pixel rows, 256 three-byte palette entries, a 76-byte fixed part,
    // three alpha rows and one more byte.
    EXPECT_EQ(block.size(), static_cast<std::size_t>(source.RowLen() * 3 + 3 * 256 + 76 +
                                                     source.AlphaChannel().RowLen() * 3 + 1));
    // The block begins with a 12-byte signature.
    EXPECT_EQ(std::string(block.begin(), block.begin() + 12), "QMBITMAP_RAW");

    TQmBitmap copy;
    ASSERT_TRUE(copy.LoadRAWFromBufferOrStream(block.data(), block.size()));
    EXPECT_EQ(copy.Width(), 7);
    EXPECT_EQ(copy.Height(), 3);
    EXPECT_EQ(copy.PixelFormat(), qm8p);
    EXPECT_EQ(copy.PaletteUsed(), 21);
    EXPECT_EQ(copy.PaletteBuffer()[200].b, 200);
    EXPECT_EQ(BitmapRGBA(copy), BitmapRGBA(source));
    // Loading a block leaves the image unmodified.
    EXPECT_FALSE(copy.Modified());

    TQmBitmap opaque(2, 2, qm24RGB);
    const std::vector<std::uint8_t> opaqueBlock = opaque.SaveRAWToBufferOrStream();
    // The 2×2 24-bit image has no alpha data set, so reloading `copy` from it must drop the alpha
    // channel it had before.
    ASSERT_TRUE(copy.LoadRAWFromBufferOrStream(opaqueBlock.data(), opaqueBlock.size()));
    EXPECT_FALSE(copy.HasAlphaChannel());
}

TEST(RawBlock, ForeignOrDamagedBlocksLeaveTheImageAlone) {
    TQmBitmap source(5, 5, qm24RGB);
    const std::vector<std::uint8_t> block = source.SaveRAWToBufferOrStream();
    std::vector<std::vector<std::uint8_t>> bad;
    // Corrupt the first byte of the signature.
    bad.push_back(block), bad.back()[0] = 'X';
    bad.push_back(block), bad.back()[15] = 0x80;                         // negative version
    bad.emplace_back(block.begin(), block.end() - 20);                   // rows cut short
    // Bytes 20 to 23 hold the width, and 0x7F in the top byte makes it over two billion.
    bad.push_back(block), bad.back()[20] = 0xFF, bad.back()[23] = 0x7F;  // absurd width
    TQmBitmap target(2, 2, qm1g);
    // Every bad block must fail and leave the 2×2 1-bit target exactly as it was.
    for (const auto& data : bad) {
        EXPECT_FALSE(target.LoadRAWFromBufferOrStream(data.data(), data.size()));
        EXPECT_EQ(target.Width(), 2);
        EXPECT_EQ(target.PixelFormat(), qm1g);
    }
}

// --- Pasting ------------------------------------------------------------------------------------

TEST(Paste, PreferenceOrderAndEmptyHandles) {
    TFakeClipboard clipboard;
    TQmBitmap image;
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    // With nothing offered, paste is not possible.
    EXPECT_FALSE(proc.CanPasteFromClipboard());

    TQmBitmap png(3, 1, qm24RGB);
    png.AlphaChannel().RowPointer(0)[1] = 0;
    const testing::TTempFolder temp;
    const std::filesystem::path pngFile = temp.Path() / "clip.png";
    ASSERT_TRUE(png.Write(pngFile.string(), qmftPNG, nullptr));
    std::ifstream in(pngFile, std::ios::binary);
    // The PNG is written to a file and read back, so the clipboard holds genuine PNG bytes.
    const TBytes pngBytes(std::istreambuf_iterator<char>(in), {});
    const TBytes dibRows = {0, 0, 255, 0};
    // The DIB is offered first but is 1 pixel wide, so the resulting width shows which format was
    // taken.
    clipboard.Offer(TQmClipboardFormat::Dib, Dib(1, 1, 24, 0, {}, dibRows));
    clipboard.Offer(TQmClipboardFormat::Png, pngBytes);
    ASSERT_TRUE(proc.CanPasteFromClipboard());
    ASSERT_TRUE(proc.PasteFromClipboard());
    // The clipboard must be closed again once the paste is done.
    EXPECT_FALSE(clipboard.IsOpen());
    EXPECT_EQ(image.Width(), 3);  // the PNG, with its alpha channel
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannel().RowPointer(0)[1], 0);
    EXPECT_TRUE(image.Modified());

    TQmBitmap raw(6, 2, qm8g);
    // The raw block is offered alongside the earlier formats and wins over the PNG, as the 8-bit
    // grey format shows.
    clipboard.Offer(TQmClipboardFormat::QuillmereRaw, raw.SaveRAWToBufferOrStream());
    ASSERT_TRUE(proc.PasteFromClipboard());
    EXPECT_EQ(image.PixelFormat(), qm8g);

    // The preferred format's handle is empty: nothing is pasted and nothing else tried.
    clipboard.Offer(TQmClipboardFormat::QuillmereRaw, std::nullopt);
    EXPECT_FALSE(proc.PasteFromClipboard());
    // The failed paste leaves the earlier result in place.
    EXPECT_EQ(image.PixelFormat(), qm8g);
}

TEST(Paste, BusyClipboardIsRetriedTenTimes) {
    TFakeClipboard clipboard;
    clipboard.Offer(TQmClipboardFormat::Dib, Dib(1, 1, 24, 0, {}, {0, 0, 255, 0}));
    TQmBitmap image;
    TImageProc proc = TImageProc::CreateFromBitmap(&image);

    // The first 9 open attempts fail and the 10th succeeds.
    clipboard.RefuseOpening(9);
    EXPECT_TRUE(proc.PasteFromClipboard());
    EXPECT_EQ(clipboard.OpenAttempts(), 10);
    // The DIB holds one pixel stored blue, green, red as 0, 0, 255, so it reads back as red.
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<std::uint8_t>{255, 0, 0}));

    // With ten refusals every attempt fails. The attempt count is cumulative: 10 from before plus
    // 10 now.
    clipboard.RefuseOpening(10);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(proc.CanPasteFromClipboard());
    EXPECT_EQ(clipboard.OpenAttempts(), 20);
    // The retries wait between attempts, at least 150 ms across the ten tries.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

}  // namespace
}  // namespace quillmere
