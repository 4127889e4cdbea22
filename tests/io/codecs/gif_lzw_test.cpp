/*
 * Checks the GIF LZW coder from several sides. Hand-picked images are encoded and decoded again,
 * the byte layout of each coded stream is inspected, and hand-built code streams drive the
 * decoder's failure paths. Cases() feeds the round-trip tests and also a Pillow comparison, where
 * WrapInGif turns each coded stream into a whole file and PillowDecode reads every file back in
 * one Python run. FindFirstImage and DecodeFirstImage work the other way: they locate the image
 * data in corpus GIF files, so our decoder's indices can be compared with Pillow's or with the
 * suite's expected RGBA colours.
 */
#include "io/codecs/gif_lzw.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>

#include "tests/io/codecs/coder_samples.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::FromHex;
using testing::RandomBytes;

// One test image. `indices` holds width times height palette indices in display row order, and
// `interlaced` selects the GIF pass order for both the encoder and the decoder call.
struct TCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bits;
    bool interlaced;
    std::vector<std::uint8_t> indices;
};

std::vector<std::uint8_t> Repeated(std::size_t count, std::uint8_t value) {
    return std::vector<std::uint8_t>(count, value);
}

/// Images that reach the corners of the coder: every width from 2 to 12 bits, table clears,
/// the smallest code sizes, and interlaced heights that leave passes short or empty.
std::vector<TCase> Cases() {
    // 2100 indices counting up from 0. The uint8_t counter wraps, so the ramp runs from 0 to 255
    // eight times and then from 0 to 51.
    std::vector<std::uint8_t> ramp(300 * 7);
    std::iota(ramp.begin(), ramp.end(), std::uint8_t{0});
    // The interlaced heights are chosen to leave passes short or empty. With height 2 only row 0
    // (first pass) and row 1 (last pass) exist, so the two middle passes carry no rows.
    return {
        {"one pixel", 1, 1, 8, false, {42}},
        {"uniform", 640, 480, 8, false, Repeated(640 * 480, 7)},
        {"random 8 bit (many clears)", 256, 256, 8, false, RandomBytes(256 * 256, 1)},
        {"random 1 bit", 97, 31, 1, false, RandomBytes(97 * 31, 2, 1)},
        {"random 4 bit interlaced", 50, 23, 4, true, RandomBytes(50 * 23, 3, 15)},
        {"ramp interlaced", 300, 7, 8, true, ramp},
        {"two rows interlaced", 5, 2, 2, true, RandomBytes(10, 4, 3)},
        {"smooth", 400, 300, 8, false, testing::SmoothBytes(400, 300, 1, 5)},
    };
}

// EXPECT_TRUE is used instead of ASSERT because this helper returns a value. A failed encode still
// shows as a test failure, and whatever the sink holds is returned. GifLzwEncode takes the height
// before the width.
std::vector<std::uint8_t> Encode(const TCase& c) {
    TQmByteSink sink;
    EXPECT_TRUE(GifLzwEncode(sink, c.height, c.width, c.bits, c.indices, c.interlaced));
    return sink.Take();
}

TEST(GifLzw, RoundTripsEveryCase) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> coded = Encode(c);
        TQmByteSource source(coded);
        // Prefilled with 0xEE, so a pixel the decoder leaves unwritten is likely to differ from
        // the expected index.
        std::vector<std::uint8_t> decoded(c.indices.size(), 0xEE);
        const TQmDecodeResult result =
            GifLzwDecode(source, c.height, c.width, decoded, c.interlaced);
        // A complete decode must also report width times height pixels produced.
        EXPECT_EQ(result.Status, qmdsComplete);
        EXPECT_EQ(result.Produced, c.indices.size());
        EXPECT_EQ(decoded, c.indices);
    }
}

TEST(GifLzw, WritesCodeSizeAndSubBlocksOfAtMost254Bytes) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> coded = Encode(c);
        // The first byte is the minimum code size, which is never below 2. The 1-bit case
        // therefore writes 2, and every other case writes its bit depth.
        EXPECT_EQ(coded[0], std::max(c.bits, 2));
        // Walks the length bytes. A full sub-block is a length byte of 254 plus 254 data bytes,
        // 255 bytes in all. With 600 data bytes the walk passes 1 and 256 and stops at 511, where
        // the length is 92, so the stream must end at 511 + 1 + 92 + 1 = 605.
        std::size_t at = 1;
        while (at < coded.size() && coded[at] == 254) {
            at += 255;
        }
        ASSERT_LT(at, coded.size());
        const std::size_t last = coded[at];
        EXPECT_GT(last, 0u);
        EXPECT_EQ(at + 1 + last + 1, coded.size()) << "one short block, then the zero block";
        EXPECT_EQ(coded.back(), 0);
    }
}

TEST(GifLzw, RejectsIndicesThatDoNotFitTheSize) {
    TQmByteSink sink;
    const std::vector<std::uint8_t> indices(10);
    // Twelve pixels need twelve indices, so ten are refused.
    EXPECT_FALSE(GifLzwEncode(sink, 3, 4, 8, indices, false));
    // A depth of 9 bits is refused; this call also passes ten indices for a single pixel.
    EXPECT_FALSE(GifLzwEncode(sink, 1, 1, 9, indices, false));
    // Refused calls write nothing into the sink.
    EXPECT_EQ(sink.Size(), 0u);
}

TEST(GifLzw, InterlacedRowsArePassesOfEightEightFourTwo) {
    std::vector<std::int32_t> rows;
    // For height 10 the passes take rows 0 and 8 (every 8th from 0), then row 4 (every 8th from
    // 4), then rows 2 and 6 (every 4th from 2), then rows 1, 3, 5, 7 and 9 (every 2nd from 1).
    for (std::int32_t i = 0; i < 10; ++i) {
        rows.push_back(GifInterlacedRow(i, 10));
    }
    EXPECT_EQ(rows, (std::vector<std::int32_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    // For every height up to 40 the pass order must be a permutation of the rows. A repeated row
    // would leave another row unset and lower the count below the height.
    for (std::int32_t height = 1; height <= 40; ++height) {
        std::vector<bool> seen(static_cast<std::size_t>(height));
        for (std::int32_t i = 0; i < height; ++i) {
            seen[static_cast<std::size_t>(GifInterlacedRow(i, height))] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), height) << height;
    }
}

/// Code stream of `codes`, each `width` bits, least significant bit first, as sub-blocks.
std::vector<std::uint8_t> HandCoded(std::uint8_t codeSize,
                                    const std::vector<std::pair<int, int>>& codes) {
    // Codes are packed into a bit accumulator and flushed as whole bytes, low byte first. At most
    // 7 leftover bits plus a code of up to 12 bits stay well inside 32 bits.
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // The last partial byte is padded with zero high bits.
    if (count > 0) {
        bytes.push_back(static_cast<std::uint8_t>(bits));
    }
    // The length byte is computed before the insert, so it counts data bytes only. A single length
    // byte means the data must fit in one sub-block of at most 255 bytes, followed by the zero
    // terminator pushed next.
    bytes.insert(bytes.begin(), {codeSize, static_cast<std::uint8_t>(bytes.size())});
    bytes.push_back(0);
    return bytes;
}

TEST(GifLzw, DecoderStopsOnCodesItCannotTrust) {
    std::vector<std::uint8_t> pixels(4, 0xEE);
    {
        // With code size 2 the clear code is 4, the end code is 5 and the first free table entry
        // is 6, all read 3 bits wide. After a clear and the literal 1 no entry has been added yet,
        // so 7 is past the next free code. The decoder reports invalid and puts the source back at
        // 0. The one pixel already written stays, and the remaining pixels read 0.
        SCOPED_TRACE("a code beyond the next free one puts the source back");
        const auto coded = HandCoded(2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}});
        TQmByteSource source(coded);
        const TQmDecodeResult result = GifLzwDecode(source, 2, 2, pixels, false);
        EXPECT_EQ(result.Status, qmdsInvalid);
        EXPECT_EQ(source.Position(), 0u);
        EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    }
    {
        // A minimum code size of 12 is refused before any code is read, again leaving the source
        // position at 0.
        SCOPED_TRACE("a code size of 12 is invalid");
        const std::vector<std::uint8_t> coded = {12, 1, 0, 0};
        TQmByteSource source(coded);
        EXPECT_EQ(GifLzwDecode(source, 2, 2, pixels, false).Status, qmdsInvalid);
        EXPECT_EQ(source.Position(), 0u);
    }
    {
        // Three clears in a row change nothing, and the literals 3 and 3 fill two pixels. The end
        // code 5 then arrives with two pixels still owed. The status is short data, the rest read
        // 0, and Consumed covers the whole stream including the zero terminator.
        SCOPED_TRACE("an early end code leaves the rest 0, runs of clear codes are skipped");
        const auto coded = HandCoded(2, {{4, 3}, {4, 3}, {4, 3}, {3, 3}, {3, 3}, {5, 3}});
        TQmByteSource source(coded);
        const TQmDecodeResult result = GifLzwDecode(source, 2, 2, pixels, false);
        EXPECT_EQ(result.Status, qmdsShortData);
        EXPECT_EQ(result.Consumed, coded.size());
        EXPECT_EQ(pixels, (std::vector<std::uint8_t>{3, 3, 0, 0}));
    }
    {
        // Code size 8 gives clear 256 and end 257 at 9 bits: 45 bits in 6 data bytes. Cutting to 5
        // bytes keeps the code size, the length byte and 3 data bytes, which is 24 bits. That
        // holds the clear, the 200 and only 6 bits of 201, so only 200 is written.
        SCOPED_TRACE("data cut inside a sub-block");
        auto coded = HandCoded(8, {{256, 9}, {200, 9}, {201, 9}, {202, 9}, {257, 9}});
        coded.resize(5);
        TQmByteSource source(coded);
        const TQmDecodeResult result = GifLzwDecode(source, 2, 2, pixels, false);
        EXPECT_EQ(result.Status, qmdsShortData);
        EXPECT_EQ(pixels, (std::vector<std::uint8_t>{200, 0, 0, 0}));
    }
}

/// A single-image GIF around coded image data, with a colourful table so that Pillow keeps the
/// indices (a grey table would make it read grey levels).
std::vector<std::uint8_t> WrapInGif(const TCase& c, const std::vector<std::uint8_t>& coded) {
    // Writes a 16-bit field low byte first, the order GIF uses for every size and position.
    auto u16 = [](std::vector<std::uint8_t>& out, int value) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    // Header and logical screen descriptor. The packed byte sets the global table flag 0x80, puts
    // bits - 1 in bits 4 to 6 as the colour resolution, and puts bits - 1 in the low bits as the
    // table size, giving 1 << bits entries. The background index and aspect ratio follow as 0.
    std::vector<std::uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
    u16(file, c.width);
    u16(file, c.height);
    file.push_back(static_cast<std::uint8_t>(0x80 | (c.bits - 1) << 4 | (c.bits - 1)));
    file.push_back(0);
    file.push_back(0);
    // Three bytes per entry. Green alone is 255 - i, so no two entries are equal.
    for (int i = 0; i < (1 << c.bits); ++i) {
        file.push_back(static_cast<std::uint8_t>(i * 37));
        file.push_back(static_cast<std::uint8_t>(255 - i));
        file.push_back(static_cast<std::uint8_t>(i * 91 + 13));
    }
    // The image descriptor sits at the origin, covers the whole screen and has no local table; its
    // flag byte sets only 0x40 when interlaced. The encoder's stream already carries the code size
    // byte and the zero terminator, and 0x3B closes the file.
    file.push_back(0x2C);
    u16(file, 0);
    u16(file, 0);
    u16(file, c.width);
    u16(file, c.height);
    file.push_back(c.interlaced ? 0x40 : 0);
    file.insert(file.end(), coded.begin(), coded.end());
    file.push_back(0x3B);
    return file;
}

// Prints, for every file, its mode and the indices of its first image (or "-" when Pillow
// cannot read it).
constexpr const char* PillowFirstFrames =
    "import sys\n"
    "from PIL import Image\n"
    "for name in sys.argv[1:]:\n"
    "    try:\n"
    "        im = Image.open(name)\n"
    "        print(im.mode, im.crop(im.tile[0][1]).tobytes().hex() or '-')\n"
    "    except Exception:\n"
    "        print('- -')\n";

// One line of the script's output: the image mode and the first image's indices, decoded from hex.
struct TPillowFrame {
    std::string Mode;
    std::vector<std::uint8_t> Indices;
};

/// Pillow's first frame of every file, in one run of Python.
std::vector<TPillowFrame> PillowDecode(const std::vector<std::filesystem::path>& gifs,
                                       const std::filesystem::path& script) {
    // All files go on one command line, so Python and Pillow start only once. Stderr is dropped,
    // so only the printed lines are parsed.
    std::string command = testing::PythonWithPillow() + " " + testing::Quoted(script);
    for (const std::filesystem::path& gif : gifs) {
        command += " " + testing::Quoted(gif);
    }
    const testing::TCommandResult run = testing::RunCommand(command + " 2>/dev/null");
    std::istringstream lines(run.Output);
    // One frame per file, in argument order. The script prints two whitespace-separated tokens per
    // file even on failure, which keeps the lines aligned with `gifs`. If the output runs short,
    // the remaining frames keep an empty Mode, which never matches "P".
    std::vector<TPillowFrame> frames(gifs.size());
    for (TPillowFrame& frame : frames) {
        std::string hex;
        lines >> frame.Mode >> hex;
        frame.Indices = FromHex(hex);
    }
    return frames;
}

class GifLzwWithPillow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both tests of this fixture need Python with Pillow. Without it they are skipped before
        // any file is written.
        if (testing::PythonWithPillow().empty()) {
            GTEST_SKIP() << "no python3 with Pillow (package python3-pil)";
        }
        // The temporary ofstream is flushed and closed at the end of this statement, so the script
        // is complete before a test runs it.
        std::ofstream(fScript()) << PillowFirstFrames;
    }
    std::filesystem::path fScript() const { return fFolder.Path() / "first_frame.py"; }

    // Holds the script and the generated files; as a fixture member it lives for the whole test.
    testing::TTempFolder fFolder;
};

TEST_F(GifLzwWithPillow, PillowReadsWhatWeEncode) {
    const std::vector<TCase> cases = Cases();
    std::vector<std::filesystem::path> files;
    for (const TCase& c : cases) {
        // Files are named by their position, which matches `cases` and the order of the frames
        // PillowDecode returns.
        files.push_back(fFolder.Path() / (std::to_string(files.size()) + ".gif"));
        testing::WriteFileBytes(files.back(), WrapInGif(c, Encode(c)));
    }
    const std::vector<TPillowFrame> frames = PillowDecode(files, fScript());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Mode P means Pillow kept the palette indices, so its bytes can be compared directly with
        // ours.
        EXPECT_EQ(frames[i].Mode, "P") << cases[i].name;
        EXPECT_EQ(frames[i].Indices, cases[i].indices) << cases[i].name;
    }
}

/// Where the first image of a GIF file starts, and its size.
struct TFirstImage {
    // Offset of the colour table that applies. It is 13, where a global table starts, unless the
    // image has its own local table.
    std::size_t ColourTable = 0;
    // Offset of the LZW minimum code size byte that opens the image data.
    std::size_t DataOffset = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Interlaced = false;
};

std::optional<TFirstImage> FindFirstImage(const std::vector<std::uint8_t>& file) {
    // The 6-byte header plus the 7-byte logical screen descriptor make 13 bytes; a shorter file
    // has no room for an image.
    if (file.size() < 13) {
        return std::nullopt;
    }
    std::size_t at = 13;
    // Byte 10 is the screen's packed field. With a global table, 3 << (n + 1) bytes follow, so n =
    // 7 skips 768 bytes and the search starts at 781.
    if (file[10] & 0x80) {
        at += 3u << ((file[10] & 7) + 1);
    }
    while (at < file.size()) {
        // An extension: skip the introducer and the label, then each sub-block by its length byte,
        // then the zero terminator.
        if (file[at] == 0x21 && at + 2 < file.size()) {
            at += 2;
            while (at < file.size() && file[at] != 0) {
                at += file[at] + 1u;
            }
            ++at;
        } else if (file[at] == 0x2C && at + 10 <= file.size()) {
            TFirstImage image;
            image.Width = file[at + 5] | file[at + 6] << 8;
            image.Height = file[at + 7] | file[at + 8] << 8;
            image.Interlaced = (file[at + 9] & 0x40) != 0;
            image.DataOffset = at + 10;
            image.ColourTable = 13;
            if (file[at + 9] & 0x80) {
                image.ColourTable = image.DataOffset;
                image.DataOffset += 3u << ((file[at + 9] & 7) + 1);
            }
            return image;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

TQmDecodeResult DecodeFirstImage(const std::vector<std::uint8_t>& file, const TFirstImage& image,
                                 std::vector<std::uint8_t>& pixels) {
    // The buffer is sized from the descriptor and prefilled with 0xEE. Both sides widen to size_t
    // before multiplying, so 65535 by 65535 cannot overflow int.
    pixels.assign(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height),
                  0xEE);
    TQmByteSource source(file);
    // The decoder starts at the code size byte, so it must read the file from DataOffset onwards.
    source.Seek(image.DataOffset);
    return GifLzwDecode(source, image.Height, image.Width, pixels, image.Interlaced);
}

TEST_F(GifLzwWithPillow, CorpusImagesDecodeAsPillowDecodesThem) {
    const std::filesystem::path folder = std::filesystem::path(QM_SHARED_DIR) / "corpus" / "gif";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no GIF corpus in " << folder;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".gif") {
            files.push_back(entry.path());
        }
    }
    const std::vector<TPillowFrame> frames = PillowDecode(files, fScript());
    int compared = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const std::vector<std::uint8_t> file = testing::ReadFileBytes(files[i]);
        const std::optional<TFirstImage> image = FindFirstImage(file);
        // Files our parser cannot place, and files Pillow did not read as palette images (mode "-"
        // on failure), are not compared.
        if (!image || frames[i].Mode != "P") {
            continue;
        }
        std::vector<std::uint8_t> pixels;
        const TQmDecodeResult result = DecodeFirstImage(file, *image, pixels);
        // Corpus images may end early, so only an invalid stream fails; every index must still
        // match Pillow's.
        EXPECT_NE(result.Status, qmdsInvalid);
        EXPECT_EQ(pixels, frames[i].Indices);
        ++compared;
    }
    // Requiring more than 40 comparisons catches a corpus or parser change that would quietly skip
    // most files.
    EXPECT_GT(compared, 40);
}

/// The GIF decoder suite's expected pixels: `name`.conf names an RGBA file of the first frame.
TEST(GifLzwSuite, DecodesToTheSuitesExpectedColours) {
    const std::filesystem::path folder =
        std::filesystem::path(QM_SHARED_DIR) / "corpus" / "gif" / "pygif-test-suite";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no GIF decoder suite in " << folder;
    }
    // Maps each suite file to the RGBA file of its expected first frame. Several files share one
    // picture because they code the same image in different ways.
    const std::map<std::string, std::string> expected = {
        {"4095-codes-clear", "random-image"},
        {"4095-codes", "random-image"},
        {"255-codes", "random-image"},
        {"large-codes", "random-image"},
        {"max-codes", "random-image"},
        {"many-clears", "checkerboard"},
        {"double-clears", "checkerboard"},
        {"no-clear", "white-dot"},
        {"no-eoi", "white-dot"},
        {"no-clear-and-eoi", "white-hline2"},
        {"extra-pixels", "white-dot"},
        {"interlace", "all-reds"},
        {"depth1", "white-dot"},
        {"depth4", "white-dot"},
        {"depth8", "white-dot"},
        {"four-colors", "four-colors"},
    };
    for (const auto& [name, pixelsName] : expected) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> file = testing::ReadFileBytes(folder / (name + ".gif"));
        const std::vector<std::uint8_t> rgba =
            testing::ReadFileBytes(folder / (pixelsName + ".rgba"));
        const std::optional<TFirstImage> image = FindFirstImage(file);
        ASSERT_TRUE(image.has_value());
        std::vector<std::uint8_t> pixels;
        // The status is not checked here. Streams without clear or end codes, or with extra
        // pixels, are judged by their colours alone.
        DecodeFirstImage(file, *image, pixels);
        // The RGBA file has four bytes per pixel; alpha is never compared.
        ASSERT_EQ(rgba.size(), pixels.size() * 4);
        const std::size_t table = image->ColourTable;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Each index selects three bytes in the colour table the image uses, and those must
            // equal the expected red, green and blue. ASSERT stops the test at the first pixel
            // that differs.
            const std::size_t entry = table + pixels[i] * 3u;
            ASSERT_EQ(file[entry], rgba[i * 4]) << "pixel " << i;
            ASSERT_EQ(file[entry + 1], rgba[i * 4 + 1]) << "pixel " << i;
            ASSERT_EQ(file[entry + 2], rgba[i * 4 + 2]) << "pixel " << i;
        }
    }
    // These two streams must be rejected as invalid.
    for (const char* name : {"invalid-code", "overflow-codes"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> file =
            testing::ReadFileBytes(folder / (std::string(name) + ".gif"));
        std::vector<std::uint8_t> pixels;
        EXPECT_EQ(DecodeFirstImage(file, *FindFirstImage(file), pixels).Status, qmdsInvalid);
    }
}

}  // namespace
}  // namespace quillmere
