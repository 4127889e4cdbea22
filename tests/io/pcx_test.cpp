/*
 * Tests the PCX codec through in-memory round trips: SavePcx and LoadPcx wrap TImageIO over a
 * TQmMemoryStream, and Depth builds the bits-and-samples parameters that choose the written
 * layout. The writer tests read header fields at their fixed offsets: 0 manufacturer, 1 version, 2
 * encoding, 3 bits per plane, 8 and 10 Xmax and Ymax, 12 resolution, 16 the header palette, 65
 * planes, 66 bytes per line and 68 palette info. They also check the run-length bytes of the first
 * plane line. The reader tests feed headers built by Header. The corpus tests compare decodes of
 * shared files with Pillow and ImageMagick when either is installed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "image/bitmap.h"
#include "io/byte_order.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "tests/support/external_tools.h"
#include "tests/support/oracle.h"
#include "tests/support/pixels.h"
#include "tests/support/rgb.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::ImageRgb;
using testing::MaxChannelDifference;

// Every PCX file starts with this fixed-size header, and the first scan line begins right after
// it; the run-length test relies on that when it slices the file.
constexpr std::size_t HeaderSize = 128;

// Returns the encoded bytes even when the writer aborts. Callers that care pass ok, which is set
// to false exactly when TImageIO reports Aborting after the save.
std::vector<std::uint8_t> SavePcx(TQmBitmap& image, const TQmIOParams& params, bool* ok = nullptr) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamPCX(stream);
    if (ok != nullptr) {
        *ok = !io.Aborting();
    }
    return stream.Data();
}

// The parameters the reader filled in are copied out whether or not the load succeeded, so they
// can be inspected after a failure too.
bool LoadPcx(const std::vector<std::uint8_t>& file, TQmBitmap& image,
             TQmIOParams* params = nullptr) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    TQmMemoryStream stream(file);
    const bool loaded = io.LoadFromStreamPCX(stream);
    if (params != nullptr) {
        params->Assign(io.Params());
    }
    return loaded;
}

// Only bits and samples are set; every other field keeps its TQmIOParams default.
TQmIOParams Depth(std::int32_t bits, std::int32_t samples) {
    TQmIOParams params;
    params.BitsPerSample = bits;
    params.SamplesPerPixel = samples;
    return params;
}

/// A 24-bit image of `colours` distinct colours in runs of varying length.
void PaintColours(TQmBitmap& image, int colours) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // The colour index c steps once every three pixels along a row and by five per row,
            // giving runs of three. On the 37 x 11 image, x / 3 reaches 12 and y * 5 reaches 50,
            // so c stays within 0..62 and the modulo changes nothing for 200 or 1000 colours; for
            // 16 it wraps. The casts wrap modulo 256: for c = 10, red is 370 - 256 = 114.
            const int c = ((x / 3) + y * 5) % colours;
            testing::SetRGB(
                image, x, y,
                TRGB{static_cast<std::uint8_t>(c * 37), static_cast<std::uint8_t>(255 - c * 11),
                     static_cast<std::uint8_t>(c * 101)});
        }
    }
}

// Each case fills one red-plane line with a single value. A byte with both top bits set (0xC0) is
// a count byte whose low six bits give the run, so one run holds at most 63 bytes.
TEST(PcxWriter, RunLengthCodesOfPlaneLines) {
    struct TCase {
        const char* what;
        std::int32_t width;
        std::uint8_t red;
        std::vector<std::uint8_t> redLine;
    };
    // Worked: 101 bytes split into 0xFF (63) and 0xE6 (38), and 63 + 38 = 101; a zero then pads
    // the line to its even length of 102. A lone 0xC5 must be written as the run 0xC1 of one,
    // because a bare 0xC5 would read as a count byte.
    const TCase cases[] = {
        {"width 101: two runs, then the zero that makes 102 bytes", 101, 7, {0xFF, 7, 0xE6, 7, 0}},
        {"a run of 100 as 63 and 37", 100, 7, {0xFF, 7, 0xE5, 7}},
        {"a single 0xC5 as a run of one, then the pad byte", 1, 0xC5, {0xC1, 0xC5, 0}},
        {"a single byte below 0xC0 stands for itself", 1, 0x20, {0x20, 0}},
    };
    for (const TCase& c : cases) {
        TQmBitmap image(c.width, 1, qm24RGB);
        image.Fill(RGBToColor(c.red, 0, 0));
        const auto file = SavePcx(image, Depth(8, 3));
        // Guards the slice below against a file too short to hold the expected line.
        ASSERT_GT(file.size(), HeaderSize + c.redLine.size()) << c.what;
        // Bytes per line is the width rounded up to even: 101 gives 102, 1 gives 2, and 100 stays
        // 100.
        EXPECT_EQ(GetLE16(file.data() + 66), (c.width + 1) / 2 * 2) << c.what << ": bytes per line";
        const std::vector<std::uint8_t> redLine(
            file.begin() + HeaderSize,
            file.begin() + HeaderSize + static_cast<std::ptrdiff_t>(c.redLine.size()));
        EXPECT_EQ(redLine, c.redLine) << c.what;
    }
}

// Indexed layouts must set palette info 1 and true-colour layouts 0; only the 8-bit palette image
// carries the trailing 256-colour palette.
TEST(PcxWriter, LayoutsByDepth) {
    struct TCase {
        const char* what;
        TQmPixelFormat format;
        TQmIOParams params;
        std::uint8_t bitsPerPlane;
        std::uint8_t planes;
        std::uint16_t paletteInfo;
        bool trailingPalette;
    };
    // The layouts the writer does not produce as asked (two samples, 16 bits, four samples) all
    // come out as three planes of 8 bits.
    const TCase cases[] = {
        {"Monochrom", qm1g, Depth(1, 1), 1, 1, 1, false},
        {"16 colours by parameters", qm24RGB, Depth(4, 1), 4, 1, 1, false},
        {"256 Farben", qm8p, Depth(8, 1), 8, 1, 1, true},
        {"true colour", qm24RGB, Depth(8, 3), 8, 3, 0, false},
        {"grey with alpha, 8 x 2", qm24RGB, Depth(8, 2), 8, 3, 0, false},
        {"16-bit grey", qm24RGB, Depth(16, 1), 8, 3, 0, false},
        {"four samples are lowered to three", qm24RGB, Depth(8, 4), 8, 3, 0, false},
    };
    for (const TCase& c : cases) {
        // A 9 x 4 image, so the inclusive window ends at Xmax 8 and Ymax 3 whatever the layout.
        TQmBitmap image(9, 4, c.format);
        TQmIOParams params = c.params;
        TImageIO io = TImageIO::CreateFromBitmap(image);
        io.Params().Assign(params);
        TQmMemoryStream stream;
        io.SaveToStreamPCX(stream);
        ASSERT_FALSE(io.Aborting()) << c.what;
        const auto& file = stream.Data();
        EXPECT_EQ(file[0], 10) << c.what;
        EXPECT_EQ(file[1], 5) << c.what << ": version";
        EXPECT_EQ(file[2], 1) << c.what << ": run-length coded";
        EXPECT_EQ(file[3], c.bitsPerPlane) << c.what;
        EXPECT_EQ(file[65], c.planes) << c.what;
        EXPECT_EQ(GetLE16(file.data() + 68), c.paletteInfo) << c.what;
        EXPECT_EQ(GetLE16(file.data() + 8), 8) << c.what << ": Xmax";
        EXPECT_EQ(GetLE16(file.data() + 10), 3) << c.what << ": Ymax";
        // A default-constructed parameter set leads to 300 in the resolution field.
        EXPECT_EQ(GetLE16(file.data() + 12), 300) << c.what << ": resolution";
        // The trailing palette is marker 12 followed by 256 x 3 bytes, so it begins 769 bytes
        // before the end. The size check keeps the index inside the file for layouts that have no
        // palette.
        EXPECT_EQ(file.size() > 769 && file[file.size() - 769] == 12, c.trailingPalette) << c.what;
        // The writer also lowers the sample count in its own parameters, so a request for four
        // samples reads back as at most three.
        EXPECT_LE(io.Params().SamplesPerPixel, 3) << c.what;
    }
}

// A two-colour true-colour image saved at one bit gets a two-entry header palette with the darker
// colour as entry 0. It reads back as a 1-bit grey image in which that colour is black.
TEST(PcxWriter, TwoColourImagesNameTheirColoursDarkerFirst) {
    TQmBitmap image(10, 2, qm24RGB);
    image.Fill(RGBToColor(250, 240, 100));
    testing::SetRGB(image, 3, 1, TRGB{90, 10, 20});
    const auto file = SavePcx(image, Depth(1, 1));
    // Header bytes 16..21 hold palette entries 0 and 1, three bytes each.
    EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + 16, file.begin() + 22)),
              (std::vector<std::uint8_t>{20, 10, 90, 250, 240, 100}));
    TQmBitmap back;
    ASSERT_TRUE(LoadPcx(file, back));
    ASSERT_EQ(back.PixelFormat(), qm1g);
    EXPECT_EQ(testing::PixelRgb(back, 3, 1)[0], 0) << "the darker colour is bit 0";
    EXPECT_EQ(testing::PixelRgb(back, 4, 1)[0], 255);
}

/// Every layout, coded and not, read back by us, Pillow and ImageMagick with the same pixels;
/// images with no more colours than the layout holds come back exactly.
TEST(PcxWriter, EveryLayoutReadsTheSameEverywhere) {
    struct TCase {
        const char* name;
        TQmPixelFormat format;
        std::int32_t bits;
        std::int32_t samples;
        int colours;
    };
    // The colours field feeds PaintColours. With the 37 x 11 image at most 63 indices occur, so
    // eight and true hold every colour. For four, the indices wrap at 16, and mono is reduced to
    // two levels before saving.
    const TCase cases[] = {
        {"mono", qm1g, 1, 1, 2},
        {"four", qm24RGB, 4, 1, 16},
        {"eight", qm24RGB, 8, 1, 200},
        {"true", qm24RGB, 8, 3, 1000},
    };
    const testing::TTempFolder folder;
    for (const TCase& c : cases) {
        for (const TQmIOPCXCompression compression : {qmPCX_RLE, qmPCX_UNCOMPRESSED}) {
            TQmBitmap image(37, 11, qm24RGB);
            PaintColours(image, c.colours);
            // Converting before the source pixels are taken means the reference already holds only
            // the two levels a 1-bit file can store.
            if (c.format == qm1g) {
                image.SetPixelFormat(qm1g);
            }
            const std::vector<std::uint8_t> source = ImageRgb(image);
            TQmIOParams params = Depth(c.bits, c.samples);
            params.PCX_Compression = compression;
            bool ok = false;
            // ok is asserted before reading back, because a save that aborted still returns
            // whatever bytes were written.
            const auto file = SavePcx(image, params, &ok);
            ASSERT_TRUE(ok) << c.name;
            const std::string what =
                std::string(c.name) + (compression == qmPCX_RLE ? " rle" : " raw");
            TQmBitmap back;
            TQmIOParams read;
            ASSERT_TRUE(LoadPcx(file, back, &read)) << what;
            EXPECT_EQ(MaxChannelDifference(ImageRgb(back), source), 0) << what;
            // The reader must report the same bits per sample the writer was given, so each layout
            // is recognised on the way back.
            EXPECT_EQ(read.BitsPerSample, c.bits) << what;

            // The file goes to disk only for the external decoders; each one is skipped when its
            // helper returns nothing.
            const auto path = folder.Path() / (what + ".pcx");
            testing::WriteFileBytes(path, file);
            if (const auto pillow = testing::DecodeWithPillow(path.string())) {
                EXPECT_EQ(MaxChannelDifference(pillow->Rgb, source), 0) << what << ", Pillow";
            }
            // ImageMagick 6 reads every 1-bit PCX inverted, Pillow's own files too.
            const auto magick =
                c.format == qm1g ? std::nullopt : testing::DecodeWithImageMagick(path.string());
            if (magick) {
                EXPECT_EQ(MaxChannelDifference(magick->Rgb, source), 0) << what << ", ImageMagick";
            }
        }
    }
}

// --- Reading -----------------------------------------------------------------------------------

std::vector<std::uint8_t> Header(std::uint8_t bits, std::uint8_t planes, std::uint16_t width,
                                 std::uint16_t height, std::uint16_t bytesPerLine) {
    // Builds a 128-byte header holding only the fields the reader tests vary. The window origin,
    // resolution, header palette and palette info stay zero.
    std::vector<std::uint8_t> header(HeaderSize, 0);
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = bits;
    // Xmax and Ymax are inclusive, so a width of 2 is stored as 1.
    PutLE16(header.data() + 8, width - 1u);
    PutLE16(header.data() + 10, height - 1u);
    header[65] = planes;
    PutLE16(header.data() + 66, bytesPerLine);
    return header;
}

TEST(PcxReader, RunsContinueIntoTheNextLine) {
    // 2 x 2 pixels, 8 bits, 2 bytes a line: one run of 4 covers both lines.
    auto file = Header(8, 1, 2, 2, 2);
    file.insert(file.end(), {0xC4, 3});
    // A 256-colour palette block: marker 12 at index 0, then entry n at 1 + 3n, so entry 3 starts
    // at 10.
    std::vector<std::uint8_t> palette(769, 0);
    palette[0] = 12;
    palette[1 + 9] = 200;  // entry 3, red
    file.insert(file.end(), palette.begin(), palette.end());
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(LoadPcx(file, image, &params));
    EXPECT_EQ(testing::PixelRgb(image, 1, 1), (std::array<std::uint8_t, 3>{200, 0, 0}));
    EXPECT_EQ(params.ColorMapCount, 256);
    EXPECT_EQ(params.DpiX(), 300) << "a resolution of 0 reads as the default";
}

TEST(PcxReader, RefusesWhatItCannotDecode) {
    struct TCase {
        const char* what;
        std::vector<std::uint8_t> file;
    };
    // Most cases change one field of a valid 4 x 4, three-plane header, so each refusal comes from
    // that field alone.
    auto wrongMaker = Header(8, 3, 4, 4, 4);
    wrongMaker[0] = 11;
    auto badEncoding = Header(8, 3, 4, 4, 4);
    badEncoding[2] = 2;
    auto inverted = Header(8, 3, 4, 4, 4);
    PutLE16(inverted.data() + 4, 9);  // Xmin beyond Xmax
    // The header claims 65535 x 65535 pixels in three planes, yet only 200 bytes follow; the
    // reader must refuse it.
    auto huge = Header(8, 3, 65535, 65535, 65535);
    huge.insert(huge.end(), 200, 0xFF);
    // A 16 x 16 image of three 16-byte planes needs 16 x 3 x 16 = 768 bytes. Only 40 follow, and
    // each is a literal because 0x11 is below 0xC0.
    auto truncated = Header(8, 3, 16, 16, 16);
    truncated.insert(truncated.end(), 40, 0x11);
    const TCase cases[] = {
        {"not a PCX manufacturer byte", wrongMaker},
        {"encoding 2", badEncoding},
        {"more than 8 bits a pixel", Header(16, 1, 4, 4, 8)},
        {"an inverted window", inverted},
        {"lines shorter than the width", Header(8, 3, 40, 4, 20)},
        {"two bits a pixel", Header(2, 1, 4, 4, 2)},
        {"a huge image in a small file", huge},
        {"data that ends before the last line", truncated},
        {"no palette after 8-bit data", Header(8, 1, 2, 2, 2)},
        {"a header cut short", std::vector<std::uint8_t>(60, 10)},
    };
    for (const TCase& c : cases) {
        TQmBitmap image;
        EXPECT_FALSE(LoadPcx(c.file, image)) << c.what;
    }
}

// --- Files no one here wrote ---------------------------------------------------------------------

std::filesystem::path CorpusFolder() {
    // QM_SHARED_DIR is a preprocessor macro naming the root of the shared test files; both corpus
    // tests skip when the pcx folder is not there.
    return std::filesystem::path(QM_SHARED_DIR) / "corpus" / "pcx";
}

TEST(PcxCorpus, GoodFilesDecodeLikeAnIndependentDecoder) {
    if (!std::filesystem::is_directory(CorpusFolder())) {
        GTEST_SKIP() << "no corpus at " << CorpusFolder() << " (QM_SHARED_DIR)";
    }
    if (testing::PillowPython().empty() && !testing::ImageMagickAvailable()) {
        GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
    }
    int compared = 0;
    // directory_iterator yields entries in no set order, so each file is checked on its own.
    for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder())) {
        if (entry.path().extension() != ".pcx") {
            continue;
        }
        TQmBitmap image;
        image.SetParamsEnabled(true);
        TQmIOParams params;
        ASSERT_TRUE(image.Read(entry.path().string(), &params, false)) << entry.path();
        // Either decoder may be the one that errs: Pillow 9 reads four planes of one bit with
        // the planes' bits in the wrong order.
        const std::vector<std::uint8_t> ours = ImageRgb(image);
        const auto pillow = testing::DecodeWithPillow(entry.path().string());
        // ImageMagick runs only when Pillow is missing or disagrees: the lambda is the right
        // operand of ||, so it is never called once Pillow matches.
        const bool same = (pillow && MaxChannelDifference(ours, pillow->Rgb) == 0) || [&] {
            const auto magick = testing::DecodeWithImageMagick(entry.path().string());
            return magick && MaxChannelDifference(ours, magick->Rgb) == 0;
        }();
        EXPECT_TRUE(same) << entry.path() << " differs from Pillow and from ImageMagick";
        if (entry.path().filename() == "p_4_planes.pcx") {
            // This file holds four planes of one bit. The reader must report them as one sample of
            // four bits and decode into 24-bit RGB.
            EXPECT_EQ(params.BitsPerSample, 4) << "four planes of one bit read as one of four";
            EXPECT_EQ(params.SamplesPerPixel, 1);
            EXPECT_EQ(image.PixelFormat(), qm24RGB);
        }
        ++compared;
    }
    // compared counts every .pcx file reached, matched or not, so this pins the corpus at exactly
    // six files; adding or removing one fails here.
    EXPECT_EQ(compared, 6);
}

TEST(PcxCorpus, BadFilesFailCleanly) {
    const std::filesystem::path bad = CorpusFolder() / "bad";
    if (!std::filesystem::is_directory(bad)) {
        GTEST_SKIP() << "no corpus at " << bad << " (QM_SHARED_DIR)";
    }
    for (const auto& entry : std::filesystem::directory_iterator(bad)) {
        TQmBitmap image;
        image.SetParamsEnabled(true);
        // The sanitizer build is the real judge: no read or write out of bounds, no hang.
        EXPECT_FALSE(image.Read(entry.path().string(), nullptr, true)) << entry.path();
    }
}

}  // namespace
}  // namespace quillmere
