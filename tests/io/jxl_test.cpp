// JPEG XL, read and written through libjxl, checked against the reference tools: djxl decodes
// what we wrote, cjxl makes what we read, and a JPEG recompressed without loss comes back byte
// for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "image/bitmap.h"
#include "io/builtin_profiles.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/jxl/jxl.h"
#include "tests/support/external_tools.h"
#include "tests/support/oracle_decode.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::CorpusFile;
using testing::HasProgram;
using testing::Quoted;
using testing::RunCommand;
using testing::TTempFolder;

// Both tools are needed by every test that calls this, so a machine lacking either reports those
// tests as skipped rather than failed.
bool ReferenceToolsPresent() {
    return HasProgram("djxl") && HasProgram("cjxl");
}

/// Smooth gradients with hard edges, in 8 bits or (with `sixteen`) 16 bits per sample.
void MakePicture(TQmBitmap& image, int width, int height, bool sixteen, bool withAlpha) {
    // The row layout below depends on this choice: qm48RGB gives 6 bytes per pixel and qm24RGB
    // gives 3.
    image.Allocate(width, height, sixteen ? qm48RGB : qm24RGB);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.RowPointer(y);
        for (int x = 0; x < width; ++x) {
            // The three values are on a 0..65535 scale: a ramp along x, a ramp along y, and a
            // checkerboard of 8 x 8 cells alternating 52000 and 9000. For example, at width 67 and
            // x = 33 the first value is 33 * 65535 / 67 = 32278.
            const int values[3] = {x * 65535 / width, y * 65535 / height,
                                   (x / 8 + y / 8) % 2 ? 52000 : 9000};
            for (int c = 0; c < 3; ++c) {
                if (sixteen) {
                    // Each 16-bit sample is stored low byte first, in the order values[0],
                    // values[1], values[2].
                    row[6 * x + 2 * c] = static_cast<std::uint8_t>(values[c] & 0xFF);
                    row[6 * x + 2 * c + 1] = static_cast<std::uint8_t>(values[c] >> 8);
                } else {
                    // An 8-bit sample keeps only the high byte, and the channels are stored in
                    // reverse order, so byte 0 gets the checkerboard. For example, 32278 >> 8 =
                    // 126.
                    row[3 * x + c] = static_cast<std::uint8_t>(values[2 - c] >> 8);
                }
            }
        }
    }
    // The alpha pattern (3x + y) mod 256 differs from pixel to pixel, so a writer or reader that
    // drops or flattens alpha fails SamePixels.
    if (withAlpha) {
        TQmBitmap& alpha = image.AlphaChannel();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                alpha.RowPointer(y)[x] = static_cast<std::uint8_t>((3 * x + y) % 256);
            }
        }
    }
}

// Two images match only if width, height, pixel format and the presence of alpha all agree; the
// bytes are compared only after that.
bool SamePixels(const TQmBitmap& a, const TQmBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat() ||
        a.HasAlphaChannel() != b.HasAlphaChannel()) {
        return false;
    }
    // Only the meaningful bytes of each row are compared, so any row padding is ignored. For
    // example, width 67 at 48 bits gives 67 * 48 / 8 = 402 bytes.
    const std::size_t bytes = static_cast<std::size_t>(a.Width()) *
                              static_cast<std::size_t>(BitsPerPixelOf(a.PixelFormat())) / 8;
    for (int y = 0; y < a.Height(); ++y) {
        // The alpha plane is compared at one byte per pixel, and only when both images have one,
        // which the check above guarantees.
        if (std::memcmp(a.RowPointer(y), b.RowPointer(y), bytes) != 0 ||
            (a.HasAlphaChannel() &&
             std::memcmp(a.AlphaChannelOpt()->RowPointer(y), b.AlphaChannelOpt()->RowPointer(y),
                         static_cast<std::size_t>(a.Width())) != 0)) {
            return false;
        }
    }
    return true;
}

// Assumes both images have the same size and 8-bit three-sample rows, because it compares 3 *
// Width bytes of each row.
double Psnr(const TQmBitmap& a, const TQmBitmap& b) {
    double squares = 0;
    std::size_t count = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int i = 0; i < 3 * a.Width(); ++i) {
            const double d = double(a.RowPointer(y)[i]) - double(b.RowPointer(y)[i]);
            squares += d * d;
            ++count;
        }
    }
    // Flooring the squared error at 1 keeps identical images finite. A 160 x 120 image has count
    // 57600, giving about 95.7 dB.
    return 10 * std::log10(255.0 * 255.0 * double(count) / std::max(squares, 1.0));
}

// The params are taken by value, so UpdateBPSAndSPP changes only this copy. EXPECT rather than
// ASSERT lets the path come back even if writing fails; the later reads then fail instead.
fs::path WriteJxl(TQmBitmap& image, TQmIOParams params, const fs::path& file) {
    params.UpdateBPSAndSPP(image.PixelFormat());
    EXPECT_TRUE(image.Write(file.string(), qmftJXL, &params));
    return file;
}

/// djxl's PNG of a JPEG XL file, read back by our PNG reader (16 bits kept).
void DecodeByDjxl(const fs::path& jxl, const fs::path& png, TQmBitmap& decoded) {
    // Output is discarded; only the exit code shows whether djxl succeeded.
    EXPECT_EQ(RunCommand("djxl " + Quoted(jxl) + " " + Quoted(png) + " >/dev/null 2>&1").ExitCode,
              0);
    TQmIOParams params;
    // KeepSixteenBit stops the 16-bit PNG that djxl writes for the rgb16 case from being narrowed,
    // which would fail the comparison with the 16-bit source.
    params.KeepSixteenBit = true;
    EXPECT_TRUE(decoded.Read(png.string(), &params, false));
}

TEST(JxlWriter, LosslessIsExactForDjxlIn8And16BitsWithAlpha) {
    if (!ReferenceToolsPresent()) {
        GTEST_SKIP() << "djxl and cjxl (libjxl-tools) are not installed";
    }
    const TTempFolder folder;
    const struct {
        const char* Name;
        bool Sixteen;
        bool Alpha;
    } cases[] = {{"rgb8", false, false}, {"rgba8", false, true}, {"rgb16", true, false}};
    for (const auto& c : cases) {
        TQmBitmap image;
        // A width of 67 gives rows of 201 bytes in 8 bits, which is not a multiple of 4.
        MakePicture(image, 67, 45, c.Sixteen, c.Alpha);
        TQmIOParams params;
        params.JXL_Lossless = true;
        const fs::path jxl =
            WriteJxl(image, params, folder.Path() / (std::string(c.Name) + ".jxl"));
        TQmBitmap decoded;
        DecodeByDjxl(jxl, folder.Path() / (std::string(c.Name) + ".png"), decoded);
        // The first check: the reference decoder sees exactly the source pixels.
        EXPECT_TRUE(SamePixels(image, decoded)) << c.Name;

        TQmBitmap ours;
        TQmIOParams readParams;
        readParams.KeepSixteenBit = true;
        // The second check: our own reader decodes the same file exactly and records the type it
        // detected.
        ASSERT_TRUE(ours.Read(jxl.string(), &readParams, false)) << c.Name;
        EXPECT_TRUE(SamePixels(image, ours)) << c.Name << ": our own reader";
        EXPECT_EQ(readParams.FileType, qmftJXL);
    }
}

// The quality means what it means to cjxl: at the same quality our file is about as large and
// as close to the original as cjxl's of the same picture, and a lower quality is smaller.
TEST(JxlWriter, QualityMatchesCjxl) {
    if (!ReferenceToolsPresent()) {
        GTEST_SKIP() << "djxl and cjxl (libjxl-tools) are not installed";
    }
    const TTempFolder folder;
    TQmBitmap image;
    MakePicture(image, 160, 120, false, false);
    const fs::path png = folder.Path() / "source.png";
    ASSERT_TRUE(image.Write(png.string(), qmftPNG, nullptr));
    std::uintmax_t lastSize = 0;
    // Qualities run from high to low, so each file is compared with the larger one written just
    // before it.
    for (const int quality : {90, 60}) {
        const std::string q = std::to_string(quality);
        TQmIOParams params;
        params.JXL_Quality = quality;
        const fs::path ours = WriteJxl(image, params, folder.Path() / ("ours" + q + ".jxl"));
        const fs::path theirs = folder.Path() / ("cjxl" + q + ".jxl");
        ASSERT_EQ(RunCommand("cjxl -q " + q + " " + Quoted(png) + " " + Quoted(theirs) +
                             " >/dev/null 2>&1")
                      .ExitCode,
                  0);
        TQmBitmap ourPixels;
        TQmBitmap theirPixels;
        DecodeByDjxl(ours, folder.Path() / ("ours" + q + ".png"), ourPixels);
        DecodeByDjxl(theirs, folder.Path() / ("cjxl" + q + ".png"), theirPixels);
        // Our file may be at most 0.5 dB further from the source than cjxl's at the same quality.
        EXPECT_GT(Psnr(image, ourPixels), Psnr(image, theirPixels) - 0.5) << quality;
        // Our file may be at most 20% larger than cjxl's.
        EXPECT_LT(double(fs::file_size(ours)), 1.2 * double(fs::file_size(theirs))) << quality;
        // A lastSize of 0 marks the first pass, which has nothing to compare with.
        if (lastSize != 0) {
            EXPECT_LT(fs::file_size(ours), lastSize) << "a lower quality gives a smaller file";
        }
        lastSize = fs::file_size(ours);
    }
}

// Needs no external tools: our writer and our reader carry the EXIF, XMP and ICC data through a
// file.
TEST(JxlWriter, ExifXmpAndProfileAreCarried) {
    const TTempFolder folder;
    TQmBitmap image;
    MakePicture(image, 40, 30, false, false);
    TQmIOParams params;
    params.EXIF_HasEXIFData = true;
    params.EXIF_Make = "Quillmere Camera";
    params.EXIF_Orientation = 1;
    params.XMP_Info = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    const auto adobe = AdobeRGBCompatibleProfile();
    // The built-in profile bytes are copied into the params as the image's ICC profile.
    params.InputICCProfile.SetRaw({adobe.begin(), adobe.end()});
    const fs::path jxl = WriteJxl(image, params, folder.Path() / "meta.jxl");

    TQmBitmap read;
    TQmIOParams back;
    ASSERT_TRUE(read.Read(jxl.string(), &back, false));
    EXPECT_TRUE(back.EXIF_HasEXIFData);
    EXPECT_EQ(back.EXIF_Make, "Quillmere Camera");
    EXPECT_EQ(back.XMP_Info, params.XMP_Info);
    EXPECT_FALSE(back.InputICCProfile.IsEmpty()) << "the Adobe RGB profile is no sRGB";
}

TEST(JxlReader, ReadsWhatCjxlMadeAndRefusesItCutShort) {
    const fs::path png = CorpusFile("png/basn6a08.png");
    // An empty path from CorpusFile is treated as the shared corpus being absent.
    if (!ReferenceToolsPresent() || png.empty()) {
        GTEST_SKIP() << "needs cjxl (libjxl-tools) and the shared corpus";
    }
    const TTempFolder folder;
    const fs::path jxl = folder.Path() / "cjxl.jxl";
    // cjxl with distance 0 is lossless, which is what allows the exact comparison with the PNG
    // below.
    ASSERT_EQ(
        RunCommand("cjxl -d 0 " + Quoted(png) + " " + Quoted(jxl) + " >/dev/null 2>&1").ExitCode,
        0);
    TQmBitmap expected;
    ASSERT_TRUE(expected.Read(png.string(), nullptr, false));
    TQmBitmap ours;
    ASSERT_TRUE(ours.Read(jxl.string(), nullptr, true));
    EXPECT_TRUE(SamePixels(expected, ours));

    std::vector<std::uint8_t> bytes = testing::ReadFileBytes(jxl);
    // Keeps the first half of a valid file, so the header is readable but the data ends early.
    bytes.resize(bytes.size() / 2);
    const fs::path cut = folder.Path() / "cut.jxl";
    testing::WriteFileBytes(cut, bytes);
    TQmBitmap damaged;
    TQmIOParams params;
    EXPECT_FALSE(damaged.Read(cut.string(), &params, false));
    // The failed read must leave a recorded failure in the params, not just return false.
    EXPECT_TRUE(params.LoadFailure) << "a reason is given";
}

TEST(JxlTranscode, JpegComesBackByteForByte) {
    const fs::path jpeg = CorpusFile("jpeg/Landscape_6.jpg");
    if (!ReferenceToolsPresent() || jpeg.empty()) {
        GTEST_SKIP() << "needs djxl (libjxl-tools) and the shared corpus";
    }
    const TTempFolder folder;
    const fs::path jxl = folder.Path() / "t.jxl";
    {
        // The stream lives in its own block so that it is closed before the file's size is taken
        // and djxl reads it.
        const std::unique_ptr<TQmFileStream> stream = TQmFileStream::Create(jxl.string());
        ASSERT_TRUE(TranscodeJPEGToJXL(jpeg.string(), qmftJPEG, TWriterSettings{}, *stream));
        ASSERT_TRUE(stream->Close());
    }
    // The lossless recompression must be smaller than the source JPEG.
    EXPECT_LT(fs::file_size(jxl), fs::file_size(jpeg));
    const fs::path back = folder.Path() / "back.jpg";
    ASSERT_EQ(RunCommand("djxl " + Quoted(jxl) + " " + Quoted(back) + " >/dev/null 2>&1").ExitCode,
              0);
    // djxl's reconstructed JPEG is compared byte for byte with the original file.
    EXPECT_EQ(testing::ReadFileBytes(back), testing::ReadFileBytes(jpeg));

    // Asked to code the pixels afresh, or given another format: nothing is recompressed.
    TQmMemoryStream unused;
    TWriterSettings recode;
    recode.JXLRecodeJPEG = true;
    EXPECT_FALSE(TranscodeJPEGToJXL(jpeg.string(), qmftJPEG, recode, unused));
    EXPECT_FALSE(TranscodeJPEGToJXL(jpeg.string(), qmftPNG, TWriterSettings{}, unused));
    // The memory stream stays empty, so neither refused call wrote any bytes.
    EXPECT_EQ(unused.Size(), 0);
}

}  // namespace
}  // namespace quillmere
