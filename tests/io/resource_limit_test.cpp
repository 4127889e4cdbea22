// Small hand-made files that ask for far more time or memory than they hold: each must be
// refused (or read) at once, naming the limit it broke. The whole test runs with its address
// space capped where no sanitizer needs the room, so a bomb that got through would fail here
// rather than slow the machine down.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/io_params.h"
#include "io/load_failure.h"
#include "tests/support/english_text.h"
#include "tests/support/settings_guard.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_file.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

/// Caps the address space at 2 GiB for the whole test program.
class TMemoryCap : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!Sanitized) {
            const rlimit cap{rlim_t{2} << 30, rlim_t{2} << 30};
            setrlimit(RLIMIT_AS, &cap);
        }
    }
};
const auto* const gMemoryCap = ::testing::AddGlobalTestEnvironment(new TMemoryCap);

void PutLE16(TBytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutLE24(TBytes& out, std::uint32_t value) {
    PutLE16(out, value);
    out.push_back(static_cast<std::uint8_t>(value >> 16));
}
void PutLE32(TBytes& out, std::uint32_t value) {
    PutLE16(out, value);
    PutLE16(out, value >> 16);
}
void PutBE32(TBytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}
void Put(TBytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

/// One image on a 100 x 100 screen declaring 24420 x 51818 pixels at an offset, with a few
/// hundred bytes of LZW data.
TBytes GifFrameBomb() {
    TBytes gif;
    Put(gif, "GIF89a");
    PutLE16(gif, 100);
    PutLE16(gif, 100);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two-colour global table
    gif.push_back(0x2C);
    PutLE16(gif, 60);
    PutLE16(gif, 70);
    PutLE16(gif, 24420);
    PutLE16(gif, 51818);
    gif.push_back(0);
    gif.push_back(2);  // LZW minimum code size
    for (int block = 0; block < 2; ++block) {
        gif.push_back(255);
        gif.insert(gif.end(), 255, 0x55);
    }
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

/// An animation on a 32 x 32 screen whose first image declares 16383 x 16383 pixels from two
/// bytes of LZW data: the canvas takes the first image's size, so the image must be refused
/// before the canvas (a gigabyte) is filled.
TBytes GifCanvasBomb() {
    TBytes gif;
    Put(gif, "GIF89a");
    PutLE16(gif, 32);
    PutLE16(gif, 32);
    gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two-colour global table
    for (const std::uint32_t side : {16383u, 1u}) {
        gif.push_back(0x2C);
        PutLE32(gif, 0);  // left, top
        PutLE16(gif, side);
        PutLE16(gif, side);
        gif.insert(gif.end(), {0, 2, 2, 0x44, 0x01, 0});  // code size 2, one block of two bytes
    }
    gif.push_back(0x3B);
    return gif;
}

/// A 16 x 16 progressive JPEG whose last scan is repeated `times` times.
TBytes JpegWithRepeatedScans(const fs::path& folder, int times) {
    TQmBitmap image(16, 16, qm24RGB);
    image.Fill(RGBToColor(200, 100, 50));
    TQmIOParams params;
    params.JPEG_Progressive = true;
    const fs::path path = folder / "progressive.jpg";
    EXPECT_TRUE(image.Write(path.string(), qmftJPEG, &params));
    const std::string text = testing::FileText(path);
    const TBytes jpeg(text.begin(), text.end());
    std::size_t lastScan = jpeg.size() - 2;
    while (lastScan > 0 && !(jpeg[lastScan] == 0xFF && jpeg[lastScan + 1] == 0xDA)) {
        --lastScan;
    }
    TBytes out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan), jpeg.end() - 2);
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

/// A JPEG-compressed TIFF page declaring 65535 x 65535 pixels in one strip of ten bytes.
TBytes TiffJpegBomb() {
    testing::TTiffStrips tiff;
    tiff.Width = 65535;
    tiff.Height = 65535;
    tiff.SamplesPerPixel = 3;
    tiff.Photometric = 6;
    tiff.Compression = 7;
    tiff.RowsPerStrip = 65535;
    tiff.Strips = {TBytes{0xFF, 0xD8, 0xFF, 0xDB, 0, 4, 0, 0, 0xFF, 0xD9}};
    return testing::WriteTiffStrips(tiff);
}

/// An animated WebP of one 1 x 1 frame on a canvas of `side` x `side` pixels.
TBytes AnimatedWebP(std::uint32_t side) {
    // A 1 x 1 lossless picture as libwebp codes it.
    const TBytes pixel = {0x2f, 0x00, 0x00, 0x00, 0x00, 0x07, 0x50, 0x90, 0x42,
                          0x14, 0xa6, 0xff, 0x81, 0x88, 0xe8, 0x7f, 0x00};
    TBytes frame;
    PutLE24(frame, 0);
    PutLE24(frame, 0);
    PutLE24(frame, 0);
    PutLE24(frame, 0);
    PutLE24(frame, 100);
    frame.push_back(0);
    Put(frame, "VP8L");
    PutLE32(frame, static_cast<std::uint32_t>(pixel.size()));
    frame.insert(frame.end(), pixel.begin(), pixel.end());
    frame.push_back(0);  // chunks are padded to an even length
    TBytes body;
    Put(body, "WEBPVP8X");
    PutLE32(body, 10);
    body.insert(body.end(), {0x12, 0, 0, 0});  // animation and alpha
    PutLE24(body, side - 1);
    PutLE24(body, side - 1);
    Put(body, "ANIM");
    PutLE32(body, 6);
    body.insert(body.end(), {0, 0, 0, 0, 0, 0});
    Put(body, "ANMF");
    PutLE32(body, static_cast<std::uint32_t>(frame.size()) - 1);
    body.insert(body.end(), frame.begin(), frame.end());
    TBytes webp;
    Put(webp, "RIFF");
    PutLE32(webp, static_cast<std::uint32_t>(body.size()));
    webp.insert(webp.end(), body.begin(), body.end());
    return webp;
}

void PutPngChunk(TBytes& png, const char* type, const TBytes& data) {
    PutBE32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    Put(png, type);
    png.insert(png.end(), data.begin(), data.end());
    PutBE32(png, static_cast<std::uint32_t>(
                     crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

/// A PNG of 8-bit samples whose image data is `raw` (filter bytes included), deflated, after a
/// private chunk of `padding` bytes that readers pass over.
TBytes Png(std::uint32_t width, std::uint32_t height, std::uint8_t colorType, bool interlaced,
           const TBytes& raw, std::size_t padding = 0) {
    uLongf packedSize = compressBound(raw.size());
    TBytes packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), raw.size(), 9);
    packed.resize(packedSize);
    TBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    TBytes header;
    PutBE32(header, width);
    PutBE32(header, height);
    header.insert(header.end(), {8, colorType, 0, 0, static_cast<std::uint8_t>(interlaced)});
    PutPngChunk(png, "IHDR", header);
    if (padding > 0) {
        PutPngChunk(png, "paDd", TBytes(padding, 0));
    }
    PutPngChunk(png, "IDAT", packed);
    PutPngChunk(png, "IEND", {});
    return png;
}

/// A 1 x 1 PNG whose image data stream goes on for 64 MiB of zeros after the one row.
TBytes PngWithTrailingData() {
    TBytes raw = {0, 10, 20, 30};
    raw.resize(raw.size() + (std::size_t{64} << 20), 0);
    return Png(1, 1, 2, false, raw);
}

/// A large PNG whose first rows are black and whose length (a private chunk fills it) is what
/// its size needs: nothing is decoded before the image's memory is had, so the rest of the data
/// is never asked for.
TBytes LargePng(std::uint32_t side, std::uint8_t colorType, bool interlaced) {
    return Png(side, side, colorType, interlaced, TBytes(std::size_t{1} << 20, 0), 64 << 10);
}

struct TOutcome {
    bool Read = false;
    TQmIOParams Params;
    std::int32_t Width = 0;
};

TOutcome ReadBytes(const fs::path& folder, const std::string& name, const TBytes& bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    TOutcome outcome;
    TQmBitmap image;
    outcome.Read = image.Read(path.string(), &outcome.Params, true);
    outcome.Width = image.Width();
    return outcome;
}

TEST(ResourceLimits, BombsAreRefusedNamingTheLimit) {
    const testing::TTempFolder folder;
    struct TCase {
        const char* name;
        TBytes bytes;
        const char* limit;
    };
    const TCase cases[] = {
        {"frame.gif", GifFrameBomb(), "MaxImagePixels"},
        {"canvas.gif", GifCanvasBomb(), "bytes of LZW data, more than they can describe"},
        {"scans.jpg", JpegWithRepeatedScans(folder.Path(), 1100), "MaxJpegScans (1000)"},
        {"page.tif", TiffJpegBomb(), "MaxImagePixels"},
        {"canvas.webp", AnimatedWebP(16384), "WebPPixelsPerByte"},
    };
    for (const TCase& c : cases) {
        const TOutcome outcome = ReadBytes(folder.Path(), c.name, c.bytes);
        EXPECT_FALSE(outcome.Read) << c.name;
        const std::string detail = testing::English(outcome.Params.LoadFailure.Detail);
        EXPECT_NE(detail.find(c.limit), std::string::npos) << c.name << ": " << detail;
    }
}

// The same files within their limits read: the limits refuse sizes, not formats.
TEST(ResourceLimits, TheSameFilesWithinTheLimitsRead) {
    const testing::TTempFolder folder;
    const TOutcome webp = ReadBytes(folder.Path(), "canvas.webp", AnimatedWebP(1));
    EXPECT_TRUE(webp.Read) << testing::English(webp.Params.LoadFailure.Detail);
    const TOutcome jpeg =
        ReadBytes(folder.Path(), "scans.jpg", JpegWithRepeatedScans(folder.Path(), 5));
    EXPECT_TRUE(jpeg.Read) << testing::English(jpeg.Params.LoadFailure.Detail);
    EXPECT_EQ(jpeg.Width, 16);
}

// The reader stops after the rows it needs: data after them is not inflated.
TEST(ResourceLimits, ImageDataAfterTheLastRowIsIgnored) {
    const testing::TTempFolder folder;
    const TOutcome png = ReadBytes(folder.Path(), "trailing.png", PngWithTrailingData());
    EXPECT_TRUE(png.Read) << testing::English(png.Params.LoadFailure.Detail);
    EXPECT_EQ(png.Width, 1);
}

// One pixel budget for every reader: a small budget refuses a 20 x 20 image of every format
// before it is decoded, and names the budget.
TEST(ResourceLimits, EveryReaderHoldsToThePixelBudget) {
    const testing::TSettingsGuard guard;
    const testing::TTempFolder folder;
    TQmBitmap image(20, 20, qm24RGB);
    image.Fill(RGBToColor(10, 200, 30));
    const std::pair<const char*, std::int32_t> formats[] = {
        {"a.bmp", qmftBMP},  {"a.png", qmftPNG}, {"a.jpg", qmftJPEG}, {"a.gif", qmftGIF},
        {"a.tif", qmftTIFF}, {"a.pcx", qmftPCX}, {"a.psd", qmftPSD}};
    for (const auto& [name, type] : formats) {
        ASSERT_TRUE(image.Write((folder.Path() / name).string(), type, nullptr)) << name;
    }
    QmGlobalSettings().MaxImagePixels = 399;
    for (const auto& [name, type] : formats) {
        TQmBitmap read;
        TQmIOParams params;
        EXPECT_FALSE(read.Read((folder.Path() / name).string(), &params, true)) << name;
        EXPECT_EQ(params.LoadFailure.Kind, lfTooLarge) << name;
        const std::string detail = testing::English(params.LoadFailure.Detail);
        EXPECT_NE(detail.find("MaxImagePixels (399)"), std::string::npos) << name << ": " << detail;
    }
    QmGlobalSettings().MaxImagePixels = 400;
    for (const auto& [name, type] : formats) {
        TQmBitmap read;
        EXPECT_TRUE(read.Read((folder.Path() / name).string(), nullptr, true)) << name;
    }
}

// Images whose sizes pass every check but whose memory this machine (here: the capped address
// space) cannot give: the read fails at once, saying so, instead of writing through rows that
// were never had (an alpha channel) or ending the run with the allocator's exception.
TEST(ResourceLimits, MemoryThatCannotBeHadFailsTheReadAtOnce) {
    if (Sanitized) {
        GTEST_SKIP() << "needs the 2 GiB address-space cap, which the sanitizers cannot run under";
    }
    const testing::TSettingsGuard guard;
    QmGlobalSettings().MaxImagePixels = std::int64_t{1} << 30;
    const testing::TTempFolder folder;
    struct TCase {
        const char* name;
        TBytes bytes;
    };
    const TCase cases[] = {
        // The pixels fit (1.6 GB), their alpha channel does not.
        {"alpha.png", LargePng(23000, 6, false)},
        // The pixels fit (1.2 GB), the buffer of every pass's rows does not.
        {"interlaced.png", LargePng(20000, 6, true)},
    };
    for (const TCase& c : cases) {
        const TOutcome outcome = ReadBytes(folder.Path(), c.name, c.bytes);
        EXPECT_FALSE(outcome.Read) << c.name;
        const std::string detail = testing::English(outcome.Params.LoadFailure.Detail);
        EXPECT_NE(detail.find("no memory"), std::string::npos) << c.name << ": " << detail;
    }
}

// Inputs the fuzz targets found (fuzz/regressions, one folder per format family): each reads or
// fails as any damaged file does. The sanitizer build is where the undefined behaviour they once
// caused would show.
TEST(ResourceLimits, FuzzFindingsFailCleanly) {
    struct TCase {
        const char* file;
        TLoadFailureKind kind;
    };
    const TCase cases[] = {
        {"png/ztxt-declaring-1.5gib.png", lfCutShort},  // a chunk length libpng once allocated
        {"png/itxt-declaring-1.6gib.png", lfCutShort},
        {"tiff/long8-value-beyond-int64.tif", lfNone},  // a field value beyond 64-bit integers
    };
    const fs::path regressions = fs::path(QM_SOURCE_DIR) / "fuzz" / "regressions";
    for (const TCase& c : cases) {
        TQmBitmap image;
        TQmIOParams params;
        image.Read((regressions / c.file).string(), &params, true);
        if (c.kind != lfNone) {
            EXPECT_EQ(params.LoadFailure.Kind, c.kind)
                << c.file << ": " << testing::English(params.LoadFailure.Detail);
        }
    }
}

}  // namespace
}  // namespace quillmere
