/*
 * Tests the icon reader on icons built in memory and on a shared corpus. BuildIcon lays out a
 * header, one 16-byte directory entry per TIconImage and then the bodies; each body is either a
 * 40-byte info header with palette, colour rows and AND-mask rows, or a raw PNG stream.
 * IconFile::Write stores the bytes in a temporary folder, and LoadFile reads them with content
 * detection and a chosen background colour. The synthetic tests pin entry selection, zero entry
 * sizes, mask-versus-alpha rules, monochrome transparency, 16-bit colour and the refusal of
 * truncated or oversized data. The corpus tests compare results with Pillow and skip when the
 * corpus folder or python3 with Pillow is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/file_detect.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "tests/support/bytes.h"
#include "tests/support/pillow.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::RunPillow;
using testing::TTempFolder;

// This path is optional: each corpus test checks for it and skips when it is missing.
const fs::path IconCorpus = fs::path(QM_SHARED_DIR) / "corpus" / "ico";

using testing::Put16;
using testing::Put32;
using testing::TBytes;

/// One bitmap entry of an icon: the entry's own size bytes, the info header's size and bit
/// count, the palette, and the colour and mask rows as stored (bottom row first).
struct TIconImage {
    // These are single bytes, so 256 cannot be stored; zero is tested to make the reader fall back
    // to the info header's width and height.
    std::uint8_t EntryWidth = 0;
    std::uint8_t EntryHeight = 0;
    // Written into the info header, where Height is doubled because the stored height counts
    // colour and mask rows together.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // Also copied into the directory entry, so the entry and the info header agree unless a test
    // edits the bytes.
    std::uint16_t Bits = 24;
    std::vector<std::uint32_t> Palette;
    // Rows must already be padded to 4-byte multiples by the caller; BuildIcon copies them
    // unchanged.
    TBytes Colors;
    TBytes Masks;
    /// A complete PNG stream instead of the bitmap.
    TBytes Png;
};

TBytes BuildIcon(const std::vector<TIconImage>& images) {
    TBytes out;
    // Icon header: reserved 0, resource type 1, then the entry count.
    Put16(out, 0), Put16(out, 1), Put16(out, static_cast<std::uint32_t>(images.size()));
    std::vector<TBytes> bodies;
    for (const TIconImage& image : images) {
        // A non-empty Png is used as it stands, and no info header is written for it.
        TBytes body = image.Png;
        if (body.empty()) {
            // The 40-byte info header holds the size, the width, the doubled height, one plane,
            // the bit count, no compression and an image size of 0. It then gives 2835 pixels per
            // metre on both axes (2835 / 39.37 ≈ 72 dpi, which DpiX() is checked against),
            // followed by zero colours used and important.
            Put32(body, 40), Put32(body, image.Width), Put32(body, image.Height * 2);
            Put16(body, 1), Put16(body, image.Bits), Put32(body, 0), Put32(body, 0);
            Put32(body, 2835), Put32(body, 2835), Put32(body, 0), Put32(body, 0);
            for (std::uint32_t c : image.Palette) {
                Put32(body, c);
            }
            body.insert(body.end(), image.Colors.begin(), image.Colors.end());
            body.insert(body.end(), image.Masks.begin(), image.Masks.end());
        }
        bodies.push_back(std::move(body));
    }
    // Bodies start right after the 6-byte header and the 16-byte entries: with two images the
    // first offset is 6 + 32 = 38, and each later offset adds the previous body's size.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(images[i].EntryWidth), out.push_back(images[i].EntryHeight);
        // The colour count and the reserved byte are left at 0.
        out.push_back(0), out.push_back(0);
        Put16(out, 1), Put16(out, images[i].Bits);
        Put32(out, static_cast<std::uint32_t>(bodies[i].size())), Put32(out, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const TBytes& body : bodies) {
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

/// A 24-bit square icon of one colour with a clear mask.
TIconImage SolidIcon(std::int32_t side, std::uint8_t blue) {
    TIconImage image;
    image.EntryWidth = image.EntryHeight = static_cast<std::uint8_t>(side);
    image.Width = image.Height = side;
    // Rows of 24-bit pixels are rounded up to 32 bits: side 16 gives (384 + 31) / 32 × 4 = 48
    // bytes, and side 8 gives 24.
    const std::int32_t rowLen = (side * 24 + 31) / 32 * 4;
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < rowLen; ++x) {
            // Only the first byte of each triple is set; the reader exposes it as byte 0 of the
            // pixel, which the second-entry check reads back as 20.
            image.Colors.push_back(x < side * 3 && x % 3 == 0 ? blue : 0);
        }
    }
    // The AND mask has one bit per pixel with rows padded to 4 bytes; all zero means every pixel
    // is opaque.
    image.Masks.assign(static_cast<std::size_t>((side + 31) / 32 * 4 * side), 0);
    return image;
}

struct TLoaded {
    bool Ok = false;
    TQmIOParams Params;
    TQmBitmap Image;
};

// Content detection is always on. ICO_Background is set before the read because monochrome
// transparent and inverting pixels are resolved against it.
void LoadFile(const fs::path& path, TLoaded& loaded, TColor background = 0xFFFFFF) {
    loaded.Params.ICO_Background = background;
    loaded.Ok = loaded.Image.Read(path.string(), &loaded.Params, true);
}

class IconFile : public ::testing::Test {
  protected:
    // Files land in the fixture's temporary folder; a second write under the same name replaces
    // the first.
    fs::path Write(const TBytes& bytes, const std::string& name = "icon.ico") {
        const fs::path path = fTemp.Path() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    TTempFolder fTemp;
};

TEST_F(IconFile, FirstEntryIsReadAndEveryEntryListed) {
    TLoaded loaded;
    LoadFile(Write(BuildIcon({SolidIcon(16, 10), SolidIcon(32, 20)})), loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.Width(), 16);
    EXPECT_EQ(loaded.Params.ImageCount, 2);
    EXPECT_EQ(loaded.Params.ICO_Sizes[0], (TQmICOSize{16, 16}));
    EXPECT_EQ(loaded.Params.ICO_Sizes[1], (TQmICOSize{32, 32}));
    EXPECT_EQ(loaded.Params.ICO_BitCount[1], 24);
    EXPECT_EQ(loaded.Params.FileType, qmftICO);
    EXPECT_EQ(loaded.Image.FileType(), qmftICO);
    EXPECT_EQ(loaded.Params.DpiX(), 72);
    // A 24-bit icon with a clear mask is opaque.
    EXPECT_FALSE(loaded.Image.HasAlphaChannel());

    // The same Params object is reused, so the index set here is what selects the second entry on
    // the next read.
    loaded.Params.ICO_ImageIndex = 1;
    loaded.Ok = loaded.Image.Read((fTemp.Path() / "icon.ico").string(), &loaded.Params, true);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.Width(), 32);
    EXPECT_EQ(loaded.Image.RowPointer(0)[0], 20);

    // An index below zero and an index equal to the entry count must both make Read return false.
    for (std::int32_t index : {-1, 2}) {
        loaded.Params.ICO_ImageIndex = index;
        EXPECT_FALSE(loaded.Image.Read((fTemp.Path() / "icon.ico").string(), &loaded.Params, false))
            << index;
    }
}

TEST_F(IconFile, ZeroSizeEntryTakesItsSizeFromTheInfoHeader) {
    TIconImage image = SolidIcon(256, 1);
    // With zeros in the entry bytes, the info header's 256 is the only source of the size.
    image.EntryWidth = image.EntryHeight = 0;
    TLoaded loaded;
    LoadFile(Write(BuildIcon({image})), loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.Width(), 256);
    EXPECT_EQ(loaded.Image.Height(), 256);
    EXPECT_EQ(loaded.Params.ICO_Sizes[0], (TQmICOSize{256, 256}));
}

TEST_F(IconFile, BmpNamedIcoAndPngEntriesStillLoadAsIcons) {
    TQmBitmap source(5, 3, qm24RGB);
    // A marker byte that traces the pixel through the BMP file and, further down, through the PNG
    // entry.
    source.RowPointer(1)[3] = 200;
    const fs::path bmp = fTemp.Path() / "really.ico";
    ASSERT_TRUE(source.Write((fTemp.Path() / "really.bmp").string(), qmftBMP, nullptr));
    // The renamed BMP has no icon header, yet the reported FileType is still expected to be
    // qmftICO.
    fs::rename(fTemp.Path() / "really.bmp", bmp);
    TLoaded loaded;
    LoadFile(bmp, loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.Width(), 5);
    EXPECT_EQ(loaded.Image.RowPointer(1)[3], 200);
    EXPECT_EQ(loaded.Params.FileType, qmftICO);

    const fs::path png = fTemp.Path() / "entry.png";
    ASSERT_TRUE(source.Write(png.string(), qmftPNG, nullptr));
    std::ifstream in(png, std::ios::binary);
    TIconImage entry;
    // Bits goes into the directory entry only, since a PNG body has no info header.
    entry.EntryWidth = 5, entry.EntryHeight = 3, entry.Bits = 32;
    entry.Png.assign(std::istreambuf_iterator<char>(in), {});
    LoadFile(Write(BuildIcon({entry})), loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Params.ICO_Format, qmifPNG);
    EXPECT_EQ(loaded.Params.FileType, qmftICO);
    EXPECT_EQ(loaded.Image.RowPointer(1)[3], 200);
}

/// A 2 x 1 32-bit icon: pixel alphas and mask bits as given.
TIconImage BgraIcon(std::uint8_t alpha0, std::uint8_t alpha1, std::uint8_t maskBits) {
    TIconImage image;
    image.EntryWidth = 2, image.EntryHeight = 1, image.Width = 2, image.Height = 1, image.Bits = 32;
    // Four bytes per pixel with alpha last; a row of 8 bytes needs no padding.
    image.Colors = {10, 20, 30, alpha0, 40, 50, 60, alpha1};
    // A mask row of a 2-pixel image still takes 4 bytes. Bits are read from the high end, so 0x80
    // covers pixel 0 and 0x40 covers pixel 1.
    image.Masks = {maskBits, 0, 0, 0};
    return image;
}

TEST_F(IconFile, AndMaskCountsOnlyWhenEveryAlphaByteIsZero) {
    struct TCase {
        std::uint8_t alpha0, alpha1, mask;
        std::uint8_t expected0, expected1;
    } cases[] = {
        {0, 0, 0x40, 255, 0},        // no alpha at all: the mask decides
        {128, 255, 0xC0, 128, 255},  // alpha present: the mask is ignored
        {0, 7, 0x80, 0, 7},
    };
    // In the first case both alphas are 0, so mask 0x40 makes pixel 1 transparent and pixel 0
    // opaque (255, 0). In the third case one non-zero alpha (7) is enough for the 0x80 mask to be
    // ignored.
    for (const TCase& c : cases) {
        TLoaded loaded;
        LoadFile(Write(BuildIcon({BgraIcon(c.alpha0, c.alpha1, c.mask)})), loaded);
        ASSERT_TRUE(loaded.Ok);
        ASSERT_TRUE(loaded.Image.HasAlphaChannel());
        const std::uint8_t* alpha = loaded.Image.AlphaChannel().RowPointer(0);
        EXPECT_EQ(alpha[0], c.expected0) << int(c.alpha0) << " " << int(c.alpha1);
        EXPECT_EQ(alpha[1], c.expected1) << int(c.alpha0) << " " << int(c.alpha1);
        // The colour stays as stored whichever alpha source was used: the second pixel's first
        // byte is 40.
        EXPECT_EQ(loaded.Image.RowPointer(0)[3], 40);
    }
}

TEST_F(IconFile, MonochromeTransparentAndInvertingPixelsFollowTheBackground) {
    // Pixels: opaque black, opaque white, transparent (mask 1, colour 0), inverting (1, 1).
    TIconImage image;
    image.EntryWidth = 4, image.EntryHeight = 1, image.Width = 4, image.Height = 1, image.Bits = 1;
    image.Palette = {0x000000, 0xFFFFFF};
    // Bits are read from the high end: colour bits 0,1,0,1 and mask bits 0,0,1,1 give the four
    // pixel kinds in order.
    image.Colors = {0b0101'0000, 0, 0, 0};
    image.Masks = {0b0011'0000, 0, 0, 0};
    const fs::path path = Write(BuildIcon({image}));
    // Over white, the transparent pixel shows white (255) and the inverting pixel turns black (0);
    // over black the two swap. Both end with alpha 0, and only the opaque pair keeps 255.
    struct TCase {
        TColor background;
        std::vector<std::uint8_t> grey;
    } cases[] = {{0xFFFFFF, {0, 255, 255, 0}}, {0x000000, {0, 255, 0, 255}}};
    for (const TCase& c : cases) {
        TLoaded loaded;
        LoadFile(path, loaded, c.background);
        ASSERT_TRUE(loaded.Ok);
        // The result stays one bit per pixel: transparency lives in the alpha values, not in extra
        // grey levels.
        ASSERT_EQ(loaded.Image.PixelFormat(), qm1g);
        const std::vector<std::uint8_t> rgba = BitmapRGBA(loaded.Image);
        for (std::size_t x = 0; x < 4; ++x) {
            EXPECT_EQ(rgba[4 * x], c.grey[x]) << x << " over " << c.background;
            EXPECT_EQ(rgba[4 * x + 3], x < 2 ? 255 : 0) << x;
        }
    }
}

TEST_F(IconFile, SixteenBitEntriesDecodeAsFiveFiveFive) {
    TIconImage image;
    image.EntryWidth = 2, image.EntryHeight = 1, image.Width = 2, image.Height = 1, image.Bits = 16;
    // The words are little-endian. 0x7FFF sets all three 5-bit fields to 31, and 0x001F sets only
    // the low field, which lands in the pixel's first byte. Shifting 31 up three bits gives 248.
    image.Colors = {0xFF, 0x7F, 0x1F, 0x00};
    image.Masks = {0, 0, 0, 0};
    TLoaded loaded;
    LoadFile(Write(BuildIcon({image})), loaded);
    ASSERT_TRUE(loaded.Ok);
    const std::uint8_t* row = loaded.Image.RowPointer(0);
    EXPECT_EQ((std::vector<std::uint8_t>(row, row + 6)),
              (std::vector<std::uint8_t>{248, 248, 248, 248, 0, 0}));
}

TEST_F(IconFile, TruncatedAndAbsurdEntriesFailCleanly) {
    // A 32 × 32 icon takes 22 + 40 + 32 × 96 + 32 × 4 = 3262 bytes, so 200 bytes end inside the
    // colour rows.
    TBytes icon = BuildIcon({SolidIcon(32, 5)});
    TLoaded loaded;
    LoadFile(Write(TBytes(icon.begin(), icon.begin() + 200), "cut.ico"), loaded);
    EXPECT_FALSE(loaded.Ok);
    // An info header claiming a 60000 x 60000 image in a small file.
    icon[22 + 4] = 0x60, icon[22 + 5] = 0xEA, icon[22 + 8] = 0xC0, icon[22 + 9] = 0xD4,
              icon[22 + 10] = 1;
    // The info header starts at byte 22. The patched width reads 60000 and the height 120000, the
    // doubled form, and the failed load must leave FileType at qmftNone.
    LoadFile(Write(icon, "huge.ico"), loaded);
    EXPECT_FALSE(loaded.Ok);
    EXPECT_EQ(loaded.Params.FileType, qmftNone);
}

// --- Corpus -------------------------------------------------------------------------------------

std::vector<fs::path> IconFiles(const fs::path& folder) {
    // Sorted because directory order is unspecified; this way files are checked, and failures
    // reported, in the same order on every run.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".ico") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// Pillow's decode of the file's first directory entry (Pillow itself prefers the largest).
bool FirstEntryWithPillow(const fs::path& path, testing::TPillowImage& image) {
    // The first directory entry is found through its data offset (bytes 18–21 of the file), since
    // Pillow's entry list need not keep the file's order. The output is a size line followed by
    // raw RGBA bytes.
    static const char* snippet = R"(
from PIL import IcoImagePlugin
import struct
data = open(path, "rb").read()
offset = struct.unpack("<I", data[18:22])[0]
ico = IcoImagePlugin.IcoFile(open(path, "rb"))
index = [i for i, e in enumerate(ico.entry) if e["offset"] == offset][0]
im = ico.frame(index).convert("RGBA")
sys.stdout.buffer.write(b"%d %d\n" % im.size)
sys.stdout.buffer.write(im.tobytes())
)";
    std::string output;
    if (!RunPillow(snippet, path, output)) {
        return false;
    }
    // Everything after the first newline is pixel data, which may itself contain newline bytes, so
    // only the first newline is searched for.
    const std::size_t newline = output.find('\n');
    if (newline == std::string::npos ||
        std::sscanf(output.c_str(), "%d %d", &image.Width, &image.Height) != 2) {
        return false;
    }
    image.RGBA.assign(output.begin() + static_cast<std::ptrdiff_t>(newline + 1), output.end());
    return true;
}

TEST(IconCorpus, EntriesDecodeLikePillow) {
    if (!fs::is_directory(IconCorpus)) {
        GTEST_SKIP() << "no icons under " << IconCorpus << " (QM_SHARED_DIR absent)";
    }
    if (!testing::PillowAvailable()) {
        GTEST_SKIP() << "python3 with Pillow not available";
    }
    int compared = 0;
    for (const fs::path& path : IconFiles(IconCorpus)) {
        testing::TPillowImage expected;
        // This file's colour profile sits where the AND mask would be: Pillow reads it as a
        // mask and ImageMagick shifts the rows; neither matches the rows as stored.
        if (path.filename() == "bmp_v5_with_icc.ico" || !FirstEntryWithPillow(path, expected)) {
            continue;
        }
        TLoaded loaded;
        LoadFile(path, loaded);
        ASSERT_TRUE(loaded.Ok) << path;
        EXPECT_EQ(loaded.Params.FileType, qmftICO) << path;
        ASSERT_EQ(loaded.Image.Width(), expected.Width) << path;
        ASSERT_EQ(loaded.Image.Height(), expected.Height) << path;
        const std::vector<std::uint8_t> actual = BitmapRGBA(loaded.Image);
        ASSERT_EQ(actual.size(), expected.RGBA.size()) << path;
        // Pillow never consults the AND mask of 32-bit entries; where all alpha bytes are 0 the
        // mask decides here, so only the colour of pixels both call visible is compared then.
        bool allAlphaZero = true;
        // Pillow's alpha bytes start at index 3 and repeat every 4 bytes.
        for (std::size_t i = 3; i < expected.RGBA.size(); i += 4) {
            allAlphaZero = allAlphaZero && expected.RGBA[i] == 0;
        }
        int differences = 0;
        for (std::size_t i = 0; i < actual.size(); i += 4) {
            const bool alphaDiffers = actual[i + 3] != expected.RGBA[i + 3];
            const bool visible = actual[i + 3] != 0 && expected.RGBA[i + 3] != 0;
            const bool colourDiffers =
                visible && !std::equal(&actual[i], &actual[i] + 3, &expected.RGBA[i]);
            // Example: when every Pillow alpha is 0, a pixel this reader makes opaque differs only
            // in alpha and is not counted; once any alpha is non-zero, the same mismatch counts.
            differences += (alphaDiffers && !allAlphaZero) || colourDiffers;
        }
        EXPECT_EQ(differences, 0) << path;
        ++compared;
    }
    // More than 20 files must actually have been compared, so the loop cannot pass by skipping
    // nearly everything.
    EXPECT_GT(compared, 20);
}

TEST(IconCorpus, ColourProfileIsNotReadAsTheMask) {
    const fs::path path = IconCorpus / "bmp_v5_with_icc.ico";
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no " << path << " (QM_SHARED_DIR absent)";
    }
    TLoaded loaded;
    LoadFile(path, loaded);
    ASSERT_TRUE(loaded.Ok);
    EXPECT_EQ(loaded.Image.Width(), 127);
    EXPECT_EQ(loaded.Image.Height(), 64);
    // The profile bytes must not become a mask, so no alpha channel may be attached.
    EXPECT_FALSE(loaded.Image.HasAlphaChannel());
    // The last row stored, bottom-up, is the top row: it starts with red.
    EXPECT_EQ(BitmapRGBA(loaded.Image)[0], 255);
}

TEST(IconCorpus, BrokenFilesFailWithoutCrashing) {
    const fs::path bad = IconCorpus / "bad";
    if (!fs::is_directory(bad)) {
        GTEST_SKIP() << "no broken icons under " << bad << " (QM_SHARED_DIR absent)";
    }
    for (const auto& entry : fs::directory_iterator(bad)) {
        TLoaded loaded;
        LoadFile(entry.path(), loaded);
        // A broken file may still load; the image then only has to be non-empty, and the loop
        // otherwise asserts that nothing throws or crashes.
        if (loaded.Ok) {
            EXPECT_GT(loaded.Image.Width(), 0) << entry.path();
        }
    }
}

TEST(IconDetection, DirectoryEntriesMustPointPastThemselves) {
    TBytes icon = BuildIcon({SolidIcon(8, 1)});
    TQmMemoryStream good(icon);
    EXPECT_EQ(DetectFileType(good), qmftICO);
    TBytes early = icon;
    // The first entry's offset occupies bytes 18–21. Its low byte, 22, becomes 10, which points
    // back into the 22-byte header and directory.
    early[18] = 10;  // image offset inside the directory
    TQmMemoryStream bad(early);
    EXPECT_NE(DetectFileType(bad), qmftICO);
}

}  // namespace
}  // namespace quillmere
