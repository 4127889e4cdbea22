/*
 * Checks BMP writing at three levels: the run-length row encoder against hand-built code
 * sequences, the writer's header fields and pixel bytes at fixed file offsets, and conversions
 * checked by reading the file back through the same dispatcher and comparing RGB. SaveBmp writes
 * into memory and gives each test the file's bytes. The test building a picture is followed by the
 * write and then the read-back or byte inspection. Several tests also check that the caller's
 * image and parameter record come out unchanged. The variant table at the end writes real files,
 * reads them back, and compares them with Pillow or ImageMagick where either is available.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "image/bitmap.h"
#include "io/bmp/bmp_rle.h"
#include "io/byte_order.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "tests/support/oracle.h"
#include "tests/support/rgb.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::ImageRgb;
using testing::PixelRgb;
using TRgbPixel = std::array<std::uint8_t, 3>;

/// Writes the image through the dispatcher with the given parameters into memory.
std::vector<std::uint8_t> SaveBmp(TQmBitmap& image, const TQmIOParams& params, bool* ok = nullptr) {
    // The writer works on the dispatcher's own parameter record, filled by Assign, so a test can
    // check that its own record keeps its values. The ok flag is set from Aborting after the
    // write, so a null pointer skips that report.
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamBMP(stream);
    if (ok != nullptr) {
        *ok = !io.Aborting();
    }
    return stream.Data();
}

/// A small image with distinct colours in every corner.
void PaintRgb(TQmBitmap& image) {
    // Three bytes per pixel, so pixel x starts at 3 * x; for a 3 x 1 image pixel 2 gets 80, 0,
    // 180. Values past 255 wrap in the cast, e.g. 40 * 12 = 480 becomes 224.
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            row[3 * x] = static_cast<std::uint8_t>(40 * x);
            row[3 * x + 1] = static_cast<std::uint8_t>(60 * y);
            row[3 * x + 2] = static_cast<std::uint8_t>(200 - 10 * (x + y));
        }
    }
}

// One byte per pixel; with modulo 5, row 0 of a 7-wide image reads 0,0,0,2,2,2,4: two runs of
// three and a lone pixel at the end.
void PaintIndices(TQmBitmap& image, int modulo) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // Runs of equal indices and single ones, for both kinds of run-length code.
            image.RowPointer(y)[x] = static_cast<std::uint8_t>(((x / 3) * 7 + y) % modulo);
        }
    }
}

// For 8 bits {5,5,5,1,2} becomes run (3,5), two single runs (1,1),(1,2) and end of line (0,0). Two
// differing pixels are not enough for an absolute block, which starts at three. Absolute blocks
// are padded to an even byte count: three 8-bit literals get one zero, five 4-bit nibbles fill
// 0x12,0x34,0x50 plus one zero. In 4 bits a run byte holds two nibbles, so two different pixels
// form a run 2 of 0x12. An empty row yields only end of line.
TEST(BmpRle, EncodesRowsAsDesigned) {
    struct TCase {
        std::vector<std::uint8_t> row;
        bool fourBit;
        std::vector<std::uint8_t> codes;
    };
    const TCase cases[] = {
        {{5, 5, 5, 1, 2}, false, {3, 5, 1, 1, 1, 2, 0, 0}},
        {{5, 5, 5, 1, 2}, true, {3, 0x55, 2, 0x12, 0, 0}},
        {{1, 2, 3}, false, {0, 3, 1, 2, 3, 0, 0, 0}},
        {{1, 2, 3}, true, {0, 3, 0x12, 0x30, 0, 0}},
        {{1, 2, 3, 4, 5}, true, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
        {{7}, true, {1, 0x70, 0, 0}},
        {{}, false, {0, 0}},
    };
    for (const TCase& c : cases) {
        std::vector<std::uint8_t> out;
        EncodeRLERow(c.row, c.fourBit, out);
        EXPECT_EQ(out, c.codes) << c.row.size() << " pixels, four bit " << c.fourBit;
    }
}

TEST(BmpRle, LongRunsAndLiteralsAreSplitAt255) {
    std::vector<std::uint8_t> out;
    // 300 equal pixels need two runs because a count byte holds at most 255: 255 then 45.
    EncodeRLERow(std::vector<std::uint8_t>(300, 9), false, out);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 9, 45, 9, 0, 0}));

    // Alternating 0 and 1 never gives two equal neighbours, so the whole row goes into absolute
    // blocks.
    std::vector<std::uint8_t> literals(300);
    for (std::size_t i = 0; i < literals.size(); ++i) {
        literals[i] = static_cast<std::uint8_t>(i % 2);
    }
    out.clear();
    EncodeRLERow(literals, false, out);
    // 256 pending literals are flushed as 255 and a single one; 44 follow at the end.
    ASSERT_EQ(out.size(), (2 + 255 + 1) + 2 + (2 + 44) + 2u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    // Bytes 0..256 are the first block (0, 255 and 255 literals), byte 257 pads it to even, and
    // bytes 258..259 write the 256th pixel as a run of length 1.
    EXPECT_EQ(out[258], 1);
    EXPECT_EQ(out[260], 0);
    EXPECT_EQ(out[261], 44);
}

TEST(BmpWriter, TwentyFourBitFileLayout) {
    TQmBitmap image(3, 1, qm24RGB);
    PaintRgb(image);
    TQmIOParams params;
    params.UpdateBPSAndSPP(qm24RGB);
    const auto file = SaveBmp(image, params);
    // Rows are padded to a multiple of 4 bytes: 3 pixels x 3 bytes = 9, padded to 12, after the
    // 14-byte file header and 40-byte info header.
    ASSERT_EQ(file.size(), 66u) << "14 + 40 + one row of 9 bytes padded to 12";
    EXPECT_EQ(GetLE32(file.data() + 2), 66u);
    EXPECT_EQ(GetLE32(file.data() + 10), 54u);
    EXPECT_EQ(GetLE32(file.data() + 14), 40u);
    EXPECT_EQ(GetLE16(file.data() + 28), 24);
    EXPECT_EQ(GetLE32(file.data() + 34), 12u) << "image data size";
    // 300 dots per inch divided by 0.0254 metres per inch gives 11811.02, stored as 11811.
    EXPECT_EQ(GetLE32(file.data() + 38), 11811u) << "300 dpi in pixels per metre";
    EXPECT_EQ(GetLE32(file.data() + 50), 16777216u) << "colours important";
    // Pixel data fills bytes 54..62; bytes 63..65 are the row padding.
    EXPECT_EQ(file[63], 0) << "padding is zero";
}

// Each version's pixel offset is 14 plus its header size plus the palette of a 256-level grey
// image. Four-byte entries give 1024 bytes, and the 12-byte core header's three-byte entries give
// 768. The V4 and V5 cases expect a 40-byte header.
TEST(BmpWriter, HeaderVariants) {
    TQmBitmap image(2, 2, qm8g);
    struct TCase {
        TQmIOBMPVersion version;
        std::uint32_t headerSize;
        std::uint32_t pixelOffset;
    };
    const TCase cases[] = {
        {qmBMP_V5, 40, 14 + 40 + 1024},
        {qmBMP_V4, 40, 14 + 40 + 1024},
        {qmBMP_BMOS2V2, 64, 14 + 64 + 1024},
        {qmBMP_BMOS2V1, 12, 14 + 12 + 768},
    };
    for (const TCase& c : cases) {
        TQmIOParams params;
        params.UpdateBPSAndSPP(qm8g);
        params.BMP_Version = c.version;
        const auto file = SaveBmp(image, params);
        EXPECT_EQ(GetLE32(file.data() + 14), c.headerSize) << c.version;
        EXPECT_EQ(GetLE32(file.data() + 10), c.pixelOffset) << c.version;
    }
}

TEST(BmpWriter, RunLengthOutputEndsWithEndOfBitmap) {
    TQmBitmap image(7, 3, qm8p);
    PaintIndices(image, 5);
    TQmIOParams params;
    params.UpdateBPSAndSPP(qm8p);
    params.BMP_Compression = qmBMP_RLE;
    const auto file = SaveBmp(image, params);
    EXPECT_EQ(GetLE32(file.data() + 30), 1u) << "RLE8";
    const std::vector<std::uint8_t> tail(file.end() - 4, file.end());
    // The last row's end of line (0,0) is followed by the end-of-bitmap code (0,1).
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(params.ColorMapCount, 0) << "the caller's record is not touched";
}

// Pixel 0 is made fully transparent and pixel 1 keeps the alpha it was created with, which the
// kept case expects to be 255.
TEST(BmpWriter, AlphaIsMergedOntoWhiteUnlessKept) {
    TQmBitmap image(2, 1, qm24RGB);
    image.Fill(RGBToColor(0, 0, 0));
    image.AlphaChannel().RowPointer(0)[0] = 0;
    TQmIOParams params;
    params.UpdateBPSAndSPP(qm24RGB);
    const auto merged = SaveBmp(image, params);
    EXPECT_EQ(GetLE16(merged.data() + 28), 24) << "no alpha kept: 24 bits";
    // Byte 54 is the blue of pixel 0, now white; byte 57 is the blue of pixel 1, still black.
    EXPECT_EQ(merged[54], 255) << "a transparent pixel comes out white";
    EXPECT_EQ(merged[57], 0);
    EXPECT_TRUE(image.HasAlphaChannel()) << "the caller's image keeps its alpha channel";

    params.BMP_HandleTransparency = true;
    const auto kept = SaveBmp(image, params);
    EXPECT_EQ(GetLE16(kept.data() + 28), 32);
    // With 32 bits each pixel takes 4 bytes, so bytes 57 and 61 are the alpha bytes of pixels 0
    // and 1.
    EXPECT_EQ(kept[57], 0) << "alpha of the first pixel";
    EXPECT_EQ(kept[61], 255);
}

TEST(BmpWriter, OneBitOutputOfATwoColourImage) {
    TQmBitmap image(3, 1, qm24RGB);
    const TColor light = RGBToColor(250, 240, 10);
    image.Fill(light);
    image.RowPointer(0)[6] = 90;  // pixel 2 becomes dark (stored B, G, R)
    image.RowPointer(0)[7] = 0;
    image.RowPointer(0)[8] = 20;
    TQmIOParams params;
    // Set directly rather than through UpdateBPSAndSPP, so a 24-bit image is asked for 1-bit
    // output.
    params.BitsPerSample = 1;
    params.SamplesPerPixel = 1;
    bool ok = false;
    const auto file = SaveBmp(image, params, &ok);
    ASSERT_TRUE(ok);
    // Darker colour first in the palette, then the lighter one; bit 1 marks the lighter.
    EXPECT_EQ(file[54], 90);
    EXPECT_EQ(file[56], 20);
    EXPECT_EQ(file[58], 10);
    EXPECT_EQ(file[60], 250);
    // Palette entries are B, G, R and a zero byte from offset 54, so 54..56 is the dark entry and
    // 58..60 the light one. The row at 62 holds light, light, dark as bits 1,1,0, i.e. 0xC0.
    EXPECT_EQ(file[62], 0xC0);
}

TEST(BmpWriter, OtherFormatsAreWrittenFromAConvertedCopy) {
    struct TCase {
        TQmPixelFormat format;
        std::int32_t bits, samples;
        TQmPixelFormat expected;  // what a conversion of the image gives
    };
    // The qm24RGB to 1-bit case has more than two colours, so its expected image is a plain
    // conversion to qm1g.
    const TCase cases[] = {
        {qm48RGB, 8, 3, qm24RGB}, {qm16g, 8, 3, qm24RGB},
        {qm8g, 8, 3, qm24RGB},    {qm24RGB, 1, 1, qm1g},  // more than two colours
        {qm16g, 1, 1, qm1g},
    };
    for (const TCase& c : cases) {
        TQmBitmap source(6, 3, qm24RGB);
        PaintRgb(source);
        source.SetPixelFormat(c.format);
        // The expected image comes from converting a copy, so the written file must match what
        // that conversion gives.
        TQmBitmap expected;
        expected.Assign(source);
        expected.SetPixelFormat(c.expected);
        TQmIOParams params;
        params.BitsPerSample = c.bits;
        params.SamplesPerPixel = c.samples;
        bool ok = false;
        const auto file = SaveBmp(source, params, &ok);
        ASSERT_TRUE(ok) << int(c.format);
        EXPECT_EQ(source.PixelFormat(), c.format) << "the caller's image is not converted";
        TQmBitmap loaded;
        loaded.SetParamsEnabled(true);
        TImageIO io = TImageIO::CreateFromBitmap(loaded);
        TQmMemoryStream stream(file);
        ASSERT_TRUE(io.LoadFromStreamBMP(stream));
        EXPECT_EQ(ImageRgb(loaded), ImageRgb(expected)) << int(c.format);
    }
}

TEST(BmpWriter, TrueColourToPaletteThroughTheQuantiser) {
    // Many colours: the quantiser chooses 256 of them.
    TQmBitmap image(300, 200, qm24RGB);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            std::uint8_t* pixel = image.RowPointer(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = static_cast<std::uint8_t>(x + y);
        }
    }
    // A 300 x 200 picture of x, y and x + y has far more than 256 colours, so both compressions go
    // through the quantiser.
    for (const TQmIOBMPCompression compression : {qmBMP_UNCOMPRESSED, qmBMP_RLE}) {
        TQmIOParams params;
        params.BitsPerSample = 8;
        params.SamplesPerPixel = 1;
        params.BMP_Compression = compression;
        bool ok = false;
        const auto file = SaveBmp(image, params, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(GetLE16(file.data() + 28), 8);
        EXPECT_EQ(GetLE32(file.data() + 30), compression == qmBMP_RLE ? 1u : 0u);
        // The colours-used field at offset 46 reports a full palette, which also sets the pixel
        // offset to 14 + 40 + 256 * 4.
        EXPECT_EQ(GetLE32(file.data() + 46), 256u) << "256 palette entries";
        EXPECT_EQ(GetLE32(file.data() + 10), 14u + 40 + 1024);
        if (compression == qmBMP_RLE) {
            const std::vector<std::uint8_t> tail(file.end() - 4, file.end());
            EXPECT_EQ(tail, (std::vector<std::uint8_t>{0, 0, 0, 1}));
        }
        TQmBitmap loaded;
        loaded.SetParamsEnabled(true);
        TImageIO io = TImageIO::CreateFromBitmap(loaded);
        TQmMemoryStream stream(file);
        ASSERT_TRUE(io.LoadFromStreamBMP(stream));
        // Each pixel stands for its colour within the spacing of a 256-colour palette.
        const auto original = ImageRgb(image);
        const auto reduced = ImageRgb(loaded);
        double error = 0;
        for (std::size_t i = 0; i < original.size(); ++i) {
            error += std::abs(original[i] - reduced[i]);
        }
        // The mean absolute difference per channel byte must stay below 12.
        EXPECT_LT(error / static_cast<double>(original.size()), 12.0);
    }
}

TEST(BmpWriter, FewColoursKeepThemExactlyInFourBits) {
    // Blue takes five values and green one per row, giving 5 x 3 = 15 colours, which fit a
    // 16-entry palette. The read-back must therefore match exactly.
    TQmBitmap image(9, 3, qm24RGB);  // 15 colours
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 9; ++x) {
            std::uint8_t* pixel = image.RowPointer(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(((x + y) % 5) * 50);
            pixel[1] = static_cast<std::uint8_t>(y * 70);
            pixel[2] = 33;
        }
    }
    TQmIOParams params;
    params.BitsPerSample = 4;
    params.SamplesPerPixel = 1;
    params.BMP_Compression = qmBMP_RLE;
    bool ok = false;
    const auto file = SaveBmp(image, params, &ok);
    ASSERT_TRUE(ok);
    // Compression value 2 marks 4-bit run-length data, as 1 marks 8-bit.
    EXPECT_EQ(GetLE32(file.data() + 30), 2u) << "RLE4";
    TQmBitmap loaded;
    loaded.SetParamsEnabled(true);
    TImageIO io = TImageIO::CreateFromBitmap(loaded);
    TQmMemoryStream stream(file);
    ASSERT_TRUE(io.LoadFromStreamBMP(stream));
    EXPECT_EQ(ImageRgb(loaded), ImageRgb(image));
}

// --- Round trips ---------------------------------------------------------------------------------

struct TVariant {
    const char* name;
    TQmPixelFormat format;
    std::int32_t bits;
    std::int32_t samples;
    TQmIOBMPVersion version;
    TQmIOBMPCompression compression;
    bool alpha;
};

// The core variants use the 12-byte header with three-byte palette entries. rgb24-as-palette8
// writes a true-colour image through the palette path, and rgb32-alpha keeps transparency.
const TVariant Variants[] = {
    {"mono", qm1g, 1, 1, qmBMP_BM3, qmBMP_UNCOMPRESSED, false},
    {"mono-core", qm1g, 1, 1, qmBMP_BMOS2V1, qmBMP_UNCOMPRESSED, false},
    {"grey8", qm8g, 8, 1, qmBMP_BM3, qmBMP_UNCOMPRESSED, false},
    {"grey8-rle", qm8g, 8, 1, qmBMP_BM3, qmBMP_RLE, false},
    {"palette8", qm8p, 8, 1, qmBMP_BM3, qmBMP_UNCOMPRESSED, false},
    {"palette8-rle", qm8p, 8, 1, qmBMP_BM3, qmBMP_RLE, false},
    {"palette8-os2v2", qm8p, 8, 1, qmBMP_BMOS2V2, qmBMP_UNCOMPRESSED, false},
    {"palette8-core", qm8p, 8, 1, qmBMP_BMOS2V1, qmBMP_UNCOMPRESSED, false},
    {"palette4", qm8p, 4, 1, qmBMP_BM3, qmBMP_UNCOMPRESSED, false},
    {"palette4-rle", qm8p, 4, 1, qmBMP_BM3, qmBMP_RLE, false},
    {"rgb24", qm24RGB, 8, 3, qmBMP_BM3, qmBMP_UNCOMPRESSED, false},
    {"rgb24-as-palette8", qm24RGB, 8, 1, qmBMP_BM3, qmBMP_RLE, false},
    {"rgb24-core", qm24RGB, 8, 3, qmBMP_BMOS2V1, qmBMP_UNCOMPRESSED, false},
    {"rgb32-alpha", qm24RGB, 8, 3, qmBMP_BM3, qmBMP_UNCOMPRESSED, true},
};

/// An image of the variant's format, 13 x 5 so that rows need padding and nibbles are odd.
void MakeSource(const TVariant& variant, TQmBitmap& image) {
    // 13 pixels leave rows needing padding: 39 bytes become 40 at 24 bits, and 13 nibbles fill 7
    // bytes, padded to 8, at 4 bits. For qm1g the two bytes set per row hold all 13 bits.
    ASSERT_TRUE(image.Allocate(13, 5, variant.format));
    if (variant.format == qm24RGB) {
        PaintRgb(image);
    } else if (variant.format == qm1g) {
        for (std::int32_t y = 0; y < 5; ++y) {
            image.RowPointer(y)[0] = static_cast<std::uint8_t>(0x5A + y);
            image.RowPointer(y)[1] = static_cast<std::uint8_t>(0xC3 ^ y);
        }
    } else {
        // Indices below 16 keep every value within a nibble for the 4-bit variants. Palette values
        // such as i * 3 wrap past 255.
        PaintIndices(image, variant.bits == 4 ? 16 : 256);
        for (std::int32_t i = 0; i < image.PaletteLength(); ++i) {
            image.PaletteBuffer()[static_cast<std::size_t>(i)] =
                TRGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                     static_cast<std::uint8_t>(i * 3)};
        }
    }
    if (variant.alpha) {
        for (std::int32_t x = 0; x < 13; ++x) {
            // Only row 2 gets varied alpha, x * 19; column 5 gives the 95 checked after reading.
            image.AlphaChannel().RowPointer(2)[x] = static_cast<std::uint8_t>(x * 19);
        }
    }
}

TEST(BmpWriter, EveryVariantReadsBackAndOpensElsewhere) {
    const testing::TTempFolder folder;
    for (const TVariant& variant : Variants) {
        SCOPED_TRACE(variant.name);
        TQmBitmap source;
        MakeSource(variant, source);
        source.SetParamsEnabled(true);
        TQmIOParams& params = *source.Params();
        params.BitsPerSample = variant.bits;
        params.SamplesPerPixel = variant.samples;
        params.BMP_Version = variant.version;
        params.BMP_Compression = variant.compression;
        params.BMP_HandleTransparency = variant.alpha;
        const std::string path = (folder.Path() / (std::string(variant.name) + ".bmp")).string();
        ASSERT_TRUE(source.Write(path, 0, &params));

        TQmBitmap loaded;
        TQmIOParams readParams;
        // The read asks for transparency only where the variant wrote it, so HasAlphaChannel must
        // match the variant.
        readParams.BMP_HandleTransparency = variant.alpha;
        ASSERT_TRUE(loaded.Read(path, &readParams, false));
        // For rgb24-as-palette8 the test requires exact colours, which a 13 x 5 picture allows: at
        // most 65 colours, under 256.
        EXPECT_EQ(ImageRgb(loaded), ImageRgb(source));
        EXPECT_EQ(loaded.HasAlphaChannel(), variant.alpha);
        if (variant.alpha) {
            EXPECT_EQ(loaded.AlphaChannel().RowPointer(2)[5], 95);
        }
        EXPECT_EQ(readParams.BitsPerSample,
                  variant.bits == 8 && variant.samples == 3 ? 8 : variant.bits);

        const auto pillow = testing::DecodeWithPillow(path);
        // ImageMagick is tried only when Pillow returns nothing. When neither decoder is
        // available, the independent comparison is skipped.
        const auto magick = pillow ? std::nullopt : testing::DecodeWithImageMagick(path);
        if (pillow || magick) {
            EXPECT_EQ((pillow ? pillow : magick)->Rgb, ImageRgb(source)) << "independent reader";
        }
    }
}

TEST(BmpWriter, GreyToFourBitsUsesARamp) {
    TQmBitmap image(4, 1, qm8g);
    const std::uint8_t levels[] = {0, 17, 200, 255};
    std::copy(std::begin(levels), std::end(levels), image.RowPointer(0));
    TQmIOParams params;
    params.BitsPerSample = 4;
    params.SamplesPerPixel = 1;
    const auto file = SaveBmp(image, params);
    TQmBitmap loaded;
    TQmMemoryStream stream(file);
    loaded.SetParamsEnabled(true);
    TImageIO io = TImageIO::CreateFromBitmap(loaded);
    ASSERT_TRUE(io.LoadFromStreamBMP(stream));
    // The ramp has 16 levels 16 apart, and a level maps to level / 16 rounded down: 17 gives 16,
    // 200 gives 192 (12.5 to 12), and 255 gives 240.
    EXPECT_EQ(PixelRgb(loaded, 0, 0), (TRgbPixel{0, 0, 0}));
    EXPECT_EQ(PixelRgb(loaded, 1, 0), (TRgbPixel{16, 16, 16}));
    EXPECT_EQ(PixelRgb(loaded, 2, 0), (TRgbPixel{192, 192, 192}));
    EXPECT_EQ(PixelRgb(loaded, 3, 0), (TRgbPixel{240, 240, 240}));
}

}  // namespace
}  // namespace quillmere
