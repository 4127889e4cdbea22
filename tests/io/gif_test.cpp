/*
 * Tests the GIF reader and writer. Reads are checked against a test suite's expected pixel dumps
 * and against Pillow on a corpus, and damaged files must fail or decode without harm. The writer's
 * bytes are checked at fixed offsets of the header, colour table, graphic control extension and
 * image descriptor, and written files are read back by this reader and by Pillow. WriteGif and
 * ReadGifBytes go through TImageIO and a memory stream, copying the parameters in and back out so
 * a test can see what the coder changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/gif/gif.h"
#include "io/image_io.h"
#include "tests/support/damaged_files.h"
#include "tests/support/external_tools.h"
#include "tests/support/pillow.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::BitmapRGBA;
using testing::DecodeWithPillow;
using testing::ReadFileBytes;
using testing::TPillowImage;

// Tests that need the corpus or the suite are skipped when these folders are missing.
const fs::path GifCorpus = fs::path(QM_SHARED_DIR) / "corpus" / "gif";
const fs::path GifSuite = GifCorpus / "pygif-test-suite";

/// Reads image `index` of a GIF file; false when the reader failed.
bool ReadGif(const fs::path& path, TQmBitmap& image, TQmIOParams& params, std::int32_t index = 0) {
    // The index picks which image of the file is read; the suite test uses it to read frame by
    // frame.
    params.GIF_ImageIndex = index;
    return image.Read(path.string(), &params, false);
}

std::vector<std::uint8_t> WriteGif(TQmBitmap& image, TQmIOParams& params) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().Assign(params);
    TQmMemoryStream stream;
    io.SaveToStreamGIF(stream);
    EXPECT_FALSE(io.Aborting());
    // Copied back so the caller sees the parameters the writer adjusted, e.g. BitsPerSample
    // lowered from 12 to 8.
    params.Assign(io.Params());
    return stream.Data();
}

std::int32_t ReadGifBytes(const std::vector<std::uint8_t>& bytes, TQmBitmap& image,
                          TQmIOParams* params = nullptr) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    if (params != nullptr) {
        io.Params().Assign(*params);
    }
    TQmMemoryStream stream(bytes);
    // The return is the image count, or -1 when the bytes are no GIF.
    const std::int32_t count = io.LoadFromStreamGIF(stream);
    if (params != nullptr) {
        params->Assign(io.Params());
    }
    return count;
}

void PaintGradient(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        // Rows are treated as TRGB, so only 24-bit bitmaps may be painted.
        auto* row = reinterpret_cast<TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // Channels wrap at 256: x = 53 gives 265, stored as 9, so wide images repeat the ramp.
            row[x] = TRGB{static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 3),
                          static_cast<std::uint8_t>((x * y) & 0xFF)};
        }
    }
}

/// Key-value lines of a section of an ini-style test description.
std::map<std::string, std::string> ReadSection(const fs::path& conf, const std::string& section) {
    std::map<std::string, std::string> values;
    std::ifstream in(conf);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Any line starting with '[' opens a section, and only lines of the named section count.
        // Key and value are split at the first " = ".
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
        } else if (inside && line.find(" = ") != std::string::npos) {
            const std::size_t eq = line.find(" = ");
            values[line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    return values;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

/// Whether two RGBA images agree: equal alpha, and equal colour where a pixel is visible.
bool SameVisiblePixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); i += 4) {
        // The alpha byte at i + 3 must match everywhere, but the three colour bytes only where
        // alpha is not 0, since hidden colour may differ.
        if (a[i + 3] != b[i + 3] || (a[i + 3] != 0 && !std::equal(&a[i], &a[i + 3], &b[i]))) {
            return false;
        }
    }
    return true;
}

TEST(GifSuite, EveryFrameMatchesTheExpectedPixels) {
    if (!fs::exists(GifSuite)) {
        GTEST_SKIP() << "GIF test suite not found in " << GifSuite;
    }
    // Images without any data or without pixels fail the read; so do images of 65001 pixels or
    // more across that bring less than 2000 bytes.
    const std::set<std::string> failing = {"no-data",           "image-zero-width",
                                           "image-zero-height", "image-zero-size",
                                           "max-width",         "max-height"};
    // TESTS lists one test name per line. Each name's .conf gives the input file, the screen size
    // and frame sections that name a pixels dump.
    std::ifstream tests(GifSuite / "TESTS");
    std::string name;
    int checked = 0;
    while (std::getline(tests, name)) {
        const fs::path conf = GifSuite / (name + ".conf");
        const auto config = ReadSection(conf, "config");
        const std::vector<std::string> frames =
            SplitCommas(config.count("frames") ? config.at("frames") : "");
        // Frame i of the suite is read as image i of the file.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto frame = ReadSection(conf, frames[i]);
            if (!frame.count("pixels")) {
                continue;
            }
            TQmBitmap image;
            TQmIOParams params;
            const bool read =
                ReadGif(GifSuite / config.at("input"), image, params, static_cast<std::int32_t>(i));
            // Reading must fail for exactly the names in `failing`.
            EXPECT_EQ(read, failing.count(name) == 0) << name << " frame " << i;
            if (!read) {
                continue;
            }
            if (params.ImageCount != static_cast<std::int32_t>(frames.size()) ||
                image.Width() != std::stoi(config.at("width")) ||
                image.Height() != std::stoi(config.at("height")) ||
                (params.ImageCount == 1 && (params.GIF_XPos != 0 || params.GIF_YPos != 0))) {
                // The suite counts displayed frames, where images without delay merge into
                // one; and this reader keeps a single image at its own size and place rather
                // than on the screen. Those cases are not comparable frame by frame.
                continue;
            }
            EXPECT_TRUE(
                SameVisiblePixels(BitmapRGBA(image), ReadFileBytes(GifSuite / frame.at("pixels"))))
                << name << " frame " << i;
            ++checked;
        }
    }
    // Enough frames must be compared that the skips cannot leave the test empty.
    EXPECT_GT(checked, 20);
}

TEST(GifCorpus, SingleImagesDecodeLikePillow) {
    if (!fs::exists(GifCorpus)) {
        GTEST_SKIP() << "GIF corpus not found in " << GifCorpus;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(GifCorpus)) {
        if (entry.path().extension() == ".gif") {
            files.push_back(entry.path());
        }
    }
    // Sorted for a fixed order; expected[i] is taken as Pillow's result for files[i].
    std::sort(files.begin(), files.end());
    std::vector<TPillowImage> expected;
    if (!DecodeWithPillow(files, expected)) {
        GTEST_SKIP() << "python3 with Pillow is not installed or failed on the corpus";
    }
    int compared = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(ReadGif(files[i], image, params)) << files[i];
        if (params.ImageCount != 1 || image.Width() != params.GIF_WinWidth ||
            image.Height() != params.GIF_WinHeight) {
            // Pillow composites animations differently, and shows a single image on its whole
            // logical screen where this reader keeps the image at its own size.
            continue;
        }
        EXPECT_TRUE(SameVisiblePixels(BitmapRGBA(image), expected[i].RGBA)) << files[i];
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

TEST(GifCorpus, BrokenFilesFailOrDecodeWithoutHarm) {
    if (!fs::exists(GifCorpus / "bad")) {
        GTEST_SKIP() << "GIF corpus not found in " << GifCorpus;
    }
    testing::ExpectDamagedFilesHarmless(
        GifCorpus / "bad", [](const fs::path& path, TQmBitmap& image, TQmIOParams& params) {
            return ReadGif(path, image, params);
        });
    // These three must fail outright, not merely decode without harm.
    for (const char* hostile :
         {"decompression_bomb.gif", "pygif-zero-size.gif", "zero_width.gif"}) {
        TQmBitmap image;
        TQmIOParams params;
        EXPECT_FALSE(ReadGif(GifCorpus / "bad" / hostile, image, params)) << hostile;
    }
}

TEST(GifWriter, TableSizeAndCodeSizeFollowBitsPerSample) {
    struct TCase {
        TQmPixelFormat Format;
        std::int32_t Bits;
        std::size_t TableEntries;
        std::uint8_t CodeSize;
    };
    // Four bits give a 16-entry table and code size 4. A 1-bit image gets 2 entries but code size
    // 2, the least GIF allows. Eight bits give 256 entries, and 12 bits are lowered to 8.
    for (const TCase& c : {TCase{qm24RGB, 4, 16, 4}, TCase{qm1g, 1, 2, 2},
                           TCase{qm24RGB, 8, 256, 8}, TCase{qm24RGB, 12, 256, 8}}) {
        TQmBitmap image(40, 30, c.Format);
        if (c.Format == qm24RGB) {
            PaintGradient(image);
        }
        TQmIOParams params;
        params.BitsPerSample = c.Bits;
        const std::vector<std::uint8_t> gif = WriteGif(image, params);
        ASSERT_GT(gif.size(), 13u);
        // The writer lowers BitsPerSample above 8 and reports the new value back.
        EXPECT_EQ(params.BitsPerSample, std::min(c.Bits, 8));
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
        // The low three bits of the packed byte at offset 10 give the table size as 2 << n, e.g. 7
        // gives 256.
        EXPECT_EQ(std::size_t{2} << (gif[10] & 7), c.TableEntries);
        // The table starts after the 6-byte signature and 7-byte screen descriptor, at 3 bytes per
        // entry, and the graphic control extension follows it.
        const std::size_t control = 13 + 3 * c.TableEntries;
        EXPECT_EQ(gif[control], 0x21);
        EXPECT_EQ(gif[control + 1], 0xF9);
        // That extension takes 8 bytes, so the image descriptor starts at +8, and its 10 bytes put
        // the LZW code size at +18.
        EXPECT_EQ(gif[control + 8], 0x2C);
        EXPECT_EQ(gif[control + 18], c.CodeSize);
        if (c.Format == qm1g) {
            // A 1-bit image is written with black at index 0 and white at index 1.
            EXPECT_EQ(std::vector<std::uint8_t>(gif.begin() + 13, gif.begin() + 19),
                      (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
        }
    }
}

TEST(GifWriter, AlphaTakesTheLastIndexAndTheFlag) {
    TQmBitmap image(32, 32, qm24RGB);
    PaintGradient(image);
    TQmBitmap& alpha = image.AlphaChannel();
    // Alpha 0 and alpha 128 at x 7, rows 5 and 6. Both read back as 0, so 128 is written as
    // transparent too, while the opaque neighbour stays 255.
    alpha.RowPointer(5)[7] = 0;
    alpha.RowPointer(6)[7] = 128;
    TQmIOParams params;
    const std::vector<std::uint8_t> gif = WriteGif(image, params);
    EXPECT_TRUE(params.GIF_FlagTranspColor);
    const std::size_t control = 13 + 3 * 256;
    // Bit 0 of the extension's packed byte is the transparency flag, and +6 holds the transparent
    // index: 255, the last of 256 entries.
    EXPECT_EQ(gif[control + 3] & 1, 1);
    EXPECT_EQ(gif[control + 6], 255);
    TQmBitmap back;
    ASSERT_EQ(ReadGifBytes(gif, back), 1);
    ASSERT_TRUE(back.HasAlphaChannel());
    EXPECT_EQ(back.AlphaChannel().RowPointer(5)[7], 0);
    EXPECT_EQ(back.AlphaChannel().RowPointer(6)[7], 0);
    EXPECT_EQ(back.AlphaChannel().RowPointer(6)[8], 255);
}

TEST(GifWriter, CommentLengthIsTakenModulo256AndDisposalIsWritten) {
    TQmBitmap image(4, 4, qm1g);
    TQmIOParams params;
    params.BitsPerSample = 1;
    // Three hundred characters are written as 300 mod 256 = 44, in one sub-block whose length byte
    // is 44. "second" becomes a second sub-block of the same extension.
    params.GIF_Comments = {std::string(300, 'c'), "second"};
    params.GIF_Action = qmGIF_RestorePrev;
    const std::vector<std::uint8_t> gif = WriteGif(image, params);
    // With a 2-entry table the extension starts at 13 + 6.
    const std::size_t control = 13 + 6;
    // Disposal sits in bits 2 to 4 of the packed byte, and RestorePrev writes 3.
    EXPECT_EQ((gif[control + 3] >> 2) & 7, 3);
    const std::vector<std::uint8_t> tail = {0x21, 0xFE, 44};
    const auto comment = std::search(gif.begin(), gif.end(), tail.begin(), tail.end());
    ASSERT_NE(comment, gif.end());
    // From the match to the end: 0x21, 0xFE and length 44, then 44 bytes, the length byte 6 and
    // "second", then the block terminator and the 0x3B trailer, 56 bytes in all. The comment is
    // thus the last block of the file.
    EXPECT_EQ(static_cast<std::size_t>(gif.end() - comment), 3 + 44 + 1 + 6 + 2);
    EXPECT_EQ(gif.back(), 0x3B);
    TQmBitmap back;
    TQmIOParams read;
    ASSERT_EQ(ReadGifBytes(gif, back, &read), 1);
    // Each sub-block reads back as its own comment.
    EXPECT_EQ(read.GIF_Comments, (std::vector<std::string>{std::string(44, 'c'), "second"}));
}

TEST(GifWriter, WithoutCommentsTheExtensionIsEmpty) {
    TQmBitmap image(3, 3, qm1g);
    TQmIOParams params;
    params.BitsPerSample = 1;
    const std::vector<std::uint8_t> gif = WriteGif(image, params);
    // Even with no comments, an empty comment extension is written right before the trailer.
    EXPECT_EQ(std::vector<std::uint8_t>(gif.end() - 4, gif.end()),
              (std::vector<std::uint8_t>{0x21, 0xFE, 0, 0x3B}));
}

TEST(GifRoundTrip, OurReaderAndPillowSeeWhatWeWrote) {
    testing::TTempFolder folder;
    struct TCase {
        const char* Name;
        TQmPixelFormat Format;
        std::int32_t Bits;
        bool Interlaced;
    };
    for (const TCase& c :
         {TCase{"true colour", qm24RGB, 8, false}, TCase{"interlaced", qm24RGB, 8, true},
          TCase{"16 colours", qm8p, 8, false}, TCase{"monochrome", qm1g, 1, false}}) {
        // Every case starts from the gradient; the palette and monochrome cases are then converted
        // with SetPixelFormat.
        TQmBitmap image(53, 37, qm24RGB);
        PaintGradient(image);
        if (c.Format != qm24RGB) {
            image.SetPixelFormat(c.Format);
        }
        TQmIOParams params;
        params.BitsPerSample = c.Bits;
        params.GIF_Interlaced = c.Interlaced;
        const fs::path file = folder.Path() / "out.gif";
        ASSERT_TRUE(image.Write(file.string(), qmftGIF, &params)) << c.Name;
        TQmBitmap back;
        TQmIOParams read;
        ASSERT_TRUE(ReadGif(file, back, read)) << c.Name;
        EXPECT_EQ(read.GIF_Interlaced, c.Interlaced);
        if (c.Format != qm24RGB) {
            // Palette and 1-bit images fit the table: the pixels come back exactly.
            EXPECT_EQ(BitmapRGBA(back), BitmapRGBA(image)) << c.Name;
        }
        TPillowImage pillow;
        // Pillow is optional here; without it only our reader is checked.
        if (DecodeWithPillow(file, pillow)) {
            EXPECT_EQ(BitmapRGBA(back), pillow.RGBA) << c.Name;
        }
    }
}

TEST(GifReader, WhiteBlackTableReadsAsTrueColour) {
    TQmBitmap image(8, 2, qm1g);
    TQmIOParams params;
    params.BitsPerSample = 1;
    std::vector<std::uint8_t> gif = WriteGif(image, params);
    TQmBitmap back;
    ASSERT_EQ(ReadGifBytes(gif, back), 1);
    // With the written black, white table, a 1-bit image comes back as 1-bit.
    EXPECT_EQ(back.PixelFormat(), qm1g);
    // Swap the table to white, black: the same indices now need colours.
    std::fill(gif.begin() + 13, gif.begin() + 16, 255);
    std::fill(gif.begin() + 16, gif.begin() + 19, 0);
    ASSERT_EQ(ReadGifBytes(gif, back), 1);
    EXPECT_EQ(back.PixelFormat(), qm24RGB);
    EXPECT_EQ(back.RowPointer(0)[0], 255);
}

TEST(GifReader, AnimationSmallerFirstImageFillsTheScreenTransparently) {
    // Build an animation of two images whose first covers only part of the screen.
    TQmBitmap frame(4, 3, qm24RGB);
    PaintGradient(frame);
    TQmIOParams params;
    std::vector<std::uint8_t> gif = WriteGif(frame, params);
    // Only the low bytes of the little-endian screen size change; the high bytes are 0 for a 4 × 3
    // image.
    gif[6] = 10;  // logical screen 10 x 6
    gif[8] = 6;
    gif.pop_back();  // the trailer; append the same image again
    // The gradient frame takes a 256-entry table, so the control extension and image start at 13 +
    // 768. Copying from there to the end appends a second, identical image.
    const std::size_t imageStart = 13 + 3 * 256;
    gif.insert(gif.end(), gif.begin() + static_cast<std::ptrdiff_t>(imageStart), gif.end());
    gif.push_back(0x3B);
    TQmBitmap back;
    TQmIOParams read;
    ASSERT_EQ(ReadGifBytes(gif, back, &read), 2);
    EXPECT_EQ(back.Width(), 10);
    EXPECT_EQ(back.Height(), 6);
    ASSERT_TRUE(back.HasAlphaChannel());
    // The canvas is 10 × 6. Inside the 4 × 3 image alpha is 255; at x 4 or row 5, outside it,
    // alpha is 0.
    EXPECT_EQ(back.AlphaChannel().RowPointer(0)[0], 255);
    EXPECT_EQ(back.AlphaChannel().RowPointer(0)[4], 0);
    EXPECT_EQ(back.AlphaChannel().RowPointer(5)[0], 0);
}

TEST(GifReader, NotAGifFails) {
    TQmBitmap image;
    // A wrong signature and a file of only three bytes both give -1.
    EXPECT_EQ(ReadGifBytes({'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0}, image), -1);
    EXPECT_EQ(ReadGifBytes({'G', 'I', 'F'}, image), -1);
}

}  // namespace
}  // namespace quillmere
