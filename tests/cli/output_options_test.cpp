// The options of single output formats and of metadata, end to end, each result read by another
// program: libtiff's tiffinfo, poppler's pdfinfo and pdfimages, ImageMagick's identify.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "image/bitmap.h"
#include "tests/cli/cli_run.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::HasProgram;
using testing::Quoted;
using testing::RunCommand;

// Test fixture with one temporary folder per test. The helpers write inputs into it, run the
// program in it and read the results with outside tools, all by paths relative to fFolder.
class TOutputOptionsTest : public ::testing::Test {
  protected:
    /// A photo-like 64 x 48 image: a colour gradient, so that every coder has work to do.
    void MakeGradient(const std::string& name) {
        // Builds a 64 x 48 gradient that stays within a byte. The first channel is 4x, at most 4 *
        // 63 = 252. The second is 5y, at most 5 * 47 = 235. The third is 2(x + y), at most 2 * (63
        // + 47) = 220.
        TQmBitmap image(64, 48, qm24RGB);
        for (std::int32_t y = 0; y < 48; ++y) {
            for (std::int32_t x = 0; x < 64; ++x) {
                // Each qm24RGB pixel is three bytes, so pixel x starts 3 * x bytes into its row.
                std::uint8_t* pixel = image.RowPointer(y) + 3 * x;
                pixel[0] = static_cast<std::uint8_t>(4 * x);
                pixel[1] = static_cast<std::uint8_t>(5 * y);
                pixel[2] = static_cast<std::uint8_t>(2 * (x + y));
            }
        }
        ASSERT_TRUE(image.Write((fFolder.Path() / name).string(), 0, nullptr));
    }
    // The arguments are taken by value so that the fixed prefix can be put in front. A failing
    // ASSERT here ends only this helper, not the calling test.
    void Run(std::vector<std::string> arguments) {
        // --overwrite all lets tests reuse one output folder across loop passes and runs, as
        // JpegProgressiveAndSubsampling does with "out".
        arguments.insert(arguments.begin(), {"run", "--overwrite", "all"});
        const TCliRun run = Cli(fFolder.Path(), arguments);
        ASSERT_EQ(run.Status, 0) << run.Err;
    }
    std::string Tool(const std::string& command, const std::string& file) {
        // 2>&1 folds the tool's error text into the returned output, so a failure shows why and
        // searches see it too.
        return RunCommand(command + " " + Quoted(fFolder.Path() / file) + " 2>&1").Output;
    }

    testing::TTempFolder fFolder;
};

TEST_F(TOutputOptionsTest, TiffCompressionAsTiffinfoReadsIt) {
    if (!HasProgram("tiffinfo")) {
        GTEST_SKIP() << "tiffinfo (libtiff-tools) is missing";
    }
    MakeGradient("g.bmp");
    // Word is both the compression value and the output folder, so each result lands in its own
    // file, e.g. lzw/g.tif. Mono marks the fax codings, which are given a black-and-white image.
    const struct {
        const char* Word;
        const char* Scheme;
        bool Mono;
    } cases[] = {
        {"none", "None", false},         {"lzw", "LZW", false},   {"deflate", "Deflate", false},
        {"packbits", "PackBits", false}, {"jpeg", "JPEG", false}, {"g3", "CCITT Group 3", true},
        {"g4", "CCITT Group 4", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-o",   c.Word, "-f", "tif", "--tiff-compression",
                                              c.Word, "g.bmp"};
        if (c.Mono) {
            // --colors mono goes in front of the arguments, which keeps the input file as the last
            // argument.
            arguments.insert(arguments.begin(), {"--colors", "mono"});
        }
        Run(arguments);
        const std::string info = Tool("tiffinfo", std::string(c.Word) + "/g.tif");
        // Each expected scheme is matched as tiffinfo's "Compression Scheme:" line.
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.Scheme), std::string::npos)
            << c.Word << "\n"
            << info;
    }
}

TEST_F(TOutputOptionsTest, FaxCodingOfAColourImageIsSavedUncompressedWithAWarning) {
    if (!HasProgram("tiffinfo")) {
        GTEST_SKIP() << "tiffinfo (libtiff-tools) is missing";
    }
    MakeGradient("g.bmp");
    // G4 on the colour gradient still succeeds with status 0. The coding is refused with a warning
    // on standard error, and the file is written uncompressed.
    const TCliRun colour = Cli(
        fFolder.Path(), {"run", "-o", "colour", "-f", "tif", "--tiff-compression", "g4", "g.bmp"});
    EXPECT_EQ(colour.Status, 0) << colour.Err;
    EXPECT_NE(colour.Err.find("g.bmp: G3 and G4 compression code black-and-white images only"),
              std::string::npos)
        << colour.Err;
    EXPECT_NE(Tool("tiffinfo", "colour/g.tif").find("Compression Scheme: None"), std::string::npos);
    // With --colors mono, G3 applies, so no warning containing "G3 and G4" may appear.
    const TCliRun mono =
        Cli(fFolder.Path(), {"run", "-o", "mono", "-f", "tif", "--tiff-compression", "g3",
                             "--colors", "mono", "g.bmp"});
    EXPECT_EQ(mono.Status, 0) << mono.Err;
    EXPECT_EQ(mono.Err.find("G3 and G4"), std::string::npos) << mono.Err;
}

TEST_F(TOutputOptionsTest, PdfCompressionAndPaper) {
    if (!HasProgram("pdfinfo") || !HasProgram("pdfimages")) {
        GTEST_SKIP() << "pdfinfo or pdfimages (poppler-utils) is missing";
    }
    MakeGradient("g.bmp");
    // JPEG compression in a PDF on letter paper. 612 x 792 pts is 8.5 x 11 inches at 72 points per
    // inch.
    Run({"-o", "jpeg", "-f", "pdf", "--pdf-compression", "jpeg", "--quality", "80", "--pdf-paper",
         "letter", "g.bmp"});
    // The spaces around jpeg make it match the encoding column of pdfimages -list, not a word
    // inside another word.
    EXPECT_NE(Tool("pdfimages -list", "jpeg/g.pdf").find(" jpeg "), std::string::npos);
    EXPECT_NE(Tool("pdfinfo", "jpeg/g.pdf").find("612 x 792 pts (letter)"), std::string::npos);
    Run({"-o", "fit", "-f", "pdf", "--pdf-compression", "lzw", "--pdf-paper", "fit", "g.bmp"});
    // pdfimages lists LZW data as "image"; the filter is named in the image's dictionary.
    EXPECT_NE(Tool("pdfimages -list", "fit/g.pdf").find(" 64    48  rgb"), std::string::npos);
    // The whole PDF is read as raw text to find the LZW filter name in the image's dictionary.
    EXPECT_NE(ReadAll(fFolder.Path() / "fit/g.pdf").find("/LZWDecode"), std::string::npos);
    const std::string fitted = Tool("pdfinfo", "fit/g.pdf");
    // With --pdf-paper fit, the page must not be A4 (595 x 842 pts).
    EXPECT_EQ(fitted.find("595 x 842"), std::string::npos) << "the page is the image's size";
    // Without paper or compression options, the page is A4.
    Run({"-o", "default", "-f", "pdf", "g.bmp"});
    EXPECT_NE(Tool("pdfinfo", "default/g.pdf").find("595 x 842 pts (A4)"), std::string::npos);
}

TEST_F(TOutputOptionsTest, MonoDitherMethods) {
    // Mid grey: the threshold at the mean makes it one colour; ordered and diffused dots make
    // about half of it black.
    TQmBitmap grey(64, 64, qm24RGB);
    grey.Fill(RGBToColor(128, 128, 128));
    ASSERT_TRUE(grey.Write((fFolder.Path() / "grey.bmp").string(), 0, nullptr));
    // Each method's name doubles as its output folder, e.g. ordered/grey.png.
    for (const char* method : {"threshold", "ordered", "diffusion"}) {
        Run({"-o", method, "-f", "png", "--colors", "mono", "--mono-dither", method, "grey.bmp"});
        TQmBitmap result;
        ASSERT_TRUE(result.Read((fFolder.Path() / method / "grey.png").string(), nullptr, false));
        // The mono result must come back as one bit per pixel, so the counting below can read
        // bits.
        ASSERT_EQ(result.PixelFormat(), qm1g);
        int black = 0;
        for (std::int32_t y = 0; y < 64; ++y) {
            for (std::int32_t x = 0; x < 64; ++x) {
                // Pixel x is bit 0x80 >> (x % 8) of byte x / 8, most significant bit first, and a
                // clear bit counts as black. For example, x = 10 is byte 1 with mask 0x20.
                black += (result.RowPointer(y)[x / 8] & (0x80 >> (x % 8))) == 0;
            }
        }
        if (std::string(method) == "threshold") {
            // The threshold turns a flat grey into one colour, so either no pixel or all 4096
            // pixels are black.
            EXPECT_TRUE(black == 0 || black == 64 * 64) << black;
        } else {
            // Ordered and diffusion dots must make 2048 of the 4096 pixels black, within 409
            // either way.
            EXPECT_NEAR(black, 64 * 64 / 2, 64 * 64 / 10) << method;
        }
    }
}

TEST_F(TOutputOptionsTest, JpegProgressiveAndSubsampling) {
    if (!HasProgram("identify")) {
        GTEST_SKIP() << "identify (ImageMagick) is missing";
    }
    MakeGradient("g.bmp");
    // Expected identify output: the Y, Cb and Cr sampling factors and then the interlace. 2x2 is
    // 4:2:0, 2x1 is 4:2:2 and 1x1 is 4:4:4. "JPEG" interlace means progressive, and "None" means
    // baseline. The empty row expects the same output as 420.
    const struct {
        std::vector<std::string> Options;
        const char* Expected;
    } cases[] = {
        {{}, "2x2,1x1,1x1 None"},
        {{"--jpeg-subsampling", "444"}, "1x1,1x1,1x1 None"},
        {{"--jpeg-subsampling", "422", "--jpeg-progressive"}, "2x1,1x1,1x1 JPEG"},
        {{"--jpeg-subsampling", "420"}, "2x2,1x1,1x1 None"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-o", "out", "-f", "jpg"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.push_back("g.bmp");
        Run(arguments);
        // The whole tool output is compared, stderr included, so any extra text from identify
        // fails the case.
        EXPECT_EQ(Tool("identify -format '%[jpeg:sampling-factor] %[interlace]'", "out/g.jpg"),
                  c.Expected);
    }
}

// A JPEG whose pixels the run leaves as they are goes into JPEG XL as its own coded data, from
// which djxl rebuilds the very JPEG; an action or --jxl-recode-jpeg codes the pixels instead.
TEST_F(TOutputOptionsTest, JxlRecompressesAJpegOnlyWhenItsPixelsStay) {
    if (!HasProgram("djxl")) {
        GTEST_SKIP() << "djxl (libjxl-tools) is missing";
    }
    MakeGradient("g.bmp");
    // The JPEG source is first written next to g.bmp as g.jpg.
    Run({"-o", ".", "-f", "jpg", "g.bmp"});
    const struct {
        std::vector<std::string> Options;
        bool Rebuilt;
    } cases[] = {
        {{}, true},
        {{"--mirror", "h"}, false},
        {{"--jxl-recode-jpeg"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-o", "out", "-f", "jxl"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.push_back("g.jpg");
        Run(arguments);
        // djxl rebuilds a JPEG into back.jpg. Its exit status is not checked; only the byte
        // comparison below decides the case.
        RunCommand("djxl " + Quoted(fFolder.Path() / "out/g.jxl") + " " +
                   Quoted(fFolder.Path() / "back.jpg") + " >/dev/null 2>&1");
        // A byte-identical rebuild is expected only when the pixels are left alone. A mirror or
        // --jxl-recode-jpeg must give a different file.
        EXPECT_EQ(testing::ReadFileBytes(fFolder.Path() / "back.jpg") ==
                      testing::ReadFileBytes(fFolder.Path() / "g.jpg"),
                  c.Rebuilt)
            << (c.Options.empty() ? "no options" : c.Options.front());
    }
}

TEST_F(TOutputOptionsTest, AvifOutputReadBackByHeifConvert) {
    if (!HasProgram("heif-convert")) {
        GTEST_SKIP() << "heif-convert (libheif-examples) is missing";
    }
    MakeGradient("g.bmp");
    Run({"-o", "out", "-f", "avif", "--quality", "90", "--avif-speed", "8", "g.bmp"});
    // The upper-case format name is accepted. A 4-pixel frame is cut in fill mode with opacity 0,
    // so the frame becomes transparent.
    Run({"-o", "alpha", "-f", "AVIF", "--cut-borders", "4,4,4,4", "--cut-mode", "fill",
         "--cut-opacity", "0", "g.bmp"});
    // Decodes folder/g.avif to folder/decoded.png with heif-convert and reads that back. The
    // tool's output is shown if the read fails.
    const auto decoded = [&](const std::string& folder) {
        const fs::path png = fFolder.Path() / folder / "decoded.png";
        const std::string output =
            RunCommand("heif-convert " + Quoted(fFolder.Path() / folder / "g.avif") + " " +
                       Quoted(png) + " 2>&1")
                .Output;
        auto image = std::make_unique<TQmBitmap>();
        EXPECT_TRUE(image->Read(png.string(), nullptr, false)) << output;
        return image;
    };
    const auto lossy = decoded("out");
    TQmBitmap source;
    ASSERT_TRUE(source.Read((fFolder.Path() / "g.bmp").string(), nullptr, false));
    ASSERT_EQ(lossy->Width(), 64);
    ASSERT_EQ(lossy->Height(), 48);
    // The mean absolute difference is taken per byte over 64 * 48 * 3 = 9216 channel bytes; it
    // must stay below 4.
    double difference = 0;
    for (std::int32_t y = 0; y < 48; ++y) {
        for (std::int32_t x = 0; x < 64 * 3; ++x) {
            difference += std::abs(int(lossy->RowPointer(y)[x]) - int(source.RowPointer(y)[x]));
        }
    }
    EXPECT_LT(difference / (64 * 48 * 3), 4.0) << "quality 90 is close to the source";

    const auto transparent = decoded("alpha");
    ASSERT_TRUE(transparent->HasAlphaChannel());
    // Pixel (0, 0) lies in the transparent frame, and (32, 24) lies in the kept centre. The limits
    // 8 and 247 leave room for coding error around 0 and 255.
    EXPECT_LT(transparent->AlphaChannelOpt()->RowPointer(0)[0], 8);
    EXPECT_GT(transparent->AlphaChannelOpt()->RowPointer(24)[32], 247);

    // EXIF and the colour profile are carried, as heif-info lists them.
    const fs::path corpus = fs::path(QM_SHARED_DIR) / "corpus" / "jpeg";
    // These checks run only when the shared corpus and heif-info exist; otherwise they are passed
    // over without skipping the test.
    if (fs::exists(corpus / "exif_gps.jpg") && HasProgram("heif-info")) {
        Run({"-o", "meta", "-f", "avif", (corpus / "exif_gps.jpg").string(),
             (corpus / "jpg-srgb-icc.jpg").string()});
        EXPECT_NE(Tool("heif-info", "meta/exif_gps.avif").find("Exif:"), std::string::npos);
        EXPECT_NE(Tool("heif-info", "meta/jpg-srgb-icc.avif").find("color profile: prof"),
                  std::string::npos);
    }

    // The program reads its own AVIF files, and refuses the speed without a new format.
    TQmBitmap own;
    EXPECT_TRUE(own.Read((fFolder.Path() / "out/g.avif").string(), nullptr, false));
    EXPECT_EQ(own.Width(), 64);
    // Like the table row in the option parsing test, a speed with --keep and no new format is
    // refused with status 2.
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "--keep", "--avif-speed", "3", "g.bmp"}).Status, 2);
}

TEST_F(TOutputOptionsTest, StripMetadataKeepsTheProfileUnlessAskedAndKeepDates) {
    const fs::path corpus = fs::path(QM_SHARED_DIR) / "corpus" / "jpeg";
    if (!fs::exists(corpus / "exif_gps.jpg") || !HasProgram("identify")) {
        GTEST_SKIP() << "no corpus at " << corpus << " or no identify (ImageMagick)";
    }
    fs::copy_file(corpus / "exif_gps.jpg", fFolder.Path() / "exif.jpg");
    fs::copy_file(corpus / "jpg-srgb-icc.jpg", fFolder.Path() / "icc.jpg");
    const auto verbose = [&](const std::string& file) { return Tool("identify -verbose", file); };
    // Preconditions: the corpus files must carry GPS EXIF and an ICC profile before stripping, or
    // the checks below would prove nothing.
    ASSERT_NE(verbose("exif.jpg").find("exif:GPS"), std::string::npos);
    ASSERT_NE(verbose("icc.jpg").find("Profile-icc"), std::string::npos);

    Run({"-o", "kept", "-f", "jpg", "exif.jpg", "icc.jpg"});
    EXPECT_NE(verbose("kept/exif.jpg").find("exif:GPS"), std::string::npos) << "carried by default";
    Run({"-o", "stripped", "-f", "jpg", "--strip-metadata", "exif.jpg", "icc.jpg"});
    EXPECT_EQ(verbose("stripped/exif.jpg").find("exif:"), std::string::npos);
    // --strip-metadata alone keeps the colour profile.
    EXPECT_NE(verbose("stripped/icc.jpg").find("Profile-icc"), std::string::npos)
        << "the colour profile stays";
    // --strip-icc is added to remove the profile too.
    Run({"-o", "bare", "-f", "jpg", "--strip-metadata", "--strip-icc", "icc.jpg"});
    EXPECT_EQ(verbose("bare/icc.jpg").find("Profile-icc"), std::string::npos);

    // IPTC and XMP, as ImageMagick lists them, go too.
    fs::copy_file(corpus / "iptc.jpg", fFolder.Path() / "iptc.jpg");
    fs::copy_file(corpus / "photoshop-200dpi.jpg", fFolder.Path() / "xmp.jpg");
    // The kept and stripped folders from above are written to again; --overwrite all lets that
    // succeed.
    Run({"-o", "kept", "-f", "jpg", "iptc.jpg", "xmp.jpg"});
    Run({"-o", "stripped", "-f", "jpg", "--strip-metadata", "iptc.jpg", "xmp.jpg"});
    for (const auto& [file, profile] :
         {std::pair{"iptc.jpg", "Profile-iptc"}, std::pair{"xmp.jpg", "Profile-xmp"}}) {
        EXPECT_NE(verbose(std::string("kept/") + file).find(profile), std::string::npos)
            << file << " carries it by default";
        EXPECT_EQ(verbose(std::string("stripped/") + file).find(profile), std::string::npos)
            << file;
    }

    // --keep-dates, in new mode and in keep mode.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(fFolder.Path() / "exif.jpg", then);
    Run({"-o", "dated", "-f", "png", "--keep-dates", "exif.jpg"});
    EXPECT_EQ(fs::last_write_time(fFolder.Path() / "dated/exif.png"), then);
    // In keep mode the file is rewritten in place. Its date must stay, while its GPS data goes.
    Run({"--keep", "--keep-dates", "--strip-metadata", "exif.jpg"});
    EXPECT_EQ(fs::last_write_time(fFolder.Path() / "exif.jpg"), then);
    EXPECT_EQ(verbose("exif.jpg").find("exif:GPS"), std::string::npos);
    // Without --keep-dates, the output gets a new time rather than the source's.
    Run({"-o", "undated", "-f", "png", "exif.jpg"});
    EXPECT_NE(fs::last_write_time(fFolder.Path() / "undated/exif.png"), then);
}

}  // namespace
}  // namespace quillmere
