/*
 * Tests the PackBits encoders and decoder. The TIFF rule starts a run at two equal bytes and the
 * PSD rule only at four, and the output of both must decode back through the single
 * PackBitsDecode. The decoder is also fed malformed and oversized packets. The run-length encoder
 * is shown to be PackBits plus a trailing 128, and tiffcp is used both to read rows we code and to
 * produce strips we decode.
 */
#include "io/codecs/packbits.h"

#include <gtest/gtest.h>

#include "tests/io/codecs/coder_samples.h"
#include "tests/io/codecs/tiff_strip_decoding.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_file.h"

namespace quillmere {
namespace {

using testing::RandomBytes;
using Bytes = std::vector<std::uint8_t>;

Bytes Repeated(std::size_t count, std::uint8_t value) {
    return Bytes(count, value);
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes Ramp(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    return bytes;
}

// Runs one encoder over a row and returns its bytes, so both rules can be passed in as plain
// function names.
template <typename TEncoder>
Bytes Encoded(TEncoder encode, const Bytes& row) {
    TQmByteSink sink;
    encode(row, sink);
    return sink.Take();
}

struct TRuleCase {
    const char* name;
    Bytes row;
    Bytes tiff;
    Bytes psd;
};

TEST(PackBits, TiffRunsStartAtTwoBytesPsdRunsAtFour) {
    // Header n from 0 to 127 copies the next n + 1 bytes; 0x81 to 0xFF repeats the next byte 257 -
    // n times, so 0xFF gives 2 copies, 0xFD gives 4 and 0x81 gives 128. A run of 130 is 128 plus
    // 2: the TIFF rule codes the tail as a second run, the PSD rule as a two-byte literal. Under
    // the TIFF rule a pair of 2s splits the literal into three packets.
    const TRuleCase cases[] = {
        {"empty", {}, {}, {}},
        {"one byte", {5}, {0, 5}, {0, 5}},
        {"two equal", {5, 5}, {0xFF, 5}, {1, 5, 5}},
        {"three equal", {5, 5, 5}, {0xFE, 5}, {2, 5, 5, 5}},
        {"four equal", {5, 5, 5, 5}, {0xFD, 5}, {0xFD, 5}},
        {"pair inside literals", {1, 2, 2, 3}, {0, 1, 0xFF, 2, 0, 3}, {3, 1, 2, 2, 3}},
        {"run of 130", Repeated(130, 7), {0x81, 7, 0xFF, 7}, {0x81, 7, 1, 7, 7}},
        {"129 different bytes", Ramp(129), Joined({{127}, Ramp(128), {0, 128}}),
         Joined({{127}, Ramp(128), {0, 128}})},
        {"literal then run", {9, 8, 7, 7, 7, 7}, {1, 9, 8, 0xFD, 7}, {1, 9, 8, 0xFD, 7}},
    };
    for (const TRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encoded(PackBitsEncodeTiff, c.row), c.tiff);
        EXPECT_EQ(Encoded(PackBitsEncodePsd, c.row), c.psd);
    }
}

TEST(PackBits, BothRulesRoundTrip) {
    const Bytes rows[] = {
        RandomBytes(1000, 1),
        RandomBytes(1000, 2, 1),
        Repeated(5000, 0),
        testing::SmoothBytes(300, 1, 3, 3),
        Joined({Repeated(3, 1), Repeated(2, 2), Repeated(129, 3), Ramp(300), Repeated(4, 4)}),
    };
    for (const Bytes& row : rows) {
        for (auto encode : {PackBitsEncodeTiff, PackBitsEncodePsd}) {
            const Bytes coded = Encoded(encode, row);
            Bytes decoded(row.size());
            // Decoding needs only the target size, so one decoder serves both rules. Consumed must
            // cover the whole coded row.
            const TQmDecodeResult result = PackBitsDecode(coded, decoded);
            EXPECT_EQ(result.Status, qmdsComplete);
            EXPECT_EQ(result.Consumed, coded.size());
            EXPECT_EQ(decoded, row);
        }
    }
}

TEST(PackBits, DecoderStaysInsideItsBuffers) {
    struct TCase {
        const char* name;
        Bytes coded;
        std::size_t targetSize;
        TQmDecodeStatus status;
        Bytes decoded;
        std::size_t consumed;
    };
    // When the data runs out, the bytes already copied stay, the rest of the target reads 0 and
    // the status is short data. When the target fills first, decoding stops complete. A cut run
    // has consumed 2 bytes (header and value), while a cut literal still consumes its whole
    // packet, 1 + 4 = 5. The packets after either are not read. Header 0x80 is skipped on its own.
    const TCase cases[] = {
        {"literal longer than the data", {4, 1, 2}, 5, qmdsShortData, {1, 2, 0, 0, 0}, 3},
        {"run without its byte", {0xFE}, 2, qmdsShortData, {0, 0}, 1},
        {"run past the target is cut", {0x81, 9, 0, 1}, 3, qmdsComplete, {9, 9, 9}, 2},
        {"literal past the target is cut", {3, 1, 2, 3, 4, 0, 5}, 2, qmdsComplete, {1, 2}, 5},
        {"-128 is skipped", {0x80, 0xFF, 6}, 2, qmdsComplete, {6, 6}, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes decoded(c.targetSize, 0xEE);
        const TQmDecodeResult result = PackBitsDecode(c.coded, decoded);
        EXPECT_EQ(result.Status, c.status);
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_EQ(result.Consumed, c.consumed);
    }
}

TEST(RunLength, CodesRunsFromTwoBytesAndEndsWith128) {
    // Every block ends with 128, even an empty one. Two equal bytes already form a run, and header
    // 129 repeats its byte 257 - 129 = 128 times.
    EXPECT_EQ(Encoded(RunLengthEncode, {}), Bytes({128}));
    EXPECT_EQ(Encoded(RunLengthEncode, {9, 9}), Bytes({255, 9, 128}));
    EXPECT_EQ(Encoded(RunLengthEncode, Repeated(128, 1)), Bytes({129, 1, 128}));
    // No code before the end is 128, so the block without its end byte is PackBits.
    const Bytes data = Joined({RandomBytes(700, 4), Repeated(300, 0), RandomBytes(50, 5, 1)});
    const Bytes coded = Encoded(RunLengthEncode, data);
    Bytes decoded(data.size());
    // Without its trailing 128 the block decodes as PackBits to its very end.
    EXPECT_EQ(PackBitsDecode(std::span(coded).first(coded.size() - 1), decoded).Consumed,
              coded.size() - 1);
    EXPECT_EQ(decoded, data);
}

class PackBitsWithLibtiff : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::HasProgram("tiffcp")) {
            GTEST_SKIP() << "no tiffcp (package libtiff-tools)";
        }
    }
    testing::TTempFolder fFolder;
};

testing::TTiffStrips GreyImage(const Bytes& pixels, std::uint32_t width, std::uint32_t height) {
    testing::TTiffStrips image;
    image.Width = width;
    image.Height = height;
    // All rows go in one strip.
    image.RowsPerStrip = height;
    image.Strips = {pixels};
    return image;
}

TEST_F(PackBitsWithLibtiff, LibtiffReadsOurRowsAndWeReadItsStrips) {
    // A width of 257 is more than two full packets, so each row splits into several packets. The
    // rows are 10 random, 10 constant and 20 smooth.
    constexpr std::uint32_t Width = 257;
    constexpr std::uint32_t Height = 40;
    const Bytes pixels = Joined({RandomBytes(Width * 10, 6, 3), Repeated(Width * 10, 200),
                                 testing::SmoothBytes(Width, 20, 1, 7)});
    testing::TTiffStrips ours = GreyImage({}, Width, Height);
    ours.Compression = 32773;
    TQmByteSink sink;
    // Each row is coded on its own, and the rows are appended into one strip marked with the
    // compression value tiffcp reports for PackBits.
    for (std::size_t row = 0; row < Height; ++row) {
        PackBitsEncodeTiff(std::span(pixels).subspan(row * Width, Width), sink);
    }
    ours.Strips = {sink.Take()};
    // tiffcp rewrites our strip uncompressed; equal bytes mean libtiff decoded every row as we
    // coded it.
    const auto plain = CopyWithTiffcp(ours, "-c none", fFolder.Path());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->Strips.at(0), pixels);

    // -r 7 puts 7 rows in each strip, which gives 6 strips for 40 rows with 5 rows in the last.
    // Each strip must decode complete with our decoder.
    const auto theirs =
        CopyWithTiffcp(GreyImage(pixels, Width, Height), "-c packbits -r 7", fFolder.Path());
    ASSERT_TRUE(theirs.has_value());
    ASSERT_EQ(theirs->Compression, 32773);
    std::vector<TQmDecodeStatus> statuses;
    const Bytes decoded = testing::DecodeStrips(*theirs, statuses);
    EXPECT_EQ(statuses, std::vector<TQmDecodeStatus>(theirs->Strips.size(), qmdsComplete));
    EXPECT_EQ(decoded, pixels);
}

}  // namespace
}  // namespace quillmere
