/*
 * Tests decoding through platform and external libraries: WebP still images and animations,
 * detection by content, camera raw through LibRaw, and broken files of both kinds. The files come
 * from the shared corpus under QM_SHARED_DIR, and each test skips when its files are absent. Loads
 * go through LoadFile into a TLoaded, whose Params carry options in and bring the file's
 * parameters out. WebP pixels are compared with the PAM file the dwebp tool writes. Tests that
 * change global settings hold a TSettingsGuard while they do.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/global_settings.h"
#include "io/file_detect.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "platform/error.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_guard.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::TTempFolder;

const fs::path Corpus = fs::path(QM_SHARED_DIR) / "corpus";

// Returns the regular files in folder with the given extension, or with any extension when it is
// empty, sorted so tests visit them in a fixed order. A missing folder gives an empty list, which
// the callers turn into a skip.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() &&
                (extension.empty() || entry.path().extension() == extension)) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Reference pixels: four bytes per pixel, row by row.
struct TRgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> RGBA;
};

/// The file as dwebp decodes it (a PAM, always RGBA); false when dwebp is missing or refuses.
bool DecodeWithDwebp(const fs::path& path, const fs::path& folder, TRgbaImage& image) {
    // The PAM goes into the given folder under the input's stem, so two inputs with the same stem
    // overwrite each other's output.
    const fs::path pam = folder / (path.stem().string() + ".pam");
    const std::string command =
        "dwebp -quiet '" + path.string() + "' -pam -o '" + pam.string() + "' 2>/dev/null";
    // A non-zero status covers both a missing dwebp and a file that dwebp refuses.
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    std::ifstream in(pam, std::ios::binary);
    std::string token;
    int depth = 0;
    // Reads whitespace-separated header tokens until ENDHDR. Only WIDTH, HEIGHT and DEPTH are
    // kept; other keywords and their values are read and dropped as plain tokens.
    while (in >> token && token != "ENDHDR") {
        if (token == "WIDTH")
            in >> image.Width;
        if (token == "HEIGHT")
            in >> image.Height;
        if (token == "DEPTH")
            in >> depth;
    }
    // Skips the single newline after ENDHDR so the pixel bytes begin at the first sample.
    in.get();
    image.RGBA.assign(std::istreambuf_iterator<char>(in), {});
    // Accepted only with four channels and exactly width x height x 4 bytes; for example, 3 x 2
    // pixels give 24.
    return depth == 4 &&
           image.RGBA.size() == static_cast<std::size_t>(image.Width) * image.Height * 4;
}

bool DwebpAvailable() {
    // An exit status of 0 from dwebp -version counts as dwebp being installed.
    return std::system("dwebp -version >/dev/null 2>&1") == 0;
}

struct TLoaded {
    bool Ok = false;
    TQmIOParams Params;
    TQmBitmap Image;
};

// Read takes its options from loaded.Params and writes the file's parameters back into it, so
// reusing a TLoaded carries earlier results into the next load.
void LoadFile(const fs::path& path, TLoaded& loaded, bool checkUnknown = true) {
    loaded.Ok = loaded.Image.Read(path.string(), &loaded.Params, checkUnknown);
}

// Each still image must load as WebP through libwebp at 300 dpi and match dwebp's RGBA byte for
// byte; more than 30 comparisons must take place.
TEST(WebPCorpus, StillImagesDecodeLikeDwebp) {
    const std::vector<fs::path> files = FilesIn(Corpus / "webp", ".webp");
    if (files.empty()) {
        GTEST_SKIP() << "no WebP files under " << Corpus << " (QM_SHARED_DIR absent)";
    }
    if (!DwebpAvailable()) {
        GTEST_SKIP() << "dwebp (package webp) not available";
    }
    TTempFolder temp;
    int compared = 0;
    for (const fs::path& path : files) {
        TLoaded loaded;
        LoadFile(path, loaded);
        ASSERT_TRUE(loaded.Ok) << path;
        EXPECT_EQ(loaded.Params.FileType, qmftWEBP) << path;
        EXPECT_EQ(loaded.Params.WIC_CodecInfo.Author, "libwebp");
        EXPECT_EQ(loaded.Params.DpiX(), 300);
        TRgbaImage expected;
        // Animations and files that dwebp refuses are skipped and not counted, and the final count
        // check bounds how many can be skipped.
        if (loaded.Params.ImageCount > 1 || !DecodeWithDwebp(path, temp.Path(), expected)) {
            continue;  // dwebp decodes no animations
        }
        ASSERT_EQ(loaded.Image.Width(), expected.Width) << path;
        ASSERT_EQ(loaded.Image.Height(), expected.Height) << path;
        if (!loaded.Image.HasAlphaChannel()) {
            // dwebp's PAM carries alpha values even where the file marks its alpha as unused;
            // libwebp's own features (and Pillow) read such files as opaque.
            for (std::size_t i = 3; i < expected.RGBA.size(); i += 4) {
                expected.RGBA[i] = 255;
            }
        }
        EXPECT_EQ(BitmapRGBA(loaded.Image), expected.RGBA) << path;
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

TEST(WebPCorpus, AnimationsGiveTheirFirstFrameAndFrameCount) {
    const fs::path anim = Corpus / "webp" / "anim.webp";
    if (!fs::exists(anim)) {
        GTEST_SKIP() << "no " << anim << " (QM_SHARED_DIR absent)";
    }
    TLoaded loaded;
    LoadFile(anim, loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_GT(loaded.Params.ImageCount, 1);
    EXPECT_EQ(loaded.Params.FileType, qmftWEBP);

    // Asking for frame number ImageCount, with the other parameters left from the first read, must
    // fail.
    loaded.Params.ImageIndex = loaded.Params.ImageCount;
    LoadFile(anim, loaded, false);
    EXPECT_FALSE(loaded.Ok);
}

TEST(WebPDetection, ContentFindsWebPUnlessPlatformDecodingIsOff) {
    const fs::path webp = Corpus / "webp" / "hopper.webp";
    if (!fs::exists(webp)) {
        GTEST_SKIP() << "no " << webp << " (QM_SHARED_DIR absent)";
    }
    TTempFolder temp;
    const fs::path renamed = temp.Path() / "picture.dat";
    // The copy's .dat extension names no image format, so only detection by content can find WebP.
    fs::copy_file(webp, renamed);
    TLoaded loaded;
    LoadFile(renamed, loaded);
    EXPECT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.FileType(), qmftWEBP);

    testing::TSettingsGuard guard;
    // With WICFileTypes set to "-", detection by content no longer reports WebP.
    QmGlobalSettings().WICFileTypes = "-";
    EXPECT_EQ(DetectFileType(renamed.string()), qmftNone);
}

TEST(PlatformDecodedBroken, BadFilesFailCleanly) {
    std::vector<fs::path> files = FilesIn(Corpus / "webp" / "bad", "");
    const std::vector<fs::path> raws = FilesIn(Corpus / "raw" / "bad", "");
    files.insert(files.end(), raws.begin(), raws.end());
    if (files.empty()) {
        GTEST_SKIP() << "no broken files under " << Corpus << " (QM_SHARED_DIR absent)";
    }
    for (const fs::path& path : files) {
        TLoaded loaded;
        LoadFile(path, loaded);
        // A broken file may either decode to a non-empty image or fail; a failure must leave
        // FileType at qmftNone.
        if (loaded.Ok) {
            EXPECT_FALSE(loaded.Image.IsEmpty()) << path;
        } else {
            EXPECT_EQ(loaded.Params.FileType, qmftNone) << path;
        }
    }
    // Signatures whose bodies are garbage.
    TTempFolder temp;
    // Each fake starts with a real signature and continues with filler, so it passes detection and
    // must fail to decode. The signatures are RIFF with WEBP and a VP8 chunk, an ftyp box naming
    // heic, and a little-endian TIFF header.
    const std::vector<std::pair<std::string, std::string>> fakes = {
        {"fake.webp", std::string("RIFF\x20\0\0\0WEBPVP8 ", 16) + std::string(24, '\x55')},
        {"fake.heic", std::string("\0\0\0\x18"
                                  "ftypheic\0\0\0\0mif1heic",
                                  24) +
                          std::string(40, '\x11')},
        {"fake.dng", std::string("II*\0\x08\0\0\0", 8) + std::string(64, '\0')},
    };
    for (const auto& [name, bytes] : fakes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before LoadFile reads them.
        std::ofstream(temp.Path() / name, std::ios::binary) << bytes;
        TLoaded loaded;
        LoadFile(temp.Path() / name, loaded);
        EXPECT_FALSE(loaded.Ok) << name;
    }
}

// --- Camera raw ---------------------------------------------------------------------------------

const fs::path ColorChart = Corpus / "raw" / "colorchart.dng";

// The full decode must report the cropped size, RGB pixels, one image, 300 dpi and a camera name
// from LibRaw.
TEST(CameraRaw, DngDecodesAtItsCroppedFullSize) {
    if (!fs::exists(ColorChart)) {
        GTEST_SKIP() << "no " << ColorChart << " (QM_SHARED_DIR absent)";
    }
    TLoaded loaded;
    loaded.Params.RAW_GetEmbeddedJpeg = true;  // the file has no preview: a full decode follows
    LoadFile(ColorChart, loaded);
    ASSERT_TRUE(loaded.Ok);
    // The file's ActiveArea (26, 152, 1182, 1886) and DefaultCropSize give 1734 x 1156.
    EXPECT_EQ(loaded.Image.Width(), 1734);
    EXPECT_EQ(loaded.Image.Height(), 1156);
    EXPECT_EQ(loaded.Image.PixelFormat(), qm24RGB);
    EXPECT_EQ(loaded.Params.FileType, qmftRAW);
    EXPECT_EQ(loaded.Params.ImageCount, 1);
    EXPECT_EQ(loaded.Params.DpiX(), 300);
    EXPECT_FALSE(loaded.Params.RAW_Camera.empty());
    // rfind with position 0 checks only the start, so the camera name must begin with the EXIF
    // make.
    EXPECT_EQ(loaded.Params.RAW_Camera.rfind(loaded.Params.EXIF_Make, 0), 0u);
    EXPECT_EQ(loaded.Params.WIC_CodecInfo.Author, "LibRaw");

    // A colour chart is anything but one flat colour.
    const std::vector<std::uint8_t> rgba = BitmapRGBA(loaded.Image);
    const auto [low, high] = std::minmax_element(rgba.begin(), rgba.end());
    EXPECT_GT(*high - *low, 100);
}

TEST(CameraRaw, TiffNamedAsRawAndContentDetectionBothReachLibRaw) {
    if (!fs::exists(ColorChart)) {
        GTEST_SKIP() << "no " << ColorChart << " (QM_SHARED_DIR absent)";
    }
    TTempFolder temp;
    // The copy has no extension, so it can reach LibRaw only through detection by content.
    const fs::path renamed = temp.Path() / "chart";
    fs::copy_file(ColorChart, renamed);
    TLoaded loaded;
    LoadFile(renamed, loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.FileType(), qmftRAW);
}

TEST(CameraRaw, EmbeddedPreviewIsDeliveredOnlyWhenLargeEnough) {
    // The raw data of this file is stripped; its 160 x 120 JPEG thumbnail is intact.
    const fs::path raf = Corpus / "raw" / "bad" / "FujiFilm.raf";
    if (!fs::exists(raf)) {
        GTEST_SKIP() << "no " << raf << " (QM_SHARED_DIR absent)";
    }
    TLoaded loaded;
    loaded.Params.RAW_GetEmbeddedJpeg = true;
    // The minimum equals the 160 x 120 thumbnail exactly, so the thumbnail is delivered instead of
    // a full decode.
    loaded.Params.RAW_EmbeddedJpegMinWidth = 160;
    loaded.Params.RAW_EmbeddedJpegMinHeight = 120;
    LoadFile(raf, loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.Width(), 160);
    EXPECT_EQ(loaded.Image.Height(), 120);
    EXPECT_EQ(loaded.Params.FileType, qmftRAW);
    EXPECT_EQ(loaded.Params.RAW_Camera.rfind("Fuji", 0), 0u) << loaded.Params.RAW_Camera;

    // One pixel short of the asked size: the full decode runs, and finds no raw data.
    loaded.Params.RAW_EmbeddedJpegMinWidth = 161;
    LoadFile(raf, loaded);
    // Passes when the load fails or when it returns anything other than the 160-pixel-wide
    // thumbnail.
    EXPECT_FALSE(loaded.Ok && loaded.Image.Width() == 160);
}

TEST(CameraRaw, EngineNeedingTheExternalLibraryRaisesItsMessage) {
    testing::TSettingsGuard guard;
    // ActiveCameraRawEngine(true) reports qmenWIC, and choosing qmenNative still resolves to
    // qmenWIC.
    EXPECT_EQ(QmGlobalSettings().ActiveCameraRawEngine(true), qmenWIC);
    QmGlobalSettings().CameraRawEngine = qmenNative;
    EXPECT_EQ(QmGlobalSettings().ActiveCameraRawEngine(), qmenWIC);
    // With the DLL engine, loading raw data from an empty stream must throw EQmRAWException with
    // this message and leave the loader aborting.
    QmGlobalSettings().CameraRawEngine = qmenDLL;
    TQmBitmap image;
    TQmMemoryStream stream;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    try {
        io.LoadFromStreamRAW(stream);
        FAIL() << "no exception";
    } catch (const EQmRAWException& error) {
        EXPECT_STREQ(error.what(),
                     "A required library file (qmimaging) was not found, or is outdated "
                     "(Version expected: 5.4.1.0)");
    }
    EXPECT_TRUE(io.Aborting());
}

}  // namespace
}  // namespace quillmere
