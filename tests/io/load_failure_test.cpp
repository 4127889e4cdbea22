// A failed read says why: the kind of failure and a detail that names the limit a size broke, for
// files built here that are cut short, of a kind the readers refuse, too large or of another type.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/byte_order.h"
#include "io/io_params.h"
#include "io/limits.h"
#include "tests/io/bmp_test_files.h"
#include "tests/support/english_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_file.h"

namespace quillmere {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Whatever the declared size, the pixel data is always 64 bytes, so large declared sizes disagree
// with the data that follows.
TBytes Bmp(std::int32_t width, std::int32_t height, std::uint32_t compression = 0) {
    testing::TBmpSpec spec;
    spec.Width = width;
    spec.Height = height;
    spec.Compression = compression;
    spec.Pixels.assign(64, 0x80);
    return testing::BuildBmp(spec);
}

/// A PNG of some size, as this program writes it.
TBytes Png(const std::filesystem::path& folder) {
    // A 64 x 64 image filled with one colour, so the file is whole and valid and can be cut in
    // half below.
    TQmBitmap image(64, 64, qm24RGB);
    image.Fill(0x336699);
    const std::filesystem::path path = folder / "whole.png";
    EXPECT_TRUE(image.Write(path.string(), 0, nullptr));
    std::ifstream file(path, std::ios::binary);
    // Reads the written file back into memory as bytes.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// A GIF header whose logical screen is large, and one tiny image.
TBytes GifWithScreen(std::uint16_t width, std::uint16_t height) {
    TBytes bytes = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0};
    // The width and height are patched little-endian at offsets 6 and 8, after the six signature
    // bytes.
    PutLE16(bytes.data() + 6, width);
    PutLE16(bytes.data() + 8, height);
    bytes.insert(bytes.end(), {0, 0, 0, 255, 255, 255});  // two colours
    // Two tiny frames follow, so only the screen size declared in the header is large.
    for (int frame = 0; frame < 2; ++frame) {
        bytes.insert(bytes.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0});
    }
    bytes.push_back(0x3B);
    return bytes;
}

TBytes PsdHeader(std::uint32_t width, std::uint32_t height) {
    TBytes bytes = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    bytes.resize(26);
    // The height goes at offset 14 and the width at 18, both big-endian; 16 zero bytes follow the
    // 26-byte header.
    PutBE32(bytes.data() + 14, height);
    PutBE32(bytes.data() + 18, width);
    PutBE16(bytes.data() + 22, 8);
    PutBE16(bytes.data() + 24, 3);
    bytes.resize(bytes.size() + 16, 0);
    return bytes;
}

// A 4 x 4 image in a single strip of 16 bytes, so only the compression code can make the read
// fail.
TBytes TiffWithCompression(std::uint16_t compression) {
    testing::TTiffStrips image;
    image.Width = 4;
    image.Height = 4;
    image.RowsPerStrip = 4;
    image.Compression = compression;
    image.Strips = {TBytes(16, 0x55)};
    return testing::WriteTiffStrips(image);
}

TEST(LoadFailure, EachReaderSaysWhy) {
    testing::TTempFolder folder;
    const TBytes png = Png(folder.Path());
    struct TCase {
        const char* Name;
        TBytes Content;
        TLoadFailureKind Kind;
        const char* Detail;
    };
    // Each case gives the file content, the failure kind expected, and a text that the English
    // detail must contain.
    const TCase cases[] = {
        {"empty.bmp", {}, lfCutShort, "empty"},
        {"header.bmp", {'B', 'M', 1, 2, 3}, lfCutShort, "file header"},
        {"text.bmp", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, lfNotThisType, "BM"},
        {"compression.bmp", Bmp(4, 4, 7), lfUnsupported, "compression 7"},
        {"huge.bmp", Bmp(60000, 60000), lfTooLarge, "MaxImagePixels"},
        {"bomb.bmp", Bmp(5000, 5000), lfTooLarge, "BmpPixelsPerByte"},
        {"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G', '!'}, lfNotThisType, "PNG"},
        {"half.png", TBytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
         lfCutShort, "ends early"},
        {"screen.gif", GifWithScreen(65000, 65000), lfTooLarge, "screen"},
        {"wide.psd", PsdHeader(40000, 10), lfTooLarge, "MaxPsdSide"},
        {"coder.tif", TiffWithCompression(34712), lfUnsupported, "compression 34712"},
    };
    for (const TCase& c : cases) {
        const std::filesystem::path path = folder.Path() / c.Name;
        // The temporary ofstream is flushed and closed at the end of the statement, before the
        // file is read.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.Content.data()),
                   static_cast<std::streamsize>(c.Content.size()));
        TQmBitmap image;
        TQmIOParams params;
        EXPECT_FALSE(image.Read(path.string(), &params, true)) << c.Name;
        const std::string detail = testing::English(params.LoadFailure.Detail);
        EXPECT_EQ(params.LoadFailure.Kind, c.Kind) << c.Name << ": " << detail;
        // A substring check, so the detail may hold more text around the expected word.
        EXPECT_NE(detail.find(c.Detail), std::string::npos) << c.Name << ": " << detail;
    }
}

TEST(LoadFailure, AReadThatSucceedsLeavesNoReason) {
    testing::TTempFolder folder;
    const std::filesystem::path path = folder.Path() / "named.jpg";
    TQmBitmap written(8, 8, qm24RGB);
    // The content written is not a JPEG, though the name says it is.
    ASSERT_TRUE(written.Write(path.string(), 8, nullptr)) << "a PNG behind a JPEG name";
    TQmBitmap image;
    TQmIOParams params;
    ASSERT_TRUE(image.Read(path.string(), &params, true));
    // After the read succeeds, no failure recorded by a reader that tried and failed earlier may
    // remain in the params.
    EXPECT_FALSE(params.LoadFailure) << "the JPEG reader's reason went with its attempt";
}

TEST(Limits, DeclaredSizesAgainstTheDataThatFollows) {
    const std::int64_t floorSide = 4096;  // AlwaysAllowedPixels
    // 4096 x 4096 pixels is accepted with no data at all; one more row is refused.
    EXPECT_FALSE(DeclaredSizeProblem(floorSide, floorSide, 0, limits::PngPixelsPerByte));
    EXPECT_TRUE(DeclaredSizeProblem(floorSide, floorSide + 1, 0, limits::PngPixelsPerByte));
    // At 8192 x 8192, which is 67108864 pixels, the boundary lies at exactly 67108864 / 16384 =
    // 4096 bytes of data; one byte fewer is refused.
    EXPECT_FALSE(DeclaredSizeProblem(8192, 8192, 8192 * 8192 / 16384, limits::PngPixelsPerByte));
    EXPECT_TRUE(DeclaredSizeProblem(8192, 8192, 8192 * 8192 / 16384 - 1, limits::PngPixelsPerByte));
    // 16385 x 16384 is refused even with 2^40 bytes of data behind it.
    EXPECT_TRUE(DeclaredSizeProblem(16385, 16384, std::int64_t{1} << 40, limits::PngPixelsPerByte))
        << "more than MaxImagePixels, whatever the data";
    // For these arguments the boundary sits at DecodeSlackBytes + 100: exactly that passes, one
    // more fails.
    EXPECT_FALSE(DecodedSizeProblem(limits::DecodeSlackBytes + 100, 1, 100));
    EXPECT_TRUE(DecodedSizeProblem(limits::DecodeSlackBytes + 101, 1, 100));
}

}  // namespace
}  // namespace quillmere
