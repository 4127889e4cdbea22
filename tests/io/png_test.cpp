/*
 * Tests the PNG reader and writer against the PngSuite corpus, against Pillow run through python3,
 * and on images built in memory. Corpus tests skip when the folder under QM_SHARED_DIR is missing,
 * and Pillow tests skip when python3 with Pillow is not installed. Reading goes through
 * TQmBitmap::Read, TImageIO::LoadFromStreamPNG or ReadPNGStream. Writing goes through
 * TQmBitmap::Write or WritePNGStream with a TProgressRec whose Aborting flag is checked
 * afterwards. TRowCollector stands in for a row sink to show that rows handed on during decoding
 * equal a whole read, and ChunkTypes walks written bytes to check chunk order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/png/png.h"
#include "io/row_sink.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::DecodeWithPillow;
using testing::MaxDifference;
using testing::TPillowImage;

// Tests that need the corpus check that this folder exists and skip when it does not, so a
// checkout without the corpus still passes.
const fs::path PngSuite = fs::path(QM_SHARED_DIR) / "corpus" / "png";

// Lists the .png regular files directly in the folder, without recursing; other files and
// subfolders such as "bad" are left out.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") {
            files.push_back(entry.path());
        }
    }
    // Sorting fixes the order, so files[i] and the Pillow result expected[i] describe the same
    // file.
    std::sort(files.begin(), files.end());
    return files;
}

/// The chunk types of a PNG file in order.
std::vector<std::string> ChunkTypes(const std::vector<std::uint8_t>& png) {
    std::vector<std::string> types;
    // Starts after the 8-byte signature and stops once fewer than 8 bytes remain, so a trailing
    // partial header is never read.
    for (std::size_t pos = 8; pos + 8 <= png.size();) {
        const std::uint32_t length =
            (png[pos] << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(pos + 8));
        // Runs of one type collapse to a single entry, so several IDAT chunks show up as one
        // "IDAT".
        if (types.empty() || types.back() != type) {
            types.push_back(type);
        }
        // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC; for
        // IHDR's 13 data bytes, pos goes from 8 to 33.
        pos += 12 + length;
    }
    return types;
}

/// A 24-bit image with a gradient and a few distinct colours.
void PaintColours(TQmBitmap& image) {
    // Expects 3 bytes per pixel. Red is x * 8 and wraps every 32 columns, green is y * 8, and blue
    // cycles 0, 100, 200 along diagonals; for example x = 2, y = 3 gives (16, 24, 200).
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 8);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 8);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) % 3 * 100);
        }
    }
}

TEST(PngSuite, EveryValidFileDecodesLikePillow) {
    if (!fs::exists(PngSuite)) {
        GTEST_SKIP() << "PngSuite not found in " << PngSuite;
    }
    const std::vector<fs::path> files = FilesIn(PngSuite);
    std::vector<TPillowImage> expected;
    if (!DecodeWithPillow(files, expected)) {
        GTEST_SKIP() << "python3 with Pillow is not installed";
    }
    // Pillow compares the tRNS grey of images below 8 bits with pixels it has already scaled to
    // 8 bits, so it misses their transparent pixels; libpng does not.
    const std::set<std::string> pillowMissesTransparency = {"tbbn0g04.png"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = files[i].filename().string();
        TQmBitmap image;
        TQmIOParams params;
        // The last argument false matches PngDispatch below, where only a true argument lets
        // content detection override the extension.
        ASSERT_TRUE(image.Read(files[i].string(), &params, false)) << name;
        ASSERT_EQ(image.Width(), expected[i].Width) << name;
        ASSERT_EQ(image.Height(), expected[i].Height) << name;
        // The size is still checked for this file; only its pixels are skipped.
        if (pillowMissesTransparency.contains(name)) {
            continue;
        }
        // Pillow rounds 16-bit colour channels where libpng cuts them to their high byte.
        const int tolerance = params.BitsPerSample == 16 ? 1 : 0;
        EXPECT_LE(MaxDifference(BitmapRGBA(image), expected[i].RGBA), tolerance) << name;
    }
    // Guards against an almost empty corpus folder, which would let the loop pass having checked
    // nothing.
    EXPECT_GT(files.size(), 150u);
}

TEST(PngSuite, BrokenFilesFailCleanly) {
    const fs::path bad = PngSuite / "bad";
    if (!fs::exists(bad)) {
        GTEST_SKIP() << "PngSuite not found in " << bad;
    }
    for (const fs::path& file : FilesIn(bad)) {
        // The suite's corrupted files are named x + seven characters; the others in the folder
        // damage only metadata and must load.
        const std::string name = file.filename().string();
        // x plus seven characters plus ".png" is 12 characters; any name with a dash is skipped.
        if (name.size() != 12 || name[0] != 'x' || name.find('-') != std::string::npos) {
            continue;
        }
        TQmBitmap image;
        TQmIOParams params;
        EXPECT_FALSE(image.Read(file.string(), &params, false)) << file.filename();
    }
}

TEST(PngReader, TruncatedFileKeepsTheRowsReadAndFails) {
    TQmBitmap source(64, 64, qm24RGB);
    PaintColours(source);
    TQmMemoryStream full;
    TQmIOParams params;
    // With stored deflate the pixel bytes lie uncompressed in the file, so cutting the tail leaves
    // the early rows decodable.
    params.PNG_Compression = 0;  // stored deflate: the first IDAT chunk holds the first 42 rows
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    WritePNGStream(full, source, params, progress);
    // Aborting is only read after the call; a false value means the writer ran to the end.
    ASSERT_FALSE(aborting);
    // Keeps the first 9/10 of the bytes, which drops the end of the data and the IEND chunk.
    std::vector<std::uint8_t> half(
        full.Data().begin(),
        full.Data().begin() + static_cast<std::ptrdiff_t>(full.Data().size() * 9 / 10));
    TQmMemoryStream truncated(half);
    TQmBitmap image;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    EXPECT_FALSE(io.LoadFromStreamPNG(truncated));
    // The height comes from IHDR, so the bitmap is allocated in full even though decoding fails
    // partway.
    ASSERT_EQ(image.Height(), 64);
    // Row 10 lies in the first IDAT chunk, so the failed load must still have stored it unchanged.
    EXPECT_EQ(testing::RowBytes(image, 10), testing::RowBytes(source, 10));
}

/// Takes the rows a reader hands on into an image of its own, as the resize while reading does
/// with its smaller one.
class TRowCollector final : public TQmRowSink {
  public:
    // Called once before any row; resets the row counter and allocates the collector's own bitmap,
    // returning whether that worked.
    bool Begin(std::int32_t width, std::int32_t height, TQmPixelFormat format) override {
        fNext = 0;
        // Rows arrive packed, without the bitmap's padding to four bytes.
        fRowBytes = static_cast<std::size_t>(QmRowLen(width, BitsPerPixelOf(format), 8));
        return fRows.Allocate(width, height, format);
    }
    void PutRow(const std::uint8_t* row) override {
        // Rows arrive top to bottom, one call per row, so fNext is both the count so far and the
        // next target row.
        std::memcpy(fRows.RowPointer(fNext++), row, fRowBytes);
    }
    void Finish(TQmBitmap& bitmap) override {
        // Only a complete set of rows replaces the caller's bitmap; after a short read the bitmap
        // is left as the reader built it.
        if (fNext == fRows.Height()) {
            bitmap.AssignImage(fRows);
        }
    }
    // Shows whether the reader used the sink at all, since files it reads whole never call PutRow.
    bool TookRows() const { return fNext > 0; }

  private:
    TQmBitmap fRows;
    std::size_t fRowBytes = 0;
    std::int32_t fNext = 0;
};

/// A 3 x 2 RGB PNG whose compressed data goes on after the last row.
std::vector<std::uint8_t> PngWithTrailingData() {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < 2; ++y) {
        // Each row starts with its filter type byte, then 3 pixels times 3 samples; for y = 1, x =
        // 8 the byte is 40 + 200 + 7 = 247.
        raw.push_back(0);  // no filter
        for (int x = 0; x < 9; ++x) {
            raw.push_back(static_cast<std::uint8_t>(40 * y + 25 * x + 7));
        }
    }
    // These 50 extra bytes inflate after the last row, so a reader that stops at the last row
    // leaves data in the stream.
    raw.insert(raw.end(), 50, 0);  // what no row needs
    uLongf packedSize = compressBound(raw.size());
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9);
    packed.resize(packedSize);
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Writes one chunk: big-endian length, type, data, then the CRC of type and data, which begins
    // at start just past the length.
    const auto chunk = [&png](const char* type, const std::vector<std::uint8_t>& data) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<std::uint8_t>(data.size() >> shift));
        }
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<std::uint8_t>(crc >> shift));
        }
    };
    // Width 3, height 2, bit depth 8, colour type 2 (truecolour), with compression, filter and
    // interlace all 0.
    chunk("IHDR", {0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0});
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

// Rows handed on as they are decoded are the rows of the whole image: 8- and 16-bit colour,
// grey and palette files, and one whose compressed data goes on after its last row. Files
// with transparency or interlacing, whose rows are not final as they arrive, are read whole.
TEST(PngReader, RowsHandedOnAreTheWholeImagesRows) {
    // HandedOn is whether the reader should pass rows to the sink for this file rather than read
    // it whole.
    struct TCase {
        std::string Name;
        std::vector<std::uint8_t> Data;
        bool HandedOn;
    };
    std::vector<TCase> cases = {{"trailing data", PngWithTrailingData(), true}};
    if (fs::exists(PngSuite)) {
        // Interlaced, alpha and tRNS files expect false, matching the rule in the comment above
        // the test.
        for (const auto& [name, handedOn] :
             {std::pair{"basn2c08.png", true}, std::pair{"basn2c16.png", true},
              std::pair{"basn0g08.png", true}, std::pair{"basn0g04.png", true},
              std::pair{"basn3p08.png", true}, std::pair{"f04n2c08.png", true},
              std::pair{"basi2c08.png", false}, std::pair{"basn6a08.png", false},
              std::pair{"tbrn2c08.png", false}}) {
            std::ifstream file(PngSuite / name, std::ios::binary);
            cases.push_back({name, {std::istreambuf_iterator<char>(file), {}}, handedOn});
        }
    }
    for (const TCase& c : cases) {
        TQmBitmap whole;
        TQmMemoryStream wholeData(c.Data);
        // The reference decode has no row sink, so it always reads the whole image.
        ASSERT_TRUE(TImageIO::CreateFromBitmap(whole).LoadFromStreamPNG(wholeData)) << c.Name;

        TRowCollector collector;
        TQmBitmap handedOn;
        TImageIO io = TImageIO::CreateFromBitmap(handedOn);
        io.Params().RowSink = &collector;
        TQmMemoryStream data(c.Data);
        ASSERT_TRUE(io.LoadFromStreamPNG(data)) << c.Name;
        // Checks both that eligible files use the sink and that interlaced or transparent files
        // bypass it.
        EXPECT_EQ(collector.TookRows(), c.HandedOn) << c.Name;
        ASSERT_EQ(handedOn.Width(), whole.Width()) << c.Name;
        ASSERT_EQ(handedOn.Height(), whole.Height()) << c.Name;
        ASSERT_EQ(handedOn.PixelFormat(), whole.PixelFormat()) << c.Name;
        for (std::int32_t y = 0; y < whole.Height(); ++y) {
            ASSERT_EQ(testing::RowBytes(handedOn, y), testing::RowBytes(whole, y))
                << c.Name << ", row " << y;
        }
    }
    // The trailing data's last row is the file's, not whatever the memory held.
    TQmBitmap trailing;
    TQmMemoryStream data(cases.front().Data);
    ASSERT_TRUE(TImageIO::CreateFromBitmap(trailing).LoadFromStreamPNG(data));
    // Pixel (2, 1) holds the last three raw bytes of row 1: 40 + 25 * 6 + 7 = 197, then 222 and
    // 247.
    EXPECT_EQ(testing::GetRGB(trailing, 2, 1), testing::Rgb(197, 222, 247));
}

// One layout request for the parameterised writer test: the bitmap format to start from, the bits
// and samples asked of the writer, and the mode Pillow should report.
struct TWriteCase {
    const char* Name;
    TQmPixelFormat Format;
    std::int32_t Bits;
    std::int32_t Samples;
    int AlphaPattern;  // 0 none, 1 partly transparent, 2 entirely opaque
    const char* PillowMode;
};

class PngWriter : public ::testing::TestWithParam<TWriteCase> {};

TEST_P(PngWriter, WritesTheLayoutTheParametersAskFor) {
    const TWriteCase& c = GetParam();
    if (!testing::PillowAvailable()) {
        GTEST_SKIP() << "python3 with Pillow is not installed";
    }
    testing::TTempFolder folder;
    TQmBitmap image(16, 8, qm24RGB);
    PaintColours(image);
    // Conversion happens after painting, so every case starts from the same colours.
    if (c.Format != qm24RGB) {
        image.SetPixelFormat(c.Format);
    }
    if (c.AlphaPattern != 0) {
        TQmBitmap& alpha = image.AlphaChannel();
        alpha.Fill(255);
        if (c.AlphaPattern == 1) {
            // Pixel (3, 2) becomes fully transparent and pixel (7, 5) partly transparent; all
            // other pixels stay opaque.
            alpha.RowPointer(2)[3] = 0;
            alpha.RowPointer(5)[7] = 100;
        }
    }
    // Snapshot taken before writing, so it also shows the write has not changed pixels.
    const std::vector<std::uint8_t> before = BitmapRGBA(image);
    TQmIOParams params;
    params.BitsPerSample = c.Bits;
    params.SamplesPerPixel = c.Samples;
    const fs::path file = folder.Path() / "out.png";
    ASSERT_TRUE(image.Write(file.string(), 0, &params));
    EXPECT_EQ(image.PixelFormat(), c.Format) << "the caller's image is not converted";

    std::string mode;
    ASSERT_TRUE(testing::RunPillow("im = Image.open(path); print(im.mode)", file, mode));
    EXPECT_EQ(mode, std::string(c.PillowMode) + "\n") << c.Name;

    TQmBitmap back;
    TQmIOParams readParams;
    ASSERT_TRUE(back.Read(file.string(), &readParams, false));
    const std::vector<std::uint8_t> after = BitmapRGBA(back);
    if (c.AlphaPattern == 1 && c.Samples == 1) {
        // Palette with transparency: every pixel with alpha below 255 is fully transparent.
        EXPECT_EQ(after[(2 * 16 + 3) * 4 + 3], 0);
        EXPECT_EQ(after[(5 * 16 + 7) * 4 + 3], 0);
        EXPECT_EQ(after[(0 * 16 + 0) * 4 + 3], 255);
    } else if (c.Bits != 1) {
        EXPECT_EQ(after, before) << c.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngWriter,
    ::testing::Values(TWriteCase{"TrueColour", qm24RGB, 8, 3, 0, "RGB"},
                      TWriteCase{"TrueColourWithAlpha", qm24RGB, 8, 3, 1, "RGBA"},
                      TWriteCase{"OpaqueAlphaIsLeftOut", qm24RGB, 8, 3, 2, "RGB"},
                      TWriteCase{"PaletteWithTransparency", qm24RGB, 8, 1, 1, "P"},
                      TWriteCase{"BatchPaletteKeepsItsIndices", qm8p, 8, 1, 0, "P"},
                      TWriteCase{"BatchMonochrome", qm1g, 1, 1, 0, "1"},
                      TWriteCase{"OneBitFromACopy", qm24RGB, 1, 1, 0, "1"},
                      TWriteCase{"GreyStaysGrey", qm8g, 8, 1, 0, "L"}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST(PngWriter, PaletteImageKeepsItsOwnPaletteAndIndices) {
    TQmBitmap image(4, 2, qm8p);
    // The palette holds 16 entries, and the indices written below, 3 to 10, all fall inside it.
    image.PaletteBuffer().assign(16, TRGB{});
    for (int i = 0; i < 16; ++i) {
        image.SetPaletteEntry(i, RGBToColor(static_cast<std::uint8_t>(i * 16), 0,
                                            static_cast<std::uint8_t>(255 - i)));
    }
    for (std::int32_t y = 0; y < 2; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            image.RowPointer(y)[x] = static_cast<std::uint8_t>(y * 4 + x + 3);
        }
    }
    TQmMemoryStream out;
    TQmIOParams params;
    // Sets BitsPerSample and SamplesPerPixel from the format, so the writer is asked for an 8-bit
    // palette.
    params.UpdateBPSAndSPP(qm8p);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    WritePNGStream(out, image, params, progress);
    out.Seek(0);
    TQmBitmap back;
    TQmIOParams readParams;
    // Asks the reader to keep the palette format rather than expand to colour, so the indices can
    // be compared directly.
    readParams.NativePixelFormat = true;
    ReadPNGStream(out, back, readParams, progress);
    ASSERT_FALSE(aborting);
    ASSERT_EQ(back.PixelFormat(), qm8p);
    // Row 1 holds indices 7 to 10, which must come back unchanged rather than remapped.
    EXPECT_EQ(testing::RowBytes(back, 1), testing::RowBytes(image, 1));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(back.PaletteBuffer()[static_cast<std::size_t>(i)],
                  image.PaletteBuffer()[static_cast<std::size_t>(i)]);
    }
}

TEST(PngWriter, ChunkOrderResolutionAndTexts) {
    TQmBitmap image(8, 8, qm24RGB);
    PaintColours(image);
    image.AlphaChannel().Fill(255);
    image.AlphaChannel().RowPointer(0)[0] = 0;
    TQmIOParams params;
    // One sample per pixel with a transparent pixel asks for a palette, which brings the PLTE and
    // tRNS chunks.
    params.SamplesPerPixel = 1;
    params.SetDpiX(300);
    params.SetDpiY(300);
    params.PNG_TextKeys = {"Title", "Comment"};
    params.PNG_TextValues = {
        "Gr\xC3\xBC\xC3\x9F"
        "e",
        "\xE2\x82\xAC 5"};
    TQmMemoryStream out;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    WritePNGStream(out, image, params, progress);
    ASSERT_FALSE(aborting);
    // The two texts are expected in different chunk types, tEXt then iTXt, both before IDAT.
    const std::vector<std::string> expected = {"IHDR", "PLTE", "tRNS", "bKGD", "pHYs",
                                               "tEXt", "iTXt", "IDAT", "IEND"};
    EXPECT_EQ(ChunkTypes(out.Data()), expected);

    const auto& png = out.Data();
    // The end iterator minus one leaves out the literal's terminating zero. The match points at
    // the type, so the first data word is four bytes later.
    const auto phys = std::search(png.begin(), png.end(), std::begin("pHYs"), std::end("pHYs") - 1);
    ASSERT_NE(phys, png.end());
    const std::uint32_t ppm = (phys[4] << 24) | (phys[5] << 16) | (phys[6] << 8) | phys[7];
    // 300 dots per inch over 0.0254 metres per inch is 11811.02, stored as 11811 pixels per metre.
    EXPECT_EQ(ppm, 11811u);

    out.Seek(0);
    TQmBitmap back;
    TQmIOParams readParams;
    ReadPNGStream(out, back, readParams, progress);
    EXPECT_EQ(readParams.DpiX(), 300);
    EXPECT_EQ(readParams.PNG_TextKeys, params.PNG_TextKeys);
    EXPECT_EQ(readParams.PNG_TextValues, params.PNG_TextValues)
        << "Latin-1 and UTF-8 texts both survive";
}

TEST(PngReader, AspectRatioOnlyResolutionReadsAsTheDefault) {
    if (!fs::exists(PngSuite)) {
        GTEST_SKIP() << "PngSuite not found";
    }
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(
        image.Read((PngSuite / "cdsn2c08.png").string(), &params, false));  // pHYs 1 x 1, unit 0
    EXPECT_EQ(params.DpiX(), 300);
    EXPECT_EQ(params.DpiY(), 300);
}

TEST(PngWriter, InterlacedRoundTripStaysInterlaced) {
    // 33 x 17 is not a multiple of 8, so the last Adam7 blocks are partial; alpha 200 makes the
    // file carry an alpha channel.
    TQmBitmap image(33, 17, qm24RGB);
    PaintColours(image);
    image.AlphaChannel().Fill(200);
    TQmIOParams params;
    params.PNG_Interlaced = true;
    TQmMemoryStream out;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    WritePNGStream(out, image, params, progress);
    out.Seek(0);
    TQmBitmap back;
    TQmIOParams readParams;
    ReadPNGStream(out, back, readParams, progress);
    ASSERT_FALSE(aborting);
    EXPECT_TRUE(readParams.PNG_Interlaced);
    EXPECT_EQ(BitmapRGBA(back), BitmapRGBA(image));
    TQmMemoryStream again;
    // Writing with the params from the read shows the interlace flag they carry is honoured on
    // output.
    WritePNGStream(again, back, readParams, progress);
    // Byte 28 is the signature (8), the IHDR length and type (8), then width, height, depth,
    // colour type, compression and filter (12), which makes it the interlace byte.
    EXPECT_EQ(again.Data()[28], 1) << "IHDR interlace method";
}

TEST(PngDispatch, PngNamedJpgLoadsThroughDetection) {
    testing::TTempFolder folder;
    TQmBitmap image(5, 5, qm24RGB);
    PaintColours(image);
    const fs::path file = folder.Path() / "picture.jpg";
    // The type is passed explicitly, so the .jpg name does not choose the writer.
    ASSERT_TRUE(image.Write(file.string(), qmftPNG, nullptr));
    TQmBitmap back;
    TQmIOParams params;
    EXPECT_TRUE(back.Read(file.string(), &params, true));
    EXPECT_EQ(params.FileType, qmftPNG);
    // Without detection the .jpg name selects a reader that rejects PNG data, and FileType is
    // reset to 0.
    EXPECT_FALSE(back.Read(file.string(), &params, false));
    EXPECT_EQ(params.FileType, 0);
}

}  // namespace
}  // namespace quillmere
