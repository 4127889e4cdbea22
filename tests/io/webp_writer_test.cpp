// The WebP writer, checked by Pillow decoding what it wrote and by webpmux reading its chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "image/bitmap.h"
#include "io/builtin_profiles.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "io/webp/webp_writer.h"
#include "platform/error.h"
#include "tests/support/external_tools.h"
#include "tests/support/pillow.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::DecodeWithPillow;
using testing::MaxDifference;
using testing::PillowAvailable;
using testing::TPillowImage;
using testing::TTempFolder;

/// A photo-like picture: smooth gradients with some edges, and a graded alpha when asked.
void MakePicture(TQmBitmap& image, int width, int height, bool withAlpha) {
    // Red climbs with x, green with y, and blue switches between 200 and 60 on 16-pixel squares,
    // so the lossy encoder meets hard edges. For example, x=20, y=5 gives (1+0)%2=1, so blue is
    // 200.
    image.Allocate(width, height, qm24RGB);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (int x = 0; x < width; ++x) {
            // Because x is below width, x*255/width never reaches 255. For a width of 97, x=96
            // gives 252.
            row[3 * x] = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 200 : 60);
        }
    }
    if (withAlpha) {
        TQmBitmap& alpha = image.AlphaChannel();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Alpha is (x+y) wrapped at 256. For the 97x61 picture the largest sum is 156, so
                // every alpha value there is distinct along a diagonal.
                alpha.RowPointer(y)[x] = static_cast<std::uint8_t>((x + y) % 256);
            }
        }
    }
}

// The image is encoded into memory, and those exact bytes go to the file that the outside tools
// read. The path is returned so that a call can sit inside DecodeWithPillow.
fs::path Write(const TQmBitmap& image, const TQmIOParams& params, const fs::path& file) {
    TQmMemoryStream stream;
    WriteWebPStream(stream, image, params);
    testing::WriteFileBytes(file, stream.Data());
    return file;
}

// This is the peak signal-to-noise ratio in dB over the bytes of a, each compared with the byte at
// the same index of b.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    // The sum of squares is floored at 1.0, so identical inputs give a finite value instead of
    // dividing by zero. For n bytes that value is 10*log10(65025*n).
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / std::max(squares, 1.0));
}

// An odd size (97x61) and a graded alpha are used. The decoded RGBA must match byte for byte, so a
// lossless mode that dropped alpha would fail here.
TEST(WebPWriter, LosslessKeepsEveryPixelAndItsAlpha) {
    if (!PillowAvailable()) {
        GTEST_SKIP() << "Pillow is not installed";
    }
    TTempFolder folder;
    TQmBitmap image;
    MakePicture(image, 97, 61, true);
    TQmIOParams params;
    params.WebP_Lossless = true;
    TPillowImage decoded;
    ASSERT_TRUE(DecodeWithPillow(Write(image, params, folder.Path() / "a.webp"), decoded));
    ASSERT_EQ(decoded.Width, 97);
    ASSERT_EQ(decoded.Height, 61);
    EXPECT_EQ(MaxDifference(decoded.RGBA, BitmapRGBA(image)), 0);
}

TEST(WebPWriter, LossyFollowsTheQuality) {
    if (!PillowAvailable()) {
        GTEST_SKIP() << "Pillow is not installed";
    }
    TTempFolder folder;
    TQmBitmap image;
    MakePicture(image, 320, 240, false);
    TQmIOParams params;
    params.WebP_Quality = 90;
    const fs::path good = Write(image, params, folder.Path() / "good.webp");
    params.WebP_Quality = 20;
    const fs::path poor = Write(image, params, folder.Path() / "poor.webp");
    // A higher quality must cost more bytes. Only the quality-90 file is then decoded and held to
    // at least 30 dB.
    EXPECT_GT(fs::file_size(good), fs::file_size(poor));
    TPillowImage decoded;
    ASSERT_TRUE(DecodeWithPillow(good, decoded));
    EXPECT_GT(Psnr(decoded.RGBA, BitmapRGBA(image)), 30);
}

TEST(WebPWriter, ProfileAndExifGoIntoTheirChunks) {
    if (!testing::HasProgram("webpmux")) {
        GTEST_SKIP() << "webpmux is not installed";
    }
    TTempFolder folder;
    TQmBitmap image;
    MakePicture(image, 40, 30, false);
    TQmIOParams params;
    const std::span<const std::uint8_t> profile = AdobeRGBCompatibleProfile();
    // The raw profile bytes are handed in, and webpmux must give back exactly those bytes from the
    // ICC chunk.
    params.InputICCProfile.SetRaw({profile.begin(), profile.end()});
    params.EXIF_HasEXIFData = true;
    params.EXIF_Make = "Quillmere Test Camera";
    const fs::path file = Write(image, params, folder.Path() / "tagged.webp");
    const fs::path icc = folder.Path() / "out.icc";
    const fs::path exif = folder.Path() / "out.exif";
    // A nonzero exit from webpmux means it could not extract the chunk.
    ASSERT_EQ(testing::RunCommand("webpmux -get icc " + testing::Quoted(file) + " -o " +
                                  testing::Quoted(icc))
                  .ExitCode,
              0);
    EXPECT_EQ(testing::ReadFileBytes(icc),
              std::vector<std::uint8_t>(profile.begin(), profile.end()));
    ASSERT_EQ(testing::RunCommand("webpmux -get exif " + testing::Quoted(file) + " -o " +
                                  testing::Quoted(exif))
                  .ExitCode,
              0);
    const std::vector<std::uint8_t> block = testing::ReadFileBytes(exif);
    const std::string text(block.begin(), block.end());
    // The EXIF block is only searched for the make string, not parsed tag by tag.
    EXPECT_NE(text.find("Quillmere Test Camera"), std::string::npos);
}

// A width one past WebPMaxDimension must throw EQmError before anything is written, so the stream
// stays empty.
TEST(WebPWriter, ImagesOverTheFormatsLimitAreRefused) {
    TQmBitmap image;
    image.Allocate(WebPMaxDimension + 1, 2, qm24RGB);
    TQmMemoryStream stream;
    EXPECT_THROW(WriteWebPStream(stream, image, TQmIOParams()), EQmError);
    EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace quillmere
