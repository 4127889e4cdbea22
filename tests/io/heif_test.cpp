/*
 * Tests the libheif-backed reader on a file the test writes itself. WriteRotatedAvif encodes a
 * two-colour 32 × 16 image with a rotation stored as a transform, and each test loads it through
 * TQmBitmap::Read with content detection on. The first test checks that the decoded size and
 * colours follow the transform, and that a halved file makes Read return false. The second patches
 * the declared image extents and expects a too-large failure before any pixels are decoded. Both
 * tests skip when libheif has no AV1 encoder, because without one there is no file to read.
 */
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/io_params.h"
#include "tests/support/english_text.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

/// Writes a 32 x 16 AVIF, left half red and right half blue, whose transform turns it 90
/// degrees clockwise. False when libheif has no AV1 encoder here.
bool WriteRotatedAvif(const fs::path& path) {
    // This check comes first so that builds without AV1 encoding skip rather than fail: a false
    // return reaches GTEST_SKIP in both tests.
    if (!heif_have_encoder_for_format(heif_compression_AV1)) {
        return false;
    }
    heif_image* image = nullptr;
    if (heif_image_create(32, 16, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code !=
        heif_error_Ok) {
        return false;
    }
    // From here on the image is released on every return path; the encoder and options below are
    // freed by hand.
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> imageOwner(image,
                                                                                heif_image_release);
    heif_image_add_plane(image, heif_channel_interleaved, 32, 16, 8);
    int stride = 0;
    // The returned stride may exceed 3 × 32 bytes, so rows are addressed through it rather than
    // through the width.
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = plane + y * stride + 3 * x;
            // Columns 0–15 are pure red and columns 16–31 pure blue, a left/right split that the
            // rotation must turn into top/bottom.
            p[0] = x < 16 ? 255 : 0;
            p[1] = 0;
            p[2] = x < 16 ? 0 : 255;
        }
    }
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                              heif_context_free);
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &encoder).code !=
        heif_error_Ok) {
        return false;
    }
    // High quality keeps the lossy colours near 255 and 0, inside the 200/60 margins the test
    // checks.
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The orientation is recorded as a transform, not applied to the pixels, so the reader must
    // turn the 32 × 16 image into 16 × 32 itself.
    options->image_orientation = heif_orientation_rotate_90_cw;
    const bool encoded =
        heif_context_encode_image(context.get(), image, encoder, options, nullptr).code ==
        heif_error_Ok;
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    return encoded && heif_context_write_to_file(context.get(), path.c_str()).code == heif_error_Ok;
}

TEST(Heif, AvifIsFoundByContentAndTurnedByItsTransform) {
    testing::TTempFolder temp;
    const fs::path avif = temp.Path() / "picture.avif";
    if (!WriteRotatedAvif(avif)) {
        GTEST_SKIP() << "libheif has no AV1 encoder here";
    }
    TQmBitmap image;
    TQmIOParams params;
    // The name ends in .avif, yet the expected type is qmftHEIF: the file is recognised by its
    // content.
    ASSERT_TRUE(image.Read(avif.string(), &params, true));
    EXPECT_EQ(params.FileType, qmftHEIF);
    EXPECT_EQ(params.WIC_CodecInfo.Author, "libheif");
    ASSERT_EQ(image.Width(), 16);
    ASSERT_EQ(image.Height(), 32);
    // Turned clockwise, the red left half is on top.
    const std::vector<std::uint8_t> rgba = testing::BitmapRGBA(image);
    // Offsets into the 16-wide RGBA buffer: row 4, column 8 gives (4 × 16 + 8) × 4 = 288, and row
    // 28, column 8 gives 1824. Both sit well inside their half, away from the seam at row 16.
    const std::size_t top = (4 * 16 + 8) * 4;
    const std::size_t bottom = (28 * 16 + 8) * 4;
    EXPECT_GT(rgba[top], 200);
    EXPECT_LT(rgba[top + 2], 60);
    EXPECT_LT(rgba[bottom], 60);
    EXPECT_GT(rgba[bottom + 2], 200);

    // Cut short, the same file fails cleanly.
    fs::resize_file(avif, fs::file_size(avif) / 2);
    EXPECT_FALSE(image.Read(avif.string(), &params, true));
}

// A few hundred bytes may declare any size in their image spatial extents; the declared size is
// refused before the decoder allocates it.
TEST(Heif, DeclaredHugeSizeIsRefusedBeforeDecoding) {
    testing::TTempFolder temp;
    const fs::path avif = temp.Path() / "huge.avif";
    if (!WriteRotatedAvif(avif)) {
        GTEST_SKIP() << "libheif has no AV1 encoder here";
    }
    // The bytes are patched in memory and written back over the same file, so only the declared
    // size changes.
    std::string bytes = testing::FileText(avif);
    const auto putBE32 = [&bytes](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
        }
    };
    std::size_t extents = 0;
    // Every occurrence of the box type is patched, so no item keeps its true size; the search
    // resumes 4 bytes on to find the next one.
    while ((extents = bytes.find("ispe", extents)) != std::string::npos) {
        // Four bytes of version and flags follow the four-byte type, so the width lies 8 bytes and
        // the height 12 bytes past the type name, both big-endian.
        putBE32(extents + 8, 30000);
        putBE32(extents + 12, 30000);
        extents += 4;
    }
    std::ofstream(avif, std::ios::binary) << bytes;
    TQmBitmap image;
    TQmIOParams params;
    EXPECT_FALSE(image.Read(avif.string(), &params, true));
    const std::string detail = testing::English(params.LoadFailure.Detail);
    // The kind must be lfTooLarge rather than a generic decode failure, and the translated detail
    // must quote the patched size.
    EXPECT_EQ(params.LoadFailure.Kind, lfTooLarge) << detail;
    EXPECT_NE(detail.find("30000 x 30000"), std::string::npos) << detail;
}

}  // namespace
}  // namespace quillmere
