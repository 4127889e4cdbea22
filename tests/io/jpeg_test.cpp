/*
 * Exercises the JPEG reader and writer against a shared corpus and against files written in
 * memory. Decodes are compared with Pillow and quality estimates with ImageMagick, when those
 * tools are installed. Loads and saves go through a TImageIO built on the bitmap: the caller's
 * parameters are copied in before the call and back out after it, so each test can inspect what
 * the codec set. Segments walks the markers ahead of the first scan, so tests can check which
 * application segments and profile chunks the writer emitted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/jpeg/jpeg.h"
#include "tests/support/external_tools.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::TPillowImage;

const fs::path JpegCorpus = fs::path(QM_SHARED_DIR) / "corpus" / "jpeg";

// Skips the enclosing test rather than failing it. Because it expands to a bare if statement, it
// must be used as a whole statement inside a test body.
#define REQUIRE_CORPUS()                                           \
    if (!fs::exists(JpegCorpus)) {                                 \
        GTEST_SKIP() << "JPEG corpus not found in " << JpegCorpus; \
    }

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, not an
// error.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// Loads through the dispatcher from memory; answers whether the load succeeded.
bool LoadBytes(const std::vector<std::uint8_t>& bytes, TQmBitmap& image, TQmIOParams& params) {
    // The caller's set is assigned into the dispatcher's set, and the result is copied back even
    // when the load fails, so the caller sees whatever the reader filled in.
    TQmMemoryStream stream(bytes);
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    const bool loaded = io.LoadFromStreamJpeg(stream);
    params.Assign(io.Params());
    return loaded;
}

// Uses the same copy in and copy out as LoadBytes. The outcome of the save is checked only through
// Aborting, which must stay false.
std::vector<std::uint8_t> SaveBytes(TQmBitmap& image, TQmIOParams& params) {
    TQmMemoryStream stream;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    io.SaveToStreamJpeg(stream);
    EXPECT_FALSE(io.Aborting());
    params.Assign(io.Params());
    return stream.Data();
}

/// The segments of a JPEG file before its first scan: marker code and payload.
std::vector<std::pair<int, std::vector<std::uint8_t>>> Segments(
    const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::pair<int, std::vector<std::uint8_t>>> segments;
    // Starts after the two-byte start-of-image marker. It stops at the start-of-scan marker 0xFF
    // 0xDA, at the end of the buffer, or at any byte that is not 0xFF.
    for (std::size_t pos = 2;
         pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA;) {
        // The big-endian length counts its own two bytes but not the marker. The payload therefore
        // runs from pos + 4 to pos + 2 + length: a length of 16 gives 14 payload bytes and puts
        // the next marker at pos + 18.
        const std::size_t length = (jpeg[pos + 2] << 8) | jpeg[pos + 3];
        segments.emplace_back(jpeg[pos + 1],
                              std::vector<std::uint8_t>(
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(pos + 2 + length)));
        pos += 2 + length;
    }
    return segments;
}

// Sums the absolute byte differences over the shorter buffer but divides by the size of a, so both
// buffers are expected to be the same size. An empty a gives 0.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += std::abs(int{a[i]} - int{b[i]});
    }
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// Writes three bytes per pixel, so it suits only 24-bit images. The first byte grows with x and
// the second with y in steps of 4, reaching 60 on the 16-pixel images used here; the third is
// always 128.
void PaintColours(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            std::uint8_t* p = image.RowPointer(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(y * 4);
            p[2] = 128;
        }
    }
}

// For each kind, _1 is the upright reference, read without adjustment. Files 2 to 8 are read with
// adjustment on and must report orientation 1 and match the reference in size. Their pixels must
// match within a mean difference of 4, which allows for the lossy coding of each file.
TEST(JpegCorpus, OrientationSamplesComeOutUpright) {
    REQUIRE_CORPUS();
    for (const char* kind : {"Landscape", "Portrait"}) {
        TQmBitmap reference;
        TQmIOParams params;
        ASSERT_TRUE(
            reference.Read((JpegCorpus / (std::string(kind) + "_1.jpg")).string(), &params, false));
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const fs::path file =
                JpegCorpus / (std::string(kind) + "_" + std::to_string(orientation) + ".jpg");
            TQmBitmap image;
            TQmIOParams readParams;
            readParams.SetEnableAdjustOrientation(true);
            ASSERT_TRUE(image.Read(file.string(), &readParams, false)) << file;
            EXPECT_EQ(readParams.EXIF_Orientation, 1) << file;
            ASSERT_EQ(image.Width(), reference.Width()) << file;
            ASSERT_EQ(image.Height(), reference.Height()) << file;
            EXPECT_LT(MeanDifference(BitmapRGBA(image), BitmapRGBA(reference)), 4.0) << file;
        }
    }
}

// Pillow decodes every file in one call, and the test is skipped if it cannot run. Each of our
// decodes must match Pillow's width and stay within 1 of its RGBA bytes.
TEST(JpegCorpus, DecodesLikePillow) {
    REQUIRE_CORPUS();
    const std::vector<std::string> names = {"hopper.jpg",
                                            "hopper_gray.jpg",
                                            "jpg-progressive.jpg",
                                            "bpp24-ycbcr.422.jpeg",
                                            "bpp24-ycbcr.444.jpeg",
                                            "bpp24-rgb.jpeg",
                                            "jpegsuite-progressive-32x32x8_ycbcr.jpg",
                                            "jpegsuite-baseline-32x32x8_rgb.jpg",
                                            "jpg-size-33x33.jpg",
                                            "restarts.jpg",
                                            "grayscale_24x16_sampling2x2.jpg",
                                            "non-interleaved-mcu.jpg",
                                            "spectral_selection.jpg"};
    std::vector<fs::path> files;
    for (const std::string& name : names) {
        files.push_back(JpegCorpus / name);
    }
    std::vector<TPillowImage> expected;
    if (!testing::DecodeWithPillow(files, expected)) {
        GTEST_SKIP() << "python3 with Pillow is not installed";
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(image.Read(files[i].string(), &params, false)) << names[i];
        ASSERT_EQ(image.Width(), expected[i].Width) << names[i];
        EXPECT_LE(testing::MaxDifference(BitmapRGBA(image), expected[i].RGBA), 1) << names[i];
    }
}

// Whatever colour space a file is stored in, the reader reports it in JPEG_ColorSpace and hands
// back 24-bit RGB in each case.
TEST(JpegCorpus, CmykYcckAndGreyFilesRead) {
    REQUIRE_CORPUS();
    struct TCase {
        const char* Name;
        TQmIOJPEGColorspace ColorSpace;
    };
    for (const TCase& c :
         {TCase{"jpg-cmyk-1.jpg", qmJPEG_CMYK}, TCase{"buggie-cmyk.jpg", qmJPEG_YCbCrK},
          TCase{"ycck-2111.jpg", qmJPEG_YCbCrK}, TCase{"hopper_gray.jpg", qmJPEG_GRAYLEV}}) {
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(image.Read((JpegCorpus / c.Name).string(), &params, false)) << c.Name;
        EXPECT_EQ(params.JPEG_ColorSpace, c.ColorSpace) << c.Name;
        EXPECT_EQ(image.PixelFormat(), qm24RGB) << c.Name;
    }
}

// Three tiers apply. Every file under bad must merely return. The huge, truncated and empty files
// must fail. Files whose only damage is deeply nested or looping EXIF directories must still load.
TEST(JpegCorpus, BrokenFilesFailWithoutHarm) {
    REQUIRE_CORPUS();
    for (const auto& entry : fs::directory_iterator(JpegCorpus / "bad")) {
        TQmBitmap image;
        TQmIOParams params;
        image.Read(entry.path().string(), &params, false);  // must return, whatever it answers
    }
    for (const char* bomb : {"bomb-65500x65500.jpg", "bomb-progressive-65500x65500.jpg",
                             "truncated.jpg", "empty.jpg"}) {
        TQmBitmap image;
        TQmIOParams params;
        EXPECT_FALSE(image.Read((JpegCorpus / "bad" / bomb).string(), &params, false)) << bomb;
    }
    for (const char* damagedMetadata :
         {"corrupt-exif-deep-ifds.jpg", "corrupt-exif-recursive-ifd.jpg"}) {
        TQmBitmap image;
        TQmIOParams params;
        EXPECT_TRUE(image.Read((JpegCorpus / "bad" / damagedMetadata).string(), &params, false))
            << damagedMetadata;
    }
}

// 20 bytes of filler before the image still load while 200 do not, so the reader's search for the
// start marker gives up somewhere between the two.
TEST(JpegReader, LeadingGarbageWithinTheSearchWindowOnly) {
    REQUIRE_CORPUS();
    const std::vector<std::uint8_t> jpeg = FileBytes(JpegCorpus / "hopper.jpg");
    for (const auto& [garbage, loads] : {std::pair{20, true}, std::pair{200, false}}) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(garbage), 0x55);
        bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
        TQmBitmap image;
        TQmIOParams params;
        EXPECT_EQ(LoadBytes(bytes, image, params), loads) << garbage;
    }
}

// params still holds what the full load wrote and is passed into the truncated load. With two
// thirds of the bytes the load fails, but the bitmap keeps its full height, and row 5 matches the
// full decode.
TEST(JpegReader, TruncatedFileKeepsTheDecodedRowsAndFails) {
    REQUIRE_CORPUS();
    const std::vector<std::uint8_t> jpeg = FileBytes(JpegCorpus / "hopper.jpg");
    TQmBitmap full;
    TQmIOParams params;
    ASSERT_TRUE(LoadBytes(jpeg, full, params));
    const std::vector<std::uint8_t> cut(
        jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3));
    TQmBitmap image;
    EXPECT_FALSE(LoadBytes(cut, image, params));
    ASSERT_EQ(image.Height(), full.Height());
    EXPECT_EQ(testing::RowBytes(image, 5), testing::RowBytes(full, 5));
}

TEST(JpegDensity, ResolutionRules) {
    TQmBitmap image(16, 16, qm24RGB);
    PaintColours(image);
    TQmIOParams params;
    params.SetDpiX(0);
    params.SetDpiY(0);
    std::vector<std::uint8_t> jpeg = SaveBytes(image, params);
    // These offsets assume the JFIF APP0 comes straight after the start marker. Marker (2),
    // segment marker (2), length (2), identifier (5) and version (2) put the density unit at byte
    // 13 and the X and Y densities at bytes 14 and 16.
    EXPECT_EQ(jpeg[13], 1) << "dots per inch";
    EXPECT_EQ((jpeg[14] << 8) | jpeg[15], 300) << "DpiX 0 writes the default";

    // JFIF 118 dots per centimetre.
    jpeg[13] = 2;
    jpeg[14] = 0;
    jpeg[15] = 118;
    jpeg[16] = 0;
    jpeg[17] = 118;
    TQmBitmap back;
    TQmIOParams readParams;
    ASSERT_TRUE(LoadBytes(jpeg, back, readParams));
    // 118 dots per centimetre is 299.72 per inch, which the reader reports as 299.
    EXPECT_EQ(readParams.DpiX(), 299);

    // A 1 x 1 density defers to the EXIF resolution, in inches or centimetres.
    for (const auto& [unit, value, dpi] : {std::tuple{2, 72.0, 72}, std::tuple{3, 28.0, 71}}) {
        TQmIOParams exifParams;
        exifParams.SetDpiX(1);
        exifParams.SetDpiY(1);
        exifParams.EXIF_HasEXIFData = true;
        exifParams.EXIF_ResolutionUnit = unit;
        exifParams.EXIF_XResolution = value;
        exifParams.EXIF_YResolution = value;
        const std::vector<std::uint8_t> withExif = SaveBytes(image, exifParams);
        TQmIOParams exifRead;
        ASSERT_TRUE(LoadBytes(withExif, back, exifRead));
        EXPECT_EQ(exifRead.DpiX(), dpi) << unit;
        EXPECT_EQ(exifRead.DpiY(), dpi) << unit;
    }
}

TEST(JpegWriter, ColourProfileGoesOutInChunksOf32000Bytes) {
    TQmBitmap image(8, 8, qm24RGB);
    PaintColours(image);
    // The 70000 bytes split into two full chunks of 32000 and a last chunk of 6000. The varying
    // pattern means a misplaced chunk would change the bytes compared at the end.
    std::vector<std::uint8_t> profile(70000);
    for (std::size_t i = 0; i < profile.size(); ++i) {
        profile[i] = static_cast<std::uint8_t>(i * 31);
    }
    // ICC profiles carry the signature acsp at byte 36, so it is written over the pattern there.
    std::memcpy(profile.data() + 36, "acsp", 4);
    TQmIOParams params;
    params.InputICCProfile.SetRaw(profile);
    const std::vector<std::uint8_t> jpeg = SaveBytes(image, params);
    std::vector<std::size_t> sizes;
    int sequence = 0;
    for (const auto& [marker, data] : Segments(jpeg)) {
        if (marker == 0xE2) {
            // Each APP2 payload holds ICC_PROFILE and a zero byte (12 bytes), then the 1-based
            // chunk number and the chunk count, 3 here, so the profile data starts at byte 14.
            ASSERT_EQ(std::string(data.begin(), data.begin() + 11), "ICC_PROFILE");
            EXPECT_EQ(data[12], ++sequence);
            EXPECT_EQ(data[13], 3);
            sizes.push_back(data.size() - 14);
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{32000, 32000, 6000}));
    TQmBitmap back;
    TQmIOParams readParams;
    ASSERT_TRUE(LoadBytes(jpeg, back, readParams));
    EXPECT_EQ(readParams.InputICCProfile.Raw(), profile);
}

TEST(JpegWriter, AlphaIsCompositedOnWhiteForTheFileOnly) {
    TQmBitmap image(16, 16, RGBToColor(200, 0, 0), 255);
    image.AlphaChannel().Fill(255);
    image.AlphaChannel().FillRect(0, 0, 7, 15, 0);
    TQmIOParams params;
    params.JPEG_Quality = 100;
    const std::vector<std::uint8_t> jpeg = SaveBytes(image, params);
    // After the save the bitmap still has its alpha, still 0 at column 2, and byte 2 of pixel 2
    // still holds 200, so the compositing worked on a copy.
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.AlphaChannel().RowPointer(3)[2], 0);
    EXPECT_EQ(image.RowPointer(3)[2 * 3 + 2], 200) << "the caller's pixels are untouched";
    TQmBitmap back;
    TQmIOParams readParams;
    ASSERT_TRUE(LoadBytes(jpeg, back, readParams));
    // Column 2 of row 8 lies in the transparent part and must come back near white. Column 13 is
    // opaque, so its byte 0 stays near 0. Quality 100 keeps these limits tight.
    const std::uint8_t* transparent = back.RowPointer(8) + 3 * 2;
    const std::uint8_t* opaque = back.RowPointer(8) + 3 * 13;
    EXPECT_GE(transparent[0], 250);
    EXPECT_GE(transparent[2], 250);
    EXPECT_LE(opaque[0], 10);
}

TEST(JpegWriter, PixelFormatsAndColourSpaces) {
    // 1-bit is written from a copy; palette images are converted in place.
    TQmBitmap mono(16, 8, qm1g);
    mono.Fill(1);
    TQmIOParams params;
    SaveBytes(mono, params);
    EXPECT_EQ(mono.PixelFormat(), qm1g);
    TQmBitmap palette(16, 8, qm8p);
    SaveBytes(palette, params);
    EXPECT_EQ(palette.PixelFormat(), qm24RGB);

    TQmBitmap image(16, 16, qm24RGB);
    PaintColours(image);
    struct TCase {
        TQmIOJPEGColorspace ColorSpace;
        bool App0, App14;
    };
    // The expected segments are APP0 (0xE0) for YCbCr, greyscale and CMYK, and APP14 (0xEE) for
    // RGB, CMYK and YCbCrK. Each file must read back with its own colour space. Greyscale is
    // allowed a mean difference of 60 because its colour is lost; the others are allowed 4.
    for (const TCase& c : {TCase{qmJPEG_YCbCr, true, false}, TCase{qmJPEG_GRAYLEV, true, false},
                           TCase{qmJPEG_RGB, false, true}, TCase{qmJPEG_CMYK, true, true},
                           TCase{qmJPEG_YCbCrK, false, true}}) {
        TQmIOParams colourParams;
        colourParams.JPEG_ColorSpace = c.ColorSpace;
        const std::vector<std::uint8_t> jpeg = SaveBytes(image, colourParams);
        bool app0 = false;
        bool app14 = false;
        for (const auto& segment : Segments(jpeg)) {
            app0 = app0 || segment.first == 0xE0;
            app14 = app14 || segment.first == 0xEE;
        }
        EXPECT_EQ(app0, c.App0) << c.ColorSpace;
        EXPECT_EQ(app14, c.App14) << c.ColorSpace;
        TQmBitmap back;
        TQmIOParams readParams;
        ASSERT_TRUE(LoadBytes(jpeg, back, readParams));
        EXPECT_EQ(readParams.JPEG_ColorSpace, c.ColorSpace);
        EXPECT_LT(MeanDifference(BitmapRGBA(back), BitmapRGBA(image)),
                  c.ColorSpace == qmJPEG_GRAYLEV ? 60 : 4)
            << c.ColorSpace;
    }
}

TEST(JpegReader, OnlyTheFirstApp0IsDropped) {
    TQmBitmap image(8, 8, qm24RGB);
    PaintColours(image);
    TQmIOParams params;
    const std::vector<std::uint8_t> extension = {'J', 'F', 'X', 'X', 0, 0x13};
    params.JPEG_MarkerList.push_back(TQmMarker{0xE0, extension});
    // The written file holds the writer's own JFIF APP0 and also the added extension APP0. On
    // reading back, JPEG_MarkerList keeps only one of them, the extension, with its bytes
    // unchanged.
    const std::vector<std::uint8_t> jpeg = SaveBytes(image, params);
    TQmBitmap back;
    TQmIOParams readParams;
    ASSERT_TRUE(LoadBytes(jpeg, back, readParams));
    ASSERT_EQ(readParams.JPEG_MarkerList.size(), 1u);
    EXPECT_EQ(readParams.JPEG_MarkerList[0].Data, extension);
}

TEST(JpegBatch, MetadataSurvivesARewrite) {
    REQUIRE_CORPUS();
    testing::TTempFolder folder;
    // A source with all four kinds: EXIF with GPS from one corpus file, IPTC from another, plus
    // an XMP packet and a colour profile.
    TQmBitmap source;
    TQmIOParams params;
    ASSERT_TRUE(source.Read((JpegCorpus / "exif_gps.jpg").string(), &params, false));
    TQmBitmap iptcSource;
    TQmIOParams iptcParams;
    ASSERT_TRUE(iptcSource.Read((JpegCorpus / "iptc.jpg").string(), &iptcParams, false));
    ASSERT_FALSE(iptcParams.IPTC_Info.IsEmpty());
    // IPTC from a second file and a profile from a third are merged into the parameters of the
    // EXIF file before the source is written, so the source carries all four kinds.
    params.IPTC_Info = iptcParams.IPTC_Info;
    params.IPTC_Info.UserChanged = true;
    params.XMP_Info = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    TQmBitmap profileSource;
    TQmIOParams profileParams;
    ASSERT_TRUE(
        profileSource.Read((JpegCorpus / "jpg-srgb-icc.jpg").string(), &profileParams, false));
    params.InputICCProfile = profileParams.InputICCProfile;
    const fs::path sourceFile = folder.Path() / "source.jpg";
    ASSERT_TRUE(source.Write(sourceFile.string(), qmftJPEG, &params));

    // The batch: parameters attached to the image, read with orientation, written without.
    TQmBitmap image;
    image.SetParamsEnabled(true);
    TQmIOParams readParams;
    readParams.SetEnableAdjustOrientation(true);
    // The read attaches its parameters to the image and the write passes nullptr, so everything
    // the script finds in target.jpg must come through the image's own parameter set.
    ASSERT_TRUE(image.Read(sourceFile.string(), &readParams, true));
    const fs::path target = folder.Path() / "target.jpg";
    ASSERT_TRUE(image.Write(target.string(), qmftJPEG, nullptr));

    std::string report;
    if (!testing::RunPillow(R"(
from PIL import IptcImagePlugin
im = Image.open(path)
exif = im.getexif()
print("exif", len(exif) > 0, "gps", len(exif.get_ifd(0x8825)) > 0)
print("xmp", any(m == "APP1" and d.startswith(b"http://ns.adobe.com/xap/1.0/") for m, d in im.applist))
print("iptc", bool(IptcImagePlugin.getiptcinfo(im)))
print("icc", len(im.info.get("icc_profile", b"")) > 0)
)",
                            target, report)) {
        GTEST_SKIP() << "python3 with Pillow is not installed";
    }
    // Each line reports one check from the script, in order: EXIF with a GPS directory, an XMP
    // APP1 packet, IPTC data, and a colour profile.
    EXPECT_EQ(report, "exif True gps True\nxmp True\niptc True\nicc True\n");
}

// The quality read from the quantisation tables is the one ImageMagick reports for files made
// with the standard tables at any quality (colour, greyscale, several encoders); for tables of
// their own (app13.jpg comes from Photoshop) the closest standard quality is within 3 of it.
TEST(JpegQuality, EstimatedAsImageMagickReportsIt) {
    REQUIRE_CORPUS();
    if (!testing::HasProgram("identify")) {
        GTEST_SKIP() << "ImageMagick's identify is missing";
    }
    const struct {
        const char* Name;
        int Tolerance;
    } cases[] = {{"bpp24-rgb.jpeg", 0},
                 {"hopper.jpg", 0},
                 {"flower.jpg", 0},
                 {"icc-v4.jpg", 0},
                 {"Landscape_1.jpg", 0},
                 {"YCbCrK.jpg", 0},
                 {"hopper_gray.jpg", 0},
                 {"exif_gps.jpg", 0},
                 {"extraneous-data.jpg", 0},
                 {"bpp24-ycbcr.comment.iccp.jpeg", 0},
                 {"app13.jpg", 3}};
    for (const auto& file : cases) {
        const fs::path path = JpegCorpus / file.Name;
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(image.Read(path.string(), &params, false)) << file.Name;
        const std::string reported =
            testing::RunCommand("identify -format %Q " + testing::Quoted(path) + " 2>/dev/null")
                .Output;
        // The reported %Q text is parsed with atoi, so empty output counts as quality 0.
        EXPECT_LE(std::abs(params.JPEG_Quality - std::atoi(reported.c_str())), file.Tolerance)
            << file.Name << ": " << params.JPEG_Quality << " against " << reported;
    }
}

}  // namespace
}  // namespace quillmere
