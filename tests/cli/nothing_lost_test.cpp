// A run that reports success keeps what its sources held: every page and frame, 16-bit samples,
// the JPEG quality, the colour profile's meaning, symbolic links and the EXIF thumbnail's
// orientation. Each run works on copies of real corpus files, and each result is read back by
// another program (libtiff's tiffinfo, Pillow, ImageMagick, poppler's pdfinfo).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/external_tools.h"
#include "tests/support/oracle_decode.h"
#include "tests/support/pillow.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::CorpusFile;
using testing::HasProgram;
using testing::Quoted;
using testing::RunCommand;

class TNothingLostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (CorpusFile("tiff/g4-multi.tiff").empty()) {
            GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent";
        }
        if (!testing::PillowAvailable()) {
            GTEST_SKIP() << "python3 with Pillow is missing";
        }
    }

    /// A copy of a corpus file in the test folder, by its own name or `name`.
    fs::path Copy(const std::string& corpus, std::string name = {}) {
        const fs::path source = CorpusFile(corpus);
        const fs::path copy = fFolder.Path() / (name.empty() ? source.filename().string() : name);
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    /// What the Pillow snippet prints for the file (the snippet sees it as `path`).
    static std::string Pillow(const std::string& snippet, const fs::path& file) {
        std::string output;
        EXPECT_TRUE(testing::RunPillow(snippet, file, output)) << snippet;
        while (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        return output;
    }

    /// Frame count, each frame's size and duration, as Pillow reads an animation or page list.
    static std::string Frames(const fs::path& file) {
        return Pillow(
            "im = Image.open(path)\n"
            "out = []\n"
            "for i in range(getattr(im, 'n_frames', 1)):\n"
            "    im.seek(i)\n"
            "    out.append('%dx%d/%s' % (im.size[0], im.size[1], im.info.get('duration', '-')))\n"
            "print(getattr(im, 'n_frames', 1), ' '.join(out))\n",
            file);
    }

    static int TiffPages(const fs::path& file) {
        const std::string listing = RunCommand("tiffinfo " + Quoted(file) + " 2>/dev/null").Output;
        int pages = 0;
        for (std::size_t at = listing.find("TIFF Directory"); at != std::string::npos;
             at = listing.find("TIFF Directory", at + 1)) {
            ++pages;
        }
        return pages;
    }

    testing::TTempFolder fFolder;
};

/// "160x120/40 ..." from "320x240/40 ...": every frame's size halved, its duration kept.
std::string Halved(const std::string& frames) {
    std::istringstream words(frames);
    std::string count;
    words >> count;
    std::string result = count;
    for (std::string frame; words >> frame;) {
        int width = 0;
        int height = 0;
        char rest[32] = {};
        std::sscanf(frame.c_str(), "%dx%d/%31s", &width, &height, rest);
        result += " " + std::to_string(width / 2) + "x" + std::to_string(height / 2) + "/" + rest;
    }
    return result;
}

TEST_F(TNothingLostTest, MultiImageFilesKeepEveryPageAndFrame) {
    ASSERT_TRUE(HasProgram("tiffinfo") && HasProgram("pdfinfo"));
    const fs::path tiff = Copy("tiff/g4-multi.tiff");
    const fs::path rgbPages = Copy("tiff/bpp24-rgb-multi-page.tiff");
    const fs::path gif = Copy("gif/chi.gif");
    const fs::path noLoop = Copy("gif/animated_noloop.gif");
    const int tiffCount = TiffPages(tiff);
    const int rgbCount = TiffPages(rgbPages);
    const std::string gifFrames = Frames(gif);
    const std::string noLoopFrames = Frames(noLoop);
    ASSERT_EQ(tiffCount, 3);
    ASSERT_GT(rgbCount, 1);
    ASSERT_EQ(gifFrames.substr(0, 3), "31 ");

    // Keep mode: every page turned, every frame mirrored, the delays and the looping kept.
    ASSERT_EQ(Cli(fFolder.Path(), {"run", "--keep", "--rotate", "90", "g4-multi.tiff"}).Status, 0);
    EXPECT_EQ(TiffPages(tiff), 3);
    EXPECT_EQ(Pillow("im = Image.open(path)\nprint(im.size[0] < im.size[1])", tiff), "False")
        << "the first page, upright portrait before, is landscape after the quarter turn";
    ASSERT_EQ(
        Cli(fFolder.Path(), {"run", "--keep", "--mirror", "h", "chi.gif", "animated_noloop.gif"})
            .Status,
        0);
    EXPECT_EQ(Frames(gif), gifFrames);
    EXPECT_EQ(Frames(noLoop), noLoopFrames);
    EXPECT_EQ(Pillow("print(Image.open(path).info.get('loop', 'once'))", noLoop), "once");

    // New mode: formats that hold several images get them all.
    const TCliRun toTiff =
        Cli(fFolder.Path(), {"run", "-o", "tif", "-f", "tif", "bpp24-rgb-multi-page.tiff"});
    ASSERT_EQ(toTiff.Status, 0) << toTiff.Err;
    EXPECT_EQ(TiffPages(fFolder.Path() / "tif/bpp24-rgb-multi-page.tif"), rgbCount);
    const TCliRun toPdf = Cli(fFolder.Path(), {"run", "-o", "pdf", "-f", "pdf", "g4-multi.tiff"});
    ASSERT_EQ(toPdf.Status, 0) << toPdf.Err;
    const std::string info =
        RunCommand("pdfinfo " + Quoted(fFolder.Path() / "pdf/g4-multi.pdf")).Output;
    EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), 3) << info;
    const TCliRun halved =
        Cli(fFolder.Path(), {"run", "-o", "half", "-f", "gif", "--resize", "160x120", "chi.gif"});
    ASSERT_EQ(halved.Status, 0) << halved.Err;
    EXPECT_EQ(Frames(fFolder.Path() / "half/chi.gif"), Halved(gifFrames))
        << "a resized animation stays an animation with the same delays";

    // A format of one image gets the first, and the run says how many were left out.
    const TCliRun toPng = Cli(fFolder.Path(), {"run", "-o", "png", "-f", "png", "g4-multi.tiff"});
    EXPECT_EQ(toPng.Status, 0) << "the image asked for was stored";
    EXPECT_NE(toPng.Err.find("images left out: 2."), std::string::npos) << toPng.Err;
    EXPECT_TRUE(fs::exists(fFolder.Path() / "png/g4-multi.png"));
}

TEST_F(TNothingLostTest, SixteenBitSamplesStaySixteenBit) {
    ASSERT_TRUE(HasProgram("tiffinfo") && HasProgram("convert") && HasProgram("identify"));
    const fs::path tiff = Copy("tiff/flower-rgb-contig-16.tif");
    const fs::path mirrored = fFolder.Path() / "expected.tif";
    ASSERT_EQ(RunCommand("convert " + Quoted(tiff) + " -flop " + Quoted(mirrored)).ExitCode, 0);

    ASSERT_EQ(Cli(fFolder.Path(), {"run", "--keep", "--mirror", "h", tiff.filename()}).Status, 0);
    EXPECT_NE(RunCommand("tiffinfo " + Quoted(tiff)).Output.find("Bits/Sample: 16"),
              std::string::npos);
    EXPECT_EQ(
        RunCommand("compare -metric AE " + Quoted(tiff) + " " + Quoted(mirrored) + " null: 2>&1")
            .Output,
        "0")
        << "every 16-bit sample mirrored, none rounded";

    const TCliRun png = Cli(
        fFolder.Path(), {"run", "-o", "png", "-f", "png", "--colors", "standard", tiff.filename()});
    ASSERT_EQ(png.Status, 0) << png.Err;
    const fs::path written = fFolder.Path() / "png/flower-rgb-contig-16.png";
    EXPECT_EQ(RunCommand("identify -format %z " + Quoted(written)).Output, "16");
    EXPECT_EQ(
        RunCommand("compare -metric AE " + Quoted(written) + " " + Quoted(mirrored) + " null: 2>&1")
            .Output,
        "0");
}

TEST_F(TNothingLostTest, KeepModeKeepsTheJpegQuality) {
    ASSERT_TRUE(HasProgram("identify"));
    const fs::path jpeg = Copy("jpeg/bpp24-rgb.jpeg");
    const auto quality = [&jpeg] {
        return RunCommand("identify -format %Q " + Quoted(jpeg)).Output;
    };
    ASSERT_EQ(quality(), "92");
    ASSERT_EQ(Cli(fFolder.Path(), {"run", "--keep", "--mirror", "h", "bpp24-rgb.jpeg"}).Status, 0);
    EXPECT_EQ(quality(), "92");
    const TCliRun given =
        Cli(fFolder.Path(), {"run", "--keep", "--quality", "60", "bpp24-rgb.jpeg"});
    ASSERT_EQ(given.Status, 0) << given.Err;
    EXPECT_EQ(quality(), "60");
    EXPECT_EQ(Cli(fFolder.Path(), {"run", "--keep", "--colors", "mono", "bpp24-rgb.jpeg"}).Status,
              2)
        << "the colour depth still needs a new format";
}

TEST_F(TNothingLostTest, ColourProfileTravelsOrIsConvertedToSRGB) {
    const fs::path profile = QM_ADOBE_RGB_PROFILE;
    Copy("jpeg/hopper.jpg");
    // The photo tagged with the Adobe RGB-compatible profile, its pixels as they were.
    Pillow(
        "im = Image.open(path)\n"
        "im.save(path.replace('hopper.jpg', 'tagged.jpg'), quality=95, icc_profile=open('" +
            profile.string() + "', 'rb').read())\n",
        fFolder.Path() / "hopper.jpg");
    ASSERT_TRUE(fs::exists(fFolder.Path() / "tagged.jpg"));
    for (const char* format : {"png", "bmp", "gif"}) {
        const TCliRun run = Cli(fFolder.Path(), {"run", "-o", format, "-f", format, "tagged.jpg"});
        ASSERT_EQ(run.Status, 0) << format << run.Err;
    }

    // PNG carries the profile, its iCCP chunk before PLTE and IDAT.
    EXPECT_EQ(Pillow("import struct\n"
                     "data = open(path, 'rb').read()\n"
                     "pos, names = 8, []\n"
                     "while pos < len(data):\n"
                     "    n, = struct.unpack('>I', data[pos:pos + 4])\n"
                     "    names.append(data[pos + 4:pos + 8].decode())\n"
                     "    pos += 12 + n\n"
                     "im = Image.open(path)\n"
                     "same = im.info.get('icc_profile') == open('" +
                         profile.string() +
                         "', 'rb').read()\n"
                         "print(same, names.index('iCCP') < names.index('IDAT'))\n",
                     fFolder.Path() / "png/tagged.png"),
              "True True");

    // A profile that libpng finds fault with (as this file's) does not fail the image; it is kept.
    Copy("tiff/hopper.iccprofile.tif");
    const TCliRun tiff =
        Cli(fFolder.Path(), {"run", "-o", "png", "-f", "png", "hopper.iccprofile.tif"});
    ASSERT_EQ(tiff.Status, 0) << tiff.Err;
    EXPECT_EQ(Pillow("print(len(Image.open(path).info.get('icc_profile', b'')))",
                     fFolder.Path() / "png/hopper.iccprofile.png"),
              Pillow("print(len(Image.open(path).info.get('icc_profile', b'')))",
                     fFolder.Path() / "hopper.iccprofile.tif"));

    // BMP and GIF cannot carry it: their pixels are lcms2's conversion of the photo to sRGB.
    const std::string compare =
        "from PIL import ImageCms, ImageChops\n"
        "source = Image.open(path.replace('bmp/tagged.bmp', 'tagged.jpg')).convert('RGB')\n"
        "srgb = ImageCms.profileToProfile(source, '" +
        profile.string() +
        "', ImageCms.createProfile('sRGB'), outputMode='RGB')\n"
        "ours = Image.open(path).convert('RGB')\n"
        "def largest(a, b):\n"
        "    return max(hi for lo, hi in ImageChops.difference(a, b).getextrema())\n"
        "print(largest(ours, srgb) <= 2, largest(ours, source) > 8)\n";
    EXPECT_EQ(Pillow(compare, fFolder.Path() / "bmp/tagged.bmp"), "True True");
    EXPECT_EQ(
        Pillow("print('icc_profile' in Image.open(path).info)", fFolder.Path() / "gif/tagged.gif"),
        "False");
}

TEST_F(TNothingLostTest, KeepModeWritesThroughLinksAndOnceForEachFile) {
    const fs::path real = Copy("bmp/rgb24.bmp", "real.bmp");
    fs::create_symlink("real.bmp", fFolder.Path() / "link.bmp");
    fs::create_directory(fFolder.Path() / "sub");
    const std::string size = Pillow("print('%dx%d' % Image.open(path).size)", real);
    const std::string turned = Pillow("print('%dx%d' % Image.open(path).size[::-1])", real);
    ASSERT_NE(size, turned) << "a file that shows a quarter turn";

    const TCliRun run = Cli(fFolder.Path(), {"run", "--keep", "--rotate", "90", "real.bmp",
                                             "link.bmp", "sub/../real.bmp"});
    EXPECT_NE(run.Out.find("Conversion finished: 1 of 3 images saved."), std::string::npos);
    EXPECT_NE(run.Err.find("File link.bmp: the same file was named before in this run"),
              std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("File sub/../real.bmp: the same file was named before"),
              std::string::npos);
    EXPECT_EQ(Pillow("print('%dx%d' % Image.open(path).size)", real), turned) << "turned once";

    ASSERT_EQ(Cli(fFolder.Path(), {"run", "--keep", "--rotate", "90", "link.bmp"}).Status, 0);
    EXPECT_TRUE(fs::is_symlink(fFolder.Path() / "link.bmp")) << "the link stays a link";
    EXPECT_EQ(Pillow("print('%dx%d' % Image.open(path).size)", real), size)
        << "its target took the result";
}

TEST_F(TNothingLostTest, ExifThumbnailTurnsWithTheImage) {
    // flower.jpg has an EXIF thumbnail; its orientation tag is set to 6 (turn a quarter
    // clockwise), in place, so the file stays the camera's own.
    const fs::path photo = Copy("jpeg/flower.jpg", "turned.jpg");
    Pillow(
        "import struct\n"
        "data = bytearray(open(path, 'rb').read())\n"
        "tiff = data.find(b'Exif\\0\\0') + 6\n"
        "order = '<' if data[tiff:tiff + 2] == b'II' else '>'\n"
        "ifd = tiff + struct.unpack(order + 'I', data[tiff + 4:tiff + 8])[0]\n"
        "for i in range(struct.unpack(order + 'H', data[ifd:ifd + 2])[0]):\n"
        "    entry = ifd + 2 + 12 * i\n"
        "    if struct.unpack(order + 'H', data[entry:entry + 2])[0] == 0x112:\n"
        "        data[entry + 8:entry + 10] = struct.pack(order + 'H', 6)\n"
        "open(path, 'wb').write(data)\n",
        photo);
    ASSERT_EQ(Pillow("print(Image.open(path).getexif().get(0x112))", photo), "6");

    const TCliRun run = Cli(fFolder.Path(), {"run", "-o", "out", "-f", "jpg", "turned.jpg"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The thumbnail is compared with the picture it belongs to: the upright picture reduced
    // to the thumbnail's size must be much closer to it than that picture turned back.
    EXPECT_EQ(
        Pillow("import io\n"
               "from PIL import ImageChops, ImageStat\n"
               "im = Image.open(path)\n"
               "exif = im.info['exif']\n"
               "thumb = Image.open(io.BytesIO(exif[exif.find(b'\\xff\\xd8'):])).convert('L')\n"
               "main = im.convert('L')\n"
               "def distance(picture):\n"
               "    small = picture.resize(thumb.size)\n"
               "    return ImageStat.Stat(ImageChops.difference(small, thumb)).mean[0]\n"
               "upright = distance(main)\n"
               "old = distance(main.transpose(Image.Transpose.ROTATE_90))\n"
               "print(im.getexif().get(0x112), main.size[0] < main.size[1],\n"
               "      thumb.size[0] < thumb.size[1], upright * 2 < old)\n",
               fFolder.Path() / "out/turned.jpg"),
        "1 True True True");
}

}  // namespace
}  // namespace quillmere
