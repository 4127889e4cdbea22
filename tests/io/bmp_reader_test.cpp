/*
 * Tests the BMP reader in two ways. The first tests build small files from a TBmpSpec with
 * BuildBmp, load them from memory through LoadBmp, and check single pixels with PixelRgb along
 * with the parameters the reader fills in. The corpus tests read real files from QM_SHARED_DIR and
 * compare the results with Pillow or ImageMagick. A last pass feeds malformed files and checks
 * only that loading fails or gives a consistent, bounded image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "image/bitmap.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "tests/io/bmp_test_files.h"
#include "tests/support/oracle.h"
#include "tests/support/rgb.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::BuildBmp;
using testing::ImageRgb;
using testing::PixelRgb;
using testing::TBmpSpec;

using TRgbPixel = std::array<std::uint8_t, 3>;

// Colour constants for palettes, written in the byte order the file stores them, so Red has 255 in
// its last byte and still reads back as RGB {255, 0, 0}.
const TRGB Black{0, 0, 0};
const TRGB White{255, 255, 255};
const TRGB Red{0, 0, 255};
const TRGB Blue{255, 0, 0};

/// Loads BMP bytes through the dispatcher, as a file load does.
bool LoadBmp(const std::vector<std::uint8_t>& bytes, TQmBitmap& image,
             TQmIOParams* params = nullptr) {
    // Parameters are switched on before any are assigned, so the caller's options
    // (BMP_HandleTransparency, NativePixelFormat) reach the reader through the bitmap.
    image.SetParamsEnabled(true);
    if (params != nullptr) {
        image.Params()->Assign(*params);
    }
    TImageIO io = TImageIO::CreateFromBitmap(image);
    TQmMemoryStream stream(bytes);
    const bool loaded = io.LoadFromStreamBMP(stream);
    // Copies the reader's parameters back so that tests can inspect the bit depth, palette and
    // resolution it found; without a params argument they are dropped.
    if (params != nullptr) {
        params->Assign(io.Params());
    }
    return loaded;
}

TEST(BmpReader, BottomUpAndTopDownRowsLandWhereTheyBelong) {
    // File row 0 is blue, file row 1 red (24-bit rows padded to 4 bytes).
    TBmpSpec spec;
    // Width is left at the spec's default. Each 3-byte BGR row pads to 4 bytes, so row 0 is bytes
    // 255,0,0 (blue) and row 1 is 0,0,255 (red).
    spec.Height = 2;
    spec.Pixels = {255, 0, 0, 0, 0, 0, 255, 0};
    TQmBitmap bottomUp;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), bottomUp));
    EXPECT_EQ(PixelRgb(bottomUp, 0, 1), (TRgbPixel{0, 0, 255})) << "first file row is the bottom";
    EXPECT_EQ(PixelRgb(bottomUp, 0, 0), (TRgbPixel{255, 0, 0}));

    // A negative height marks a top-down file. The image still reports a positive height of 2, and
    // file row 0 becomes image row 0.
    spec.Height = -2;
    TQmBitmap topDown;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), topDown));
    EXPECT_EQ(topDown.Height(), 2);
    EXPECT_EQ(PixelRgb(topDown, 0, 0), (TRgbPixel{0, 0, 255})) << "first file row is the top";
    EXPECT_EQ(PixelRgb(topDown, 0, 1), (TRgbPixel{255, 0, 0}));
}

TEST(BmpReader, OneBitPalettes) {
    struct TCase {
        std::vector<TRGB> palette;
        TQmPixelFormat format;
        TRgbPixel bit0, bit1;
    };
    // Each case gives a palette, the pixel format the reader should pick for it, and the RGB it
    // should show for bits 0 and 1.
    const TCase cases[] = {
        {{Black, White}, qm1g, {0, 0, 0}, {255, 255, 255}},
        // White, black: the bits are inverted so that 1 is white.
        {{White, Black}, qm1g, {255, 255, 255}, {0, 0, 0}},
        // Any other pair keeps its colours.
        {{Red, Blue}, qm24RGB, {255, 0, 0}, {0, 0, 255}},
    };
    for (const TCase& c : cases) {
        TBmpSpec spec;
        spec.Width = 2;
        spec.BitCount = 1;
        spec.Palette = c.palette;
        // 0x40 is binary 0100 0000: the most significant bit is pixel 0 (index 0) and the next is
        // pixel 1 (index 1). The row pads to 4 bytes.
        spec.Pixels = {0x40, 0, 0, 0};  // pixel 0 is index 0, pixel 1 index 1
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
        EXPECT_EQ(image.PixelFormat(), c.format);
        EXPECT_EQ(PixelRgb(image, 0, 0), c.bit0);
        EXPECT_EQ(PixelRgb(image, 1, 0), c.bit1);
        EXPECT_EQ(params.ColorMap, c.palette) << "the file's palette stays in ColorMap";
        EXPECT_EQ(params.BitsPerSample, 1);
        EXPECT_EQ(params.SamplesPerPixel, 1);
    }
}

TEST(BmpReader, SixteenBitChannelsKeepTheirHighBits) {
    TBmpSpec spec;
    spec.BitCount = 16;
    // Without masks, 16-bit pixels are read as 5-5-5. Little-endian 0x7FFF sets every channel to
    // 31, and 31 shifted into the high bits gives 248, not 255.
    spec.Pixels = {0xFF, 0x7F, 0, 0};
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
    EXPECT_EQ(PixelRgb(image, 0, 0), (TRgbPixel{248, 248, 248}));
    EXPECT_EQ(params.BitsPerSample, 5);
    EXPECT_EQ(params.SamplesPerPixel, 3);

    spec.Compression = 3;
    // These bit fields give a 5-6-5 layout, so 0xFFFF reads as red 31<<3 = 248, green 63<<2 = 252
    // and blue 248.
    spec.Masks = {0xF800, 0x07E0, 0x001F};
    spec.Pixels = {0xFF, 0xFF, 0, 0};
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image));
    EXPECT_EQ(PixelRgb(image, 0, 0), (TRgbPixel{248, 252, 248}));
}

TEST(BmpReader, MasksInsideAFiftySixByteHeader) {
    TBmpSpec spec;
    spec.HeaderSize = 56;
    spec.BitCount = 32;
    spec.Compression = 3;
    // The 56-byte header carries a fourth (alpha) mask after the three colour masks. Red sits in
    // the low byte, so bytes 10,20,30 read in RGB order rather than BGR.
    spec.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0};  // red in the low byte
    spec.Pixels = {10, 20, 30, 0};
    TQmBitmap image;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image));
    EXPECT_EQ(PixelRgb(image, 0, 0), (TRgbPixel{10, 20, 30}));
}

TEST(BmpReader, ThirtyTwoBitAlphaOnlyWhenItVaries) {
    struct TCase {
        std::uint8_t top, bottom;
        bool alpha;
    };
    // An alpha channel is kept only when the alpha bytes differ between pixels. An image that is
    // all 255 or all 0 gets none.
    for (const TCase& c : {TCase{255, 255, false}, TCase{0, 0, false}, TCase{40, 200, true}}) {
        for (const std::int32_t height : {2, -2}) {
            TBmpSpec spec;
            spec.BitCount = 32;
            spec.Height = height;
            // Picks the file order so that the image's top row always receives c.top: a bottom-up
            // file (height 2) stores the bottom row first.
            const std::uint8_t first = height > 0 ? c.bottom : c.top;
            const std::uint8_t second = height > 0 ? c.top : c.bottom;
            spec.Pixels = {1, 2, 3, first, 4, 5, 6, second};
            TQmIOParams params;
            params.BMP_HandleTransparency = true;
            TQmBitmap image;
            ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
            ASSERT_EQ(image.HasAlphaChannel(), c.alpha) << int(c.top) << " height " << height;
            if (c.alpha) {
                EXPECT_EQ(image.AlphaChannel().RowPointer(0)[0], c.top);
                EXPECT_EQ(image.AlphaChannel().RowPointer(1)[0], c.bottom);
            }
        }
    }
}

TEST(BmpReader, ThirtyTwoBitAlphaIgnoredByDefault) {
    TBmpSpec spec;
    spec.BitCount = 32;
    spec.Height = 2;
    // With transparency handling off, the fourth byte is ignored and the BGR bytes 1,2,3 of the
    // first file row (the bottom, y 1) read as RGB 3,2,1.
    spec.Pixels = {1, 2, 3, 0, 4, 5, 6, 128};
    TQmBitmap image;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image));
    EXPECT_FALSE(image.HasAlphaChannel());
    EXPECT_EQ(PixelRgb(image, 0, 1), (TRgbPixel{3, 2, 1})) << "colours stay as stored";
}

TEST(BmpReader, RunLengthRunsPastTheRightEdge) {
    const std::vector<TRGB> palette = {Black, Red, Blue, White};
    TBmpSpec spec;
    spec.Width = 3;
    spec.BitCount = 8;
    // Compression 1 means 8-bit run lengths, read as (count, index) pairs. Index 2 is Blue, which
    // reads as RGB {0, 0, 255}, and index 1 is Red.
    spec.Compression = 1;
    spec.Palette = palette;
    // Index 2 for the first two pixels, then a run of 5 of index 1: in 8-bit data pixels past
    // the edge keep landing on the last one.
    spec.Pixels = {2, 2, 5, 1, 0, 1};
    TQmBitmap image;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image));
    EXPECT_EQ(PixelRgb(image, 0, 0), (TRgbPixel{0, 0, 255}));
    EXPECT_EQ(PixelRgb(image, 1, 0), (TRgbPixel{0, 0, 255}));
    EXPECT_EQ(PixelRgb(image, 2, 0), (TRgbPixel{255, 0, 0}));

    // The same in 4-bit data drops what falls outside.
    spec.BitCount = 4;
    spec.Compression = 2;
    // Compression 2 means 4-bit run lengths: 0x22 packs two pixels of index 2 and 0x11 two of
    // index 1. Of the run of 5, only pixel 2 is inside the 3-pixel row.
    spec.Pixels = {2, 0x22, 5, 0x11, 0, 1};
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image));
    EXPECT_EQ(PixelRgb(image, 1, 0), (TRgbPixel{0, 0, 255}));
    EXPECT_EQ(PixelRgb(image, 2, 0), (TRgbPixel{255, 0, 0}));
}

TEST(BmpReader, RunLengthCodesThatLeaveTheImageOrTheData) {
    TBmpSpec spec;
    spec.Width = 4;
    spec.Height = 2;
    spec.BitCount = 8;
    spec.Compression = 1;
    spec.Palette = {Black, Red};
    struct TCase {
        std::vector<std::uint8_t> data;
        TRgbPixel bottomLeft;  // what was decoded before the fault
    };
    const TRgbPixel red{255, 0, 0};
    const TRgbPixel black{0, 0, 0};
    // Each case first decodes two red pixels at the bottom-left, where data allows, then breaks.
    // The load must still succeed and keep what it decoded. The code 0, 2 is a delta followed by
    // its x and y offsets, and 0, 0 is end of line.
    const TCase cases[] = {
        {{2, 1, 0, 2, 200, 9, 4, 1}, red},      // a delta far past the last row, then more runs
        {{2, 1, 0, 0, 0, 0, 0, 0, 4, 1}, red},  // end-of-line codes beyond the last row
        {{0, 5, 1, 1}, red},                    // an absolute run cut short by the end of the data
        {{0, 2, 1}, black},                     // a delta cut short
        {{4}, black},                           // half a code
    };
    for (const TCase& c : cases) {
        spec.Pixels = c.data;
        TQmBitmap image;
        // These faults are not load failures: the reader stops and returns the partial image.
        EXPECT_TRUE(LoadBmp(BuildBmp(spec), image));
        EXPECT_EQ(PixelRgb(image, 0, 1), c.bottomLeft);
    }
}

TEST(BmpReader, PaletteEdgeCases) {
    TBmpSpec spec;
    spec.Width = 2;
    spec.BitCount = 8;
    // A ColorsUsed above 2^BitCount is clamped to 256 entries, which ColorMapCount reports.
    spec.ColorsUsed = 300;  // taken as 2^8 entries
    spec.Palette.assign(256, Blue);
    spec.Palette[1] = Red;
    spec.Pixels = {1, 0, 0, 0};
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
    EXPECT_EQ(params.ColorMapCount, 256);
    EXPECT_EQ(PixelRgb(image, 0, 0), (TRgbPixel{255, 0, 0}));

    // Two entries only: index 7 lies outside and reads black.
    spec.ColorsUsed = 2;
    spec.Palette = {Blue, Red};
    // Width 2 pads to 4 bytes. Index 7 is past the two-entry palette.
    spec.Pixels = {7, 1, 0, 0};
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
    EXPECT_EQ(PixelRgb(image, 0, 0), (TRgbPixel{0, 0, 0}));
    EXPECT_EQ(PixelRgb(image, 1, 0), (TRgbPixel{255, 0, 0}));

    // The params still hold what the previous load copied back. NativePixelFormat is added to them
    // so that the reader keeps 8-bit indices instead of converting to RGB.
    params.NativePixelFormat = true;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
    EXPECT_EQ(image.PixelFormat(), qm8p);
    EXPECT_EQ(image.RowPointer(0)[0], 7) << "a palette image keeps its indices";
}

TEST(BmpReader, ResolutionAndSize) {
    TBmpSpec spec;
    spec.Pixels = {0, 0, 0, 0};
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
    // The resolution comes from the spec's default pixels-per-meter, converted to dots per inch.
    EXPECT_EQ(params.DpiX(), 72);
    EXPECT_EQ(params.Width, 1);
    EXPECT_EQ(params.ImageCount, 1);
    EXPECT_EQ(params.FileType, 5);
    EXPECT_EQ(params.BMP_Version, qmBMP_BM3);

    // Zero pixels-per-meter counts as no resolution, and the reader falls back to 300 dpi.
    spec.PixelsPerMeter = 0;
    ASSERT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
    EXPECT_EQ(params.DpiX(), 300) << "no resolution in the file: the default";
}

TEST(BmpReader, FilesThatAreNotReadable) {
    TBmpSpec unsupported;
    unsupported.BitCount = 2;
    unsupported.Pixels = {0, 0, 0, 0};
    TBmpSpec jpegInside;
    jpegInside.Compression = 4;
    // Compression 4 marks JPEG data embedded in the BMP, and the pixel bytes begin with a JPEG
    // start marker.
    jpegInside.Pixels = {0xFF, 0xD8, 0xFF, 0xE0};
    TBmpSpec huge;
    // 60000 × 60000 is 3.6 billion pixels declared over only a few bytes of data, so the reader
    // must refuse before allocating.
    huge.Width = 60000;
    huge.Height = 60000;
    std::vector<std::uint8_t> notBM = BuildBmp(TBmpSpec{});
    // Replaces the 'B' of the "BM" signature.
    notBM[0] = 'X';
    std::vector<std::uint8_t> hugeHeader = BuildBmp(TBmpSpec{});
    // Offset 14 holds the info header's size, here set to 1 GiB, far beyond the bytes that follow.
    PutLE32(hugeHeader.data() + 14, 1u << 30);

    const std::map<std::string, std::vector<std::uint8_t>> files = {
        {"2-bit pixels", BuildBmp(unsupported)},           {"JPEG data", BuildBmp(jpegInside)},
        {"3.6 gigapixels in a few bytes", BuildBmp(huge)}, {"not BM", notBM},
        {"header larger than the file", hugeHeader},       {"empty", {}},
    };
    // Every one of these must make the load return false rather than crash or produce a partial
    // image.
    for (const auto& [name, bytes] : files) {
        TQmBitmap image;
        EXPECT_FALSE(LoadBmp(bytes, image)) << name;
    }
}

TEST(BmpReader, ZeroSizeGivesParametersOnly) {
    TBmpSpec spec;
    // A zero width is not an error: the load succeeds, leaves the bitmap empty and still reports
    // the header's parameters.
    spec.Width = 0;
    TQmBitmap image;
    TQmIOParams params;
    EXPECT_TRUE(LoadBmp(BuildBmp(spec), image, &params));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(params.Width, 0);
}

TEST(BmpReader, ReportsEachPercentOnce) {
    TBmpSpec spec;
    spec.Height = 100;
    // 100 rows of 4 bytes (one padded 24-bit pixel each). Progress is reported once per row here,
    // as percents 0 through 99, each exactly once.
    spec.Pixels.assign(400, 7);
    TQmBitmap image;
    image.SetParamsEnabled(true);
    TImageIO io = TImageIO::CreateFromBitmap(image);
    std::vector<int> reported;
    io.SetOnProgress([&reported](int percent) { reported.push_back(percent); });
    TQmMemoryStream stream(BuildBmp(spec));
    ASSERT_TRUE(io.LoadFromStreamBMP(stream));
    EXPECT_EQ(reported.size(), 100u);
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 99);
}

// --- Files no one here wrote ---------------------------------------------------------------------

std::filesystem::path CorpusFolder() {
    // The corpus lives outside the repository under QM_SHARED_DIR, and the tests skip when it is
    // absent.
    return std::filesystem::path(QM_SHARED_DIR) / "corpus" / "bmp";
}

bool Matches(const std::vector<std::uint8_t>& ours, const testing::TDecodedImage& theirs,
             int tolerance, bool skipBlack) {
    // A size mismatch means the dimensions differ, so no pixel comparison is attempted.
    if (ours.size() != theirs.Rgb.size()) {
        return false;
    }
    // Walks RGB triples. With skipBlack, a pixel that is black in our decoding is skipped
    // entirely, whatever the other decoder shows.
    for (std::size_t i = 0; i + 2 < ours.size(); i += 3) {
        if (skipBlack && ours[i] == 0 && ours[i + 1] == 0 && ours[i + 2] == 0) {
            continue;
        }
        for (std::size_t c = i; c < i + 3; ++c) {
            // The uint8 operands promote to int, so the difference is signed and abs gives the
            // true distance.
            if (std::abs(ours[c] - theirs.Rgb[c]) > tolerance) {
                return false;
            }
        }
    }
    return true;
}

// Channels narrower than 8 bits are read into the high bits without repeating them there (a
// five-bit white reads 248), so a file may differ from a decoder that scales by up to one step
// of its narrowest channel.
int ChannelTolerance(const std::string& name) {
    static const std::map<std::string, int> narrowest = {
        {"rgb16-3103.bmp", 3},
        {"rgb32-111110.bmp", 8},
        {"rgb32-7187.bmp", 1},
        {"rgba16-1924.bmp", 1},
        {"rgba16-4444.bmp", 4},
        {"rgba32-1010102.bmp", 8},
        {"rgba32-61754.bmp", 1},
        {"rgba32-81284.bmp", 1},
        {"rgb16-231.bmp", 1},
        {"V3_A4_R4_G4_B4.bmp", 4},
        {"V3_A4_R4_G4_B4_Top_Down.bmp", 4},
        {"V3_X4_R4_G4_B4.bmp", 4},
        {"V3_X4_R4_G4_B4_Top_Down.bmp", 4},
    };
    const auto found = narrowest.find(name);
    if (found != narrowest.end()) {
        // One step of an n-bit channel read into the high bits is 2^(8-n) - 1. For example, 4 bits
        // give 15 and 1 bit gives 127, while 8 bits or more still allow 1.
        return found->second >= 8 ? 1 : (1 << (8 - found->second)) - 1;
    }
    // The default 7 is the step of a five-bit channel (2^3 - 1).
    return 7;  // five- and six-bit channels of the 16-bit files
}

// Variants this reader refuses rather than guess at: 2-bit and 64-bit pixels, Huffman-coded
// OS/2 data, embedded JPEG or PNG, 24-bit run lengths, alpha bit fields, and OS/2 bitmap arrays.
const std::set<std::string>& Unsupported() {
    static const std::set<std::string> names = {"pal2.bmp",        "pal2color.bmp", "rgba64.bmp",
                                                "pal1huffmsb.bmp", "rgb24jpeg.bmp", "rgb24png.bmp",
                                                "rgb24rle24.bmp",  "rgba32abf.bmp", "ba-bm.bmp"};
    return names;
}

TEST(BmpCorpus, GoodFilesDecodeLikeAnIndependentDecoder) {
    if (!std::filesystem::is_directory(CorpusFolder())) {
        GTEST_SKIP() << "no corpus at " << CorpusFolder() << " (QM_SHARED_DIR)";
    }
    // Either decoder is enough: Pillow is tried first and ImageMagick only as the fallback.
    if (testing::PillowPython().empty() && !testing::ImageMagickAvailable()) {
        GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
    }
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder())) {
        if (entry.is_regular_file()) {
            paths.push_back(entry.path().string());
        }
    }
    const testing::TTempFolder ppmFolder;
    // Decodes every path in one batch. The results stay aligned with paths by index, and an empty
    // entry means Pillow could not read that file.
    const auto pillowImages = testing::DecodeAllWithPillow(paths, ppmFolder.Path());
    int compared = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::string name = std::filesystem::path(path).filename().string();
        TQmBitmap image;
        image.SetParamsEnabled(true);
        TQmIOParams params;
        const bool loaded = image.Read(path, &params, true);
        // ImageMagick is asked only when Pillow cannot read the file or reads it differently:
        // each has its own faults (Pillow's 4-bit run lengths, ImageMagick's OS/2 palettes).
        const auto& pillow = pillowImages[i];
        std::optional<testing::TDecodedImage> magick;
        // Runs ImageMagick on first need and caches a successful result in magick, so files that
        // Pillow matches never reach it.
        const auto asked = [&] {
            if (!magick) {
                magick = testing::DecodeWithImageMagick(path);
            }
            return magick.has_value();
        };
        // A file that neither decoder reads is skipped before our own result is judged.
        if (!pillow && !asked()) {
            continue;  // no independent decoding to compare with
        }
        if (!loaded) {
            // A file we fail to load is accepted only if it is one of the listed unsupported
            // variants.
            EXPECT_TRUE(Unsupported().count(name) == 1) << name << " not loaded";
            continue;
        }
        const std::vector<std::uint8_t> ours = ImageRgb(image);
        // Pixels that run-length data skips are left as allocated (black); other decoders fill
        // them with their own background, so those are not compared.
        const bool skipBlack = name.find("rle") != std::string::npos;
        // Tolerance applies only to files with five-bit channels, four samples or "rgb16" in their
        // name. Every other file must match exactly.
        const int tolerance = params.BitsPerSample == 5 || params.SamplesPerPixel == 4 ||
                                      name.find("rgb16") != std::string::npos
                                  ? ChannelTolerance(name)
                                  : 0;
        // Passes if either decoder agrees. ImageMagick is consulted only when Pillow is absent or
        // differs, through the short-circuit.
        const bool same = (pillow && Matches(ours, *pillow, tolerance, skipBlack)) ||
                          (asked() && Matches(ours, *magick, tolerance, skipBlack));
        EXPECT_TRUE(same) << name << " differs from Pillow and from ImageMagick";
        ++compared;
    }
    // Guards against a corpus that silently shrank or a skip condition that swallowed most files.
    EXPECT_GT(compared, 60);
}

TEST(BmpCorpus, BadFilesFailCleanlyOrDecodeWhatTheyCan) {
    const std::filesystem::path bad = CorpusFolder() / "bad";
    if (!std::filesystem::is_directory(bad)) {
        GTEST_SKIP() << "no corpus at " << bad << " (QM_SHARED_DIR)";
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(bad)) {
        TQmBitmap image;
        image.SetParamsEnabled(true);
        TQmIOParams params;
        // The sanitizer build is the real judge here: no read or write out of bounds.
        const bool loaded = image.Read(entry.path().string(), &params, true);
        if (loaded && !image.IsEmpty()) {
            // The bitmap's width must agree with the width the reader reported in the parameters.
            EXPECT_EQ(image.Width(), params.Width) << entry.path();
            // The pixel count is computed in 64 bits so that the product cannot overflow. 2^28 is
            // about 268 million pixels, the bound a bad file may decode to.
            EXPECT_LE(std::int64_t{image.Width()} * image.Height(), std::int64_t{1} << 28)
                << entry.path();
        }
        ++files;
    }
    // Ensures the bad corpus was actually found and walked.
    EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace quillmere
