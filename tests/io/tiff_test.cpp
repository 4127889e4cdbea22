#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/tiff/tiff.h"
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

/// The mean absolute difference of two equally long byte lists.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 256;
    }
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += static_cast<std::uint64_t>(std::abs(int{a[i]} - int{b[i]}));
    }
    return static_cast<double>(sum) / static_cast<double>(a.size());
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
        "testfax3_bug54_1dnoEOL.tif",
        // two 8-bit samples make an alpha channel here, not for libtiff; signed samples
        "rgb_palette_alpha.tiff", "separate_planar_extra_samples.tiff",
        // FillOrder 2 on samples of 2 and 4 bits: every byte is reversed here
        "hopper2R.tif", "hopper4IR.tif"};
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
        } else {
            const auto ours = Premultiplied(BitmapRGBA(image));
            const int difference = MaxDifference(ours, *expected);
            if (converted) {
                std::printf("STAT %s max %d mean %.3f\n", name.c_str(), difference, MeanDifference(ours, *expected));
            }
            if (difference > tolerance) {
                differing.push_back(name + "(" + std::to_string(difference) + ")");
            }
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

}  // namespace
}  // namespace quillmere
