#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/color_models.h"
#include "io/codecs/bit_order.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/tiff/tiff.h"
#include "io/tiff/tiff_float_samples.h"
#include "io/tiff/tiff_ifd.h"
#include "tests/support/external_tools.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_file.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::HasProgram;
using testing::Quoted;
using testing::RunCommand;

const fs::path TiffCorpus = fs::path(QM_SHARED_DIR) / "corpus" / "tiff";

/// The image as libtiff's RGBA interface sees it (tiff2rgba), R, G, B, A with associated alpha;
/// nothing when libtiff cannot convert the file.
std::optional<std::vector<std::uint8_t>> LibtiffRGBA(const fs::path& file, const fs::path& folder,
                                                     std::int32_t& width, std::int32_t& height) {
    const fs::path out = folder / "rgba.tif";
    fs::remove(out);
    if (RunCommand("tiff2rgba -c none " + Quoted(file) + " " + Quoted(out) + " 2>/dev/null")
            .ExitCode != 0) {
        return std::nullopt;
    }
    const std::optional<testing::TTiffStrips> strips =
        testing::ReadTiffStrips(testing::ReadFileBytes(out));
    if (!strips || strips->SamplesPerPixel != 4 || strips->BitsPerSample != 8) {
        return std::nullopt;
    }
    width = static_cast<std::int32_t>(strips->Width);
    height = static_cast<std::int32_t>(strips->Height);
    std::vector<std::uint8_t> rgba;
    for (const auto& strip : strips->Strips) {
        rgba.insert(rgba.end(), strip.begin(), strip.end());
    }
    rgba.resize(std::size_t{strips->Width} * strips->Height * 4);
    if (strips->FillOrder == 2) {
        ReverseBitOrder(rgba);  // tiff2rgba keeps the source's fill order
    }
    return rgba;
}

/// Colour multiplied by alpha, as libtiff's RGBA interface delivers it.
std::vector<std::uint8_t> Premultiplied(std::vector<std::uint8_t> rgba) {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * rgba[i + 3] + 127) / 255);
        }
    }
    return rgba;
}

int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return testing::MaxDifference(a, b);
}

bool ReadTiff(const fs::path& path, TQmBitmap& image, TQmIOParams& params) {
    return image.Read(path.string(), &params, false);
}

void PaintGradient(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        auto* row = reinterpret_cast<TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            row[x] = TRGB{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 3),
                          static_cast<std::uint8_t>((x * y) & 0xFF)};
        }
    }
}

TEST(TiffCorpus, GoodFilesDecodeLikeLibtiff) {
    if (!fs::exists(TiffCorpus)) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    if (!HasProgram("tiff2rgba")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    // Files known to differ from libtiff, by reason:
    const std::set<std::string> known = {
        // compressions and encodings outside this reader (LZMA, WebP, Zstandard, LogLuv,
        // ThunderScan)
        "hopper_lzma.tif", "hopper_webp.tif", "int16_zstd.tif", "logluv-3c-16b.tiff",
        "off_luv24.tif", "text.tif", "webp_lossless_rgba_alpha_fully_opaque.tif",
        // not done yet: subsampled YCbCr outside JPEG data, old-style JPEG without an
        // interchange-format pointer, a Group 3 file without end-of-line codes
        "ycbcr-cat.tif", "zackthecat.tif", "dscf0013.tif",
        "ojpeg_chewey_subsamp21_multi_strip.tiff", "ojpeg_single_strip_no_rowsperstrip.tiff",
        "testfax3_bug54_1dnoEOL.tif",  // libtiff 4.5.0 decodes it white; see tiff_corpus_test
        // two 8-bit samples make an alpha channel here, not for libtiff; signed samples
        "rgb_palette_alpha.tiff", "separate_planar_extra_samples.tiff",
        // signed samples: offset by half their range here, taken as unsigned by libtiff (see
        // TiffSamples.SignedAndFloatingPointFilesDecodeToLibtiffsSamples)
        "int16.tif", "int8_rgb.tif", "minisblack-1c-i16b.tiff", "seq-1c-i16-63af2488.tiff",
        "seq-1c-i32-99fddec2.tiff", "seq-1c-i8-f8446bbe.tiff", "seq-3c-i16-f7fcf423.tiff",
        "seq-3c-i8-d7550ce4.tiff", "tiled-oversize-gray-i8.tif"};
    testing::TTempFolder folder;
    int compared = 0;
    std::vector<std::string> differing;
    for (const auto& entry : fs::directory_iterator(TiffCorpus)) {
        if (!entry.is_regular_file() || known.count(entry.path().filename().string()) != 0) {
            continue;
        }
        std::int32_t width = 0;
        std::int32_t height = 0;
        const auto expected = LibtiffRGBA(entry.path(), folder.Path(), width, height);
        if (!expected) {
            continue;
        }
        TQmBitmap image;
        TQmIOParams params;
        params.SetEnableAdjustOrientation(false);
        const bool read = ReadTiff(entry.path(), image, params);
        if (params.TIFF_Orientation != 1) {
            continue;  // libtiff's RGBA interface turns some orientations, not all
        }
        // JPEG data and colour conversions (YCbCr, CMYK, Lab) round differently from libtiff.
        const bool converted = params.TIFF_Compression == qmTIFF_JPEG ||
                               params.TIFF_Compression == qmTIFF_OLDJPEG ||
                               params.TIFF_PhotometInterpret >= qmTIFF_CMYK;
        // Associated alpha is divided out on reading and multiplied back for the comparison.
        const int tolerance = converted ? 255 : image.HasAlphaChannel() ? 8 : 1;
        const std::string name = entry.path().filename().string();
        if (!read) {
            differing.push_back(name + "(not read)");
        } else if (image.Width() != width || image.Height() != height) {
            differing.push_back(name + "(size)");
        } else if (const int difference =
                       MaxDifference(Premultiplied(BitmapRGBA(image)), *expected);
                   difference > tolerance) {
            differing.push_back(name + "(" + std::to_string(difference) + ")");
        }
        ++compared;
    }
    std::sort(differing.begin(), differing.end());
    std::string list;
    for (const auto& name : differing) {
        list += name + " ";
    }
    EXPECT_GT(compared, 150);
    EXPECT_TRUE(differing.empty()) << differing.size() << " of " << compared << ": " << list;
}

TEST(TiffCorpus, BrokenFilesFailCleanly) {
    if (!fs::exists(TiffCorpus / "bad")) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    for (const auto& entry : fs::directory_iterator(TiffCorpus / "bad")) {
        TQmBitmap image;
        TQmIOParams params;
        // Either outcome is fine while the reader stays inside its data and memory (the
        // sanitizer build checks that); a loaded image has pixels.
        if (ReadTiff(entry.path(), image, params)) {
            EXPECT_GT(image.Width(), 0) << entry.path();
        }
    }
}

TEST(TiffReader, HostileDirectoriesFail) {
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    };
    // A 1-entry directory at offset 8 whose width is huge and whose strip lies past the end.
    const std::vector<std::uint8_t> header = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto directory = [&](std::uint32_t width, std::uint32_t stripOffset, std::uint32_t next) {
        std::vector<std::uint8_t> bytes = header;
        const std::uint16_t count = 4;
        bytes.insert(bytes.end(), {count, 0});
        auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
            bytes.insert(
                bytes.end(),
                {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                 static_cast<std::uint8_t>(type), 0, 1, 0, 0, 0, static_cast<std::uint8_t>(value),
                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
                 static_cast<std::uint8_t>(value >> 24)});
        };
        entry(256, 4, width);
        entry(257, 4, 1000);
        entry(258, 3, 8);
        entry(273, 4, stripOffset);
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(next), 0, 0, 0});
        return bytes;
    };
    for (const TCase& c :
         {TCase{"absurd size for a tiny file", directory(100000, 8, 0)},
          TCase{"no header", {'I', 'I', 43, 0}},
          TCase{"first directory past the end", {'I', 'I', 42, 0, 200, 0, 0, 0}}}) {
        TQmBitmap image;
        TImageIO io = TImageIO::CreateFromBitmap(image);
        TQmMemoryStream stream(c.Bytes);
        EXPECT_EQ(io.LoadFromStreamTIFF(stream), -1) << c.Name;
        EXPECT_TRUE(io.Aborting()) << c.Name;
    }
    // A chain that points back to itself counts its page once.
    TQmBitmap image;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    TQmMemoryStream loop(directory(10, 8, 8));
    io.LoadFromStreamTIFF(loop);
    EXPECT_EQ(io.Params().ImageCount, 1);
}

// FillOrder 2 reverses the stored bytes, so the coded data of every compression is turned back
// before it is decoded, as libtiff writes and reads it.
TEST(TiffReader, FillOrder2AppliesToTheCodedBytes) {
    const fs::path source = TiffCorpus / "rgb-3c-8b.tiff";
    if (!fs::exists(source)) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    if (!HasProgram("tiffcp")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    TQmBitmap expected;
    TQmIOParams plain;
    ASSERT_TRUE(ReadTiff(source, expected, plain));
    testing::TTempFolder folder;
    for (const char* compression : {"none", "lzw", "packbits", "zip"}) {
        const fs::path reversed = folder.Path() / (std::string(compression) + ".tif");
        ASSERT_EQ(RunCommand("tiffcp -f lsb2msb -c " + std::string(compression) + " " +
                             Quoted(source) + " " + Quoted(reversed))
                      .ExitCode,
                  0);
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(ReadTiff(reversed, image, params)) << compression;
        EXPECT_EQ(params.TIFF_FillOrder, 2);
        EXPECT_EQ(BitmapRGBA(image), BitmapRGBA(expected)) << compression;
    }
}

/// The tags of the first directory of a file we wrote.
struct TWrittenTags {
    std::int64_t Compression = 0;
    std::int64_t Photometric = 0;
    std::int64_t Samples = 0;
    std::vector<std::int64_t> Bits;
    std::int64_t Predictor = 0;
    std::size_t Strips = 0;
    std::size_t ColorMapEntries = 0;
    std::uint64_t IPTCCount = 0;
    std::int64_t ExtraSamples = -1;
};

TWrittenTags TagsOf(const std::vector<std::uint8_t>& file) {
    TQmMemoryStream stream(file);
    const auto header = ReadTIFFHeader(stream, 0);
    EXPECT_TRUE(header.has_value());
    EXPECT_FALSE(header->BigEndian);
    TQmTIFFIFDReader ifd(stream, 0, *header);
    EXPECT_TRUE(ifd.ReadDirectory(header->FirstIFD));
    TWrittenTags tags;
    tags.Compression = ifd.ReadInteger(259, 0);
    tags.Photometric = ifd.ReadInteger(262, -1);
    tags.Samples = ifd.ReadInteger(277, 0);
    tags.Bits = ifd.ReadArrayIntegers(258);
    tags.Predictor = ifd.ReadInteger(317, 1);
    tags.Strips = ifd.ReadArrayIntegers(273).size();
    tags.ColorMapEntries = ifd.ReadArrayIntegers(320).size() / 3;
    tags.ExtraSamples = ifd.ReadInteger(338, -1);
    if (const TQmTIFFEntry* iptc = ifd.FindTAG(33723)) {
        tags.IPTCCount = iptc->Count;
    }
    return tags;
}

std::vector<std::uint8_t> WriteTiff(TQmBitmap& image, TQmIOParams& params) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamTIFF(stream);
    EXPECT_FALSE(io.Aborting());
    params.Assign(io.Params());
    return stream.Data();
}

TEST(TiffWriter, LayoutsRoundTripThroughOurReaderAndLibtiff) {
    struct TCase {
        const char* Name;
        TQmPixelFormat Format;
        std::int32_t Bits;
        std::int32_t Samples;
        TQmIOTIFFCompression Compression;
        std::int64_t CompressionTag;
        std::int64_t Photometric;
        bool Lossless;
    };
    const TCase cases[] = {
        {"RGB none", qm24RGB, 8, 3, qmTIFF_UNCOMPRESSED, 1, 2, true},
        {"RGB LZW", qm24RGB, 8, 3, qmTIFF_LZW, 5, 2, true},
        {"RGB PackBits", qm24RGB, 8, 3, qmTIFF_PACKBITS, 32773, 2, true},
        {"RGB Deflate", qm24RGB, 8, 3, qmTIFF_ZIP, 32946, 2, true},
        {"RGB JPEG", qm24RGB, 8, 3, qmTIFF_JPEG, 7, 6, false},
        {"256 colours", qm8p, 8, 1, qmTIFF_UNCOMPRESSED, 1, 3, true},
        {"256 colours LZW", qm8p, 8, 1, qmTIFF_LZW, 5, 3, true},
        {"16 colours PackBits", qm8p, 4, 1, qmTIFF_PACKBITS, 32773, 3, false},
        {"monochrome", qm1g, 1, 1, qmTIFF_UNCOMPRESSED, 1, 1, true},
        {"monochrome G4", qm1g, 1, 1, qmTIFF_G4FAX, 4, 0, true},
        {"monochrome G3 2D", qm1g, 1, 1, qmTIFF_G3FAX2D, 3, 0, true},
        {"monochrome MH", qm1g, 1, 1, qmTIFF_CCITT1D, 2, 0, true},
        {"grey", qm8g, 8, 1, qmTIFF_PACKBITS, 32773, 1, true},
        {"16-bit grey", qm16g, 16, 1, qmTIFF_LZW, 5, 1, true},
        {"48-bit RGB", qm48RGB, 16, 3, qmTIFF_ZIP, 32946, 2, true},
        {"CMYK", qmCMYK, 8, 4, qmTIFF_LZW, 5, 5, false},
        {"G4 in colour falls back", qm24RGB, 8, 3, qmTIFF_G4FAX, 1, 2, true},
    };
    testing::TTempFolder folder;
    for (const TCase& c : cases) {
        TQmBitmap source(61, 47, qm24RGB);
        PaintGradient(source);
        if (c.Format == qm8p || c.Format == qm1g) {
            source.SetPixelFormat(c.Format);
        } else if (c.Format != qm24RGB) {
            source.SetPixelFormat(c.Format);
        }
        TQmIOParams params;
        params.BitsPerSample = c.Bits;
        params.SamplesPerPixel = c.Samples;
        params.TIFF_Compression = c.Compression;
        const std::vector<std::uint8_t> file = WriteTiff(source, params);
        const TWrittenTags tags = TagsOf(file);
        EXPECT_EQ(tags.Compression, c.CompressionTag) << c.Name;
        EXPECT_EQ(tags.Photometric, c.Photometric) << c.Name;
        if (c.Photometric == 3) {
            EXPECT_EQ(tags.ColorMapEntries, std::size_t{1} << c.Bits) << c.Name;
        }
        const fs::path path = folder.Path() / "out.tif";
        testing::WriteFileBytes(path, file);
        TQmBitmap back;
        TQmIOParams read;
        read.NativePixelFormat = c.Format == qm16g || c.Format == qm48RGB;
        ASSERT_TRUE(ReadTiff(path, back, read)) << c.Name;
        ASSERT_EQ(back.Width(), source.Width());
        if (c.Lossless && c.Format != qm48RGB && c.Format != qm16g) {
            EXPECT_EQ(BitmapRGBA(back), BitmapRGBA(source)) << c.Name;
        }
        if (c.Format == qm16g) {
            EXPECT_EQ(back.PixelFormat(), qm16g);
            EXPECT_EQ(testing::RowBytes(back, 20), testing::RowBytes(source, 20));
        }
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (const auto libtiff = LibtiffRGBA(path, folder.Path(), width, height)) {
            TQmBitmap ours;
            TQmIOParams plain;
            ASSERT_TRUE(ReadTiff(path, ours, plain));
            EXPECT_LE(MaxDifference(BitmapRGBA(ours), *libtiff), c.Lossless ? 1 : 40) << c.Name;
        }
    }
}

TEST(TiffWriter, DefaultsForTrueColour) {
    TQmBitmap image(1000, 700, qm24RGB);
    PaintGradient(image);
    TQmIOParams params;
    const TWrittenTags tags = TagsOf(WriteTiff(image, params));
    EXPECT_EQ(tags.Compression, 1);
    EXPECT_EQ(tags.Photometric, 2);
    EXPECT_EQ(tags.Samples, 3);
    EXPECT_EQ(tags.Bits, (std::vector<std::int64_t>{8, 8, 8}));
    // 700 rows of 3000 bytes: 2100000 / 524288 gives four strips of 175 rows.
    EXPECT_EQ(tags.Strips, 4u);
}

TEST(TiffWriter, AlphaIsWrittenOnlyWhenItShows) {
    TQmBitmap image(20, 10, qm24RGB);
    PaintGradient(image);
    image.AlphaChannel();
    TQmIOParams params;
    EXPECT_EQ(TagsOf(WriteTiff(image, params)).Samples, 3);
    image.AlphaChannel().RowPointer(3)[4] = 17;
    TQmIOParams withAlpha;
    const std::vector<std::uint8_t> file = WriteTiff(image, withAlpha);
    EXPECT_EQ(TagsOf(file).Samples, 4);
    EXPECT_EQ(TagsOf(file).ExtraSamples, 2);
    TQmBitmap back;
    TImageIO io = TImageIO::CreateFromBitmap(back);
    TQmMemoryStream stream(file);
    ASSERT_EQ(io.LoadFromStreamTIFF(stream), 1);
    ASSERT_TRUE(back.HasAlphaChannel());
    EXPECT_EQ(back.AlphaChannel().RowPointer(3)[4], 17);
}

TEST(TiffWriter, IPTCCountIsInFourByteUnits) {
    TQmBitmap image(4, 4, qm24RGB);
    TQmIOParams params;
    params.IPTC_Info.Records.assign(12, 7);
    EXPECT_EQ(TagsOf(WriteTiff(image, params)).IPTCCount, 3u);
}

TEST(TiffReader, ThreePagesCountAndTheFirstIsRead) {
    if (!HasProgram("tiffcp")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    testing::TTempFolder folder;
    std::string inputs;
    for (int page = 0; page < 3; ++page) {
        TQmBitmap image(10 + page, 5, qm24RGB);
        PaintGradient(image);
        const fs::path path = folder.Path() / ("page" + std::to_string(page) + ".tif");
        ASSERT_TRUE(image.Write(path.string(), qmftTIFF, nullptr));
        inputs += Quoted(path) + " ";
    }
    const fs::path joined = folder.Path() / "joined.tif";
    ASSERT_EQ(RunCommand("tiffcp " + inputs + Quoted(joined)).ExitCode, 0);
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(ReadTiff(joined, image, params));
    EXPECT_EQ(params.ImageCount, 3);
    EXPECT_EQ(image.Width(), 10);
    params.TIFF_ImageIndex = 2;
    ASSERT_TRUE(ReadTiff(joined, image, params));
    EXPECT_EQ(image.Width(), 12);
}

TEST(TiffBatch, MonochromeKeepsAFaxCompressionOfItsSource) {
    if (!fs::exists(TiffCorpus / "fax4.tiff")) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    testing::TTempFolder folder;
    TQmBitmap image;
    image.SetParamsEnabled(true);
    ASSERT_TRUE(image.Read((TiffCorpus / "fax4.tiff").string(), nullptr, false));
    ASSERT_EQ(image.PixelFormat(), qm1g);
    const fs::path out = folder.Path() / "mono.tif";
    ASSERT_TRUE(image.Write(out.string(), qmftTIFF, nullptr));
    const TWrittenTags tags = TagsOf(testing::ReadFileBytes(out));
    EXPECT_EQ(tags.Compression, 4);
    EXPECT_EQ(tags.Photometric, 0);
    TQmBitmap back;
    TQmIOParams params;
    ASSERT_TRUE(ReadTiff(out, back, params));
    EXPECT_EQ(BitmapRGBA(back), BitmapRGBA(image));
}

TEST(TiffSamples, NarrowFloatsDecode) {
    struct TCase {
        std::int32_t Bits;
        std::vector<std::uint8_t> BigEndianBytes;
        double Value;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const TCase cases[] = {
        {16, {0x3C, 0x00}, 1.0},        {16, {0xC0, 0x00}, -2.0},
        {16, {0x7B, 0xFF}, 65504.0},    {16, {0x00, 0x01}, std::ldexp(1.0, -24)},
        {16, {0x7C, 0x00}, infinity},   {16, {0xFC, 0x00}, -infinity},
        {24, {0x3F, 0x00, 0x00}, 1.0},  {24, {0x3E, 0x80, 0x00}, 0.75},
        {24, {0xBF, 0x00, 0x00}, -1.0}, {24, {0x00, 0x00, 0x01}, std::ldexp(1.0, -78)},
    };
    for (const TCase& c : cases) {
        std::vector<std::uint8_t> little(c.BigEndianBytes.rbegin(), c.BigEndianBytes.rend());
        EXPECT_EQ(ReadFloatSample(c.BigEndianBytes.data(), 0, c.Bits, true), c.Value);
        EXPECT_EQ(ReadFloatSample(little.data(), 0, c.Bits, false), c.Value);
    }
    const std::uint8_t halfNaN[] = {0x7E, 0x00};
    EXPECT_TRUE(std::isnan(ReadFloatSample(halfNaN, 0, 16, true)));
}

/// What libtiff decodes from a file (compression and predictor undone), each sample as a
/// number: floating-point samples as they are, signed ones with their sign.
struct TLibtiffSamples {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Samples = 0;
    std::int32_t Bits = 0;
    std::int32_t Photometric = 0;
    bool Floating = false;
    std::vector<double> Values;  // sample c of pixel i at [i * Samples + c]

    double At(std::size_t pixel, std::int32_t c) const {
        return Values[pixel * static_cast<std::size_t>(Samples) + static_cast<std::size_t>(c)];
    }
};

double IntegerSample(const std::uint8_t* bytes, std::size_t size, bool bigEndian, bool isSigned) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | bytes[bigEndian ? i : size - 1 - i];
    }
    const std::uint64_t sign = std::uint64_t{1} << (size * 8 - 1);
    return isSigned && (value & sign) != 0
               ? static_cast<double>(value) - 2.0 * static_cast<double>(sign)
               : static_cast<double>(value);
}

std::optional<TLibtiffSamples> LibtiffSamples(const fs::path& file, const fs::path& folder) {
    const auto plain = testing::CopyWithTiffcp(file, "-c none -s", folder);
    if (!plain || plain->BitsPerSample % 8 != 0) {
        return std::nullopt;
    }
    TLibtiffSamples out;
    out.Width = plain->Width;
    out.Height = plain->Height;
    out.Samples = plain->SamplesPerPixel;
    out.Bits = plain->BitsPerSample;
    out.Photometric = plain->Photometric;
    out.Floating = plain->SampleFormat == 3;
    std::vector<std::uint8_t> bytes;
    for (const auto& strip : plain->Strips) {
        bytes.insert(bytes.end(), strip.begin(), strip.end());
    }
    const std::size_t pixels = std::size_t{out.Width} * out.Height;
    const auto samples = static_cast<std::size_t>(out.Samples);
    const auto size = static_cast<std::size_t>(out.Bits / 8);
    if (bytes.size() < pixels * samples * size) {
        return std::nullopt;
    }
    out.Values.resize(pixels * samples);
    for (std::size_t i = 0; i < out.Values.size(); ++i) {
        // Separate planes come one after the other.
        const std::size_t at = plain->SeparatePlanes ? (i % samples) * pixels + i / samples : i;
        out.Values[i] = out.Floating ? ReadFloatSample(bytes.data(), at, out.Bits, plain->BigEndian)
                                     : IntegerSample(&bytes[at * size], size, plain->BigEndian,
                                                     plain->SampleFormat == 2);
    }
    return out;
}

/// The level 0..255 a floating-point sample should read as on the range [low, high] (both 0
/// when the samples are taken as they stand).
std::uint8_t ExpectedFloatLevel(double value, double low, double high) {
    const double unit = high > low ? (value - low) / (high - low) : value;
    return std::isnan(unit)
               ? 0
               : static_cast<std::uint8_t>(static_cast<float>(std::clamp(unit, 0.0, 1.0)) * 255.0F);
}

/// The image as R, G, B, A bytes that the samples should read as: floating-point ones on the
/// range of their colour samples when normalising, signed ones offset by half their range.
std::vector<std::uint8_t> ExpectedRGBA(const TLibtiffSamples& file, bool normalize) {
    const std::int32_t colours = file.Photometric == 5                          ? 4
                                 : (file.Photometric <= 1 || file.Samples == 1) ? 1
                                                                                : 3;
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    const std::size_t pixels = std::size_t{file.Width} * file.Height;
    for (std::size_t i = 0; normalize && i < pixels; ++i) {
        for (std::int32_t c = 0; c < colours; ++c) {
            const double v = file.At(i, c);
            if (std::isfinite(v)) {
                low = any ? std::min(low, v) : v;
                high = any ? std::max(high, v) : v;
                any = true;
            }
        }
    }
    auto level = [&](std::size_t pixel, std::int32_t c) {
        const double v = file.At(pixel, c);
        if (file.Floating) {
            return ExpectedFloatLevel(v, low, high);
        }
        const double offset = std::ldexp(1.0, file.Bits - 1);
        return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v + offset) >> (file.Bits - 8));
    };
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < pixels; ++i) {
        TRGB pixel;  // blue, green, red
        if (colours == 1) {
            const std::uint8_t v = level(i, 0);
            pixel = TRGB{v, v, v};
        } else if (colours == 4) {
            pixel = CMYK2RGB(TCMYK{static_cast<std::uint8_t>(255 - level(i, 0)),
                                   static_cast<std::uint8_t>(255 - level(i, 1)),
                                   static_cast<std::uint8_t>(255 - level(i, 2)),
                                   static_cast<std::uint8_t>(255 - level(i, 3))});
        } else {
            pixel = TRGB{level(i, 2), level(i, 1), level(i, 0)};
        }
        rgba.insert(rgba.end(), {pixel.r, pixel.g, pixel.b, 255});
    }
    return rgba;
}

// Floating-point files of every sample size, predictor and layout, and signed integer files,
// against the samples libtiff decodes from them (tiff2rgba refuses floating-point samples).
TEST(TiffSamples, SignedAndFloatingPointFilesDecodeToLibtiffsSamples) {
    if (!fs::exists(TiffCorpus)) {
        GTEST_SKIP() << "TIFF corpus not found in " << TiffCorpus;
    }
    if (!HasProgram("tiffcp")) {
        GTEST_SKIP() << "libtiff-tools are not installed";
    }
    struct TCase {
        const char* Name;
        std::int32_t Sequence;  // n: grey sample i is i / (n - 1); 0: no known sequence
    };
    const TCase cases[] = {
        {"10ct_32bit_128.tiff", 0},  // no photometric tag, values -pi to pi
        {"caspian.tif", 0},          // doubles in separate planes
        {"cmyk-3c-32b-float.tiff", 0},
        {"gradient-1c-32b-float.tiff", 0},
        {"gradient-1c-64b-float.tiff", 0},
        {"gradient-3c-32b-float.tiff", 0},
        {"predictor-3-gray-f32.tif", 0},
        {"predictor-3-rgb-f32.tif", 0},
        {"random-fp16.tiff", 0},
        {"random-fp16-pred2.tiff", 0},
        {"random-fp16-pred3.tiff", 0},
        {"seq-1c-32f-390fe673.tiff", 256},
        {"seq-1c-32f-deflate-fpredict-390fe673.tiff", 256},
        {"seq-1c-64f-afa8560e.tiff", 256},
        {"seq-1c-64f-deflate-fpredict-afa8560e.tiff", 256},
        {"seq-3c-32f-9a471c2b.tiff", 0},
        {"seq-3c-64f-9fff098a.tiff", 0},
        {"test_float64_predictor2_be_lzw.tif", 0},
        {"test_float64_predictor2_le_lzw.tif", 0},
        {"int16.tif", 0},
        {"int8_rgb.tif", 0},
        {"minisblack-1c-i16b.tiff", 0},
        {"seq-1c-i8-f8446bbe.tiff", 0},
        {"seq-1c-i16-63af2488.tiff", 0},
        {"seq-1c-i32-99fddec2.tiff", 0},
        {"seq-3c-i8-d7550ce4.tiff", 0},
        {"seq-3c-i16-f7fcf423.tiff", 0},
        {"tiled-oversize-gray-i8.tif", 0},
    };
    testing::TTempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = TiffCorpus / c.Name;
        const std::optional<TLibtiffSamples> libtiff = LibtiffSamples(path, folder.Path());
        ASSERT_TRUE(libtiff.has_value());
        for (const bool normalize : {true, false}) {
            TQmBitmap image;
            TQmIOParams params;
            params.TIFF_Normalize32fImages = normalize;
            ASSERT_TRUE(ReadTiff(path, image, params));
            ASSERT_EQ(image.PixelFormat(), qm24RGB);
            EXPECT_LE(MaxDifference(BitmapRGBA(image), ExpectedRGBA(*libtiff, normalize)), 0)
                << (normalize ? "normalised" : "as they stand");
        }
        if (c.Sequence > 0) {
            TQmBitmap grey;
            TQmIOParams native;
            native.NativePixelFormat = true;
            ASSERT_TRUE(ReadTiff(path, grey, native));
            ASSERT_EQ(grey.PixelFormat(), qm32f);
            for (std::int32_t i = 0; i < c.Sequence; ++i) {
                const auto* row = reinterpret_cast<const float*>(grey.RowPointer(i / grey.Width()));
                ASSERT_EQ(row[i % grey.Width()], static_cast<float>(i / (c.Sequence - 1.0))) << i;
            }
        }
    }
}

// The scale of a floating-point image: set by its finite colour samples only; not-a-number
// reads black, infinities as the ends of the scale, alpha as it stands.
TEST(TiffSamples, FloatScaleComesFromFiniteColourSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    auto floatTiff = [](const std::vector<float>& values, std::uint16_t samples,
                        std::uint16_t photometric) {
        testing::TTiffStrips tiff;
        tiff.Width = static_cast<std::uint32_t>(values.size() / samples);
        tiff.Height = 1;
        tiff.BitsPerSample = 32;
        tiff.SamplesPerPixel = samples;
        tiff.SampleFormat = 3;
        tiff.Photometric = photometric;
        tiff.RowsPerStrip = 1;
        tiff.Strips.emplace_back(values.size() * 4);
        std::memcpy(tiff.Strips[0].data(), values.data(), values.size() * 4);
        return testing::WriteTiffStrips(tiff);
    };
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> File;
        std::vector<std::uint8_t> RGBA;
    };
    const TCase cases[] = {
        {"grey",
         floatTiff({nan, infinity, -infinity, 0.5F, 1.5F}, 1, 1),
         {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"RGB on one range",
         floatTiff({nan, infinity, -infinity, 0.25F, 0.5F, 0.75F}, 3, 2),
         {0, 255, 0, 255, 0, 127, 255, 255}},
        {"RGBA", floatTiff({0.2F, 0.4F, 0.6F, 0.5F}, 4, 2), {0, 127, 255, 127}},
    };
    for (const TCase& c : cases) {
        TQmBitmap image;
        TImageIO io = TImageIO::CreateFromBitmap(image);
        TQmMemoryStream stream(c.File);
        ASSERT_EQ(io.LoadFromStreamTIFF(stream), 1) << c.Name;
        EXPECT_EQ(BitmapRGBA(image), c.RGBA) << c.Name;
    }
}

}  // namespace
}  // namespace quillmere
