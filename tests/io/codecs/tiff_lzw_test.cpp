/*
 * Checks the TIFF LZW coder: the exact codes for a small input, round trips through its own
 * decoder, where the end code sits for every strip length, reuse of one encoder state across
 * strips, and how the decoder stops on bad codes. EncodeStrip builds each strip by feeding rows
 * and then an empty span, and NineBitCodes builds expected streams by hand. Where tiffcp is
 * installed, the codes are also checked against libtiff in both directions, with and without the
 * horizontal predictor.
 */
#include "io/codecs/tiff_lzw.h"

#include <gtest/gtest.h>

#include "io/codecs/predictor.h"
#include "tests/io/codecs/coder_samples.h"
#include "tests/io/codecs/tiff_strip_decoding.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_file.h"

namespace quillmere {
namespace {

using testing::Concatenated;
using testing::RandomBytes;
using testing::SmoothBytes;
using testing::TTiffStrips;

/// One strip of `data`, handed to the encoder in rows of `rowBytes`.
std::vector<std::uint8_t> EncodeStrip(std::span<const std::uint8_t> data, std::size_t rowBytes) {
    TQmByteSink sink;
    TQmTiffLzwEncoderState state;
    // Each row goes in its own call, so the encoder's state must carry across calls. The min takes
    // whatever is left for the last row, e.g. 10 bytes in rows of 4 go in as 4, 4, 2.
    for (std::size_t at = 0; at < data.size(); at += rowBytes) {
        TiffLzwEncode(data.subspan(at, std::min(rowBytes, data.size() - at)), sink, state);
    }
    // The empty call ends the strip; StripsAreIndependent shows that the same state then starts a
    // fresh strip.
    TiffLzwEncode({}, sink, state);
    return sink.Take();
}

/// 9-bit codes packed most significant bit first.
std::vector<std::uint8_t> NineBitCodes(const std::vector<int>& codes) {
    std::vector<std::uint8_t> bytes;
    // Bits not yet written sit in the low `count` bits. Bits shifted out of the top of the 32-bit
    // value are never read again, since at most 16 bits are ever pending.
    std::uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        bits = (bits << 9) | static_cast<std::uint32_t>(code);
        count += 9;
        // Example: code 256 alone gives count 9, writes 256 >> 1 = 0x80, and leaves one zero bit
        // pending.
        while (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    // The tail is padded with zero bits on the right, e.g. nine codes make 81 bits, so 11 bytes
    // with 7 padding bits.
    if (count > 0) {
        bytes.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
    }
    return bytes;
}

TEST(TiffLzw, CodesTheTiffSixExample) {
    const std::vector<std::uint8_t> data = {7, 7, 7, 8, 8, 7, 7, 6, 6};
    // Traced: after clear code 256, 7 goes out and 258 becomes "7 7". The third 7 extends to 258,
    // which goes out before 8 and adds 259. Then 8 and 8 go out, adding 260 and 261. The next "7
    // 7" is 258 again, then 6 and 6, and 257 ends the strip, all at 9 bits.
    EXPECT_EQ(EncodeStrip(data, data.size()), NineBitCodes({256, 7, 258, 8, 8, 258, 6, 6, 257}));
}

TEST(TiffLzw, RoundTripsAcrossWidthChangesAndTableClears) {
    struct TCase {
        const char* name;
        std::vector<std::uint8_t> data;
        std::size_t rowBytes;
    };
    // Sixty thousand random bytes fill the code table and force clears and width changes. A
    // 100000-byte run of one value builds long strings. Smooth three-byte pixels are fed row by
    // row, and a single byte is the smallest strip.
    const TCase cases[] = {
        {"random, many clears", RandomBytes(60000, 1), 600},
        {"uniform", std::vector<std::uint8_t>(100000, 9), 1000},
        {"smooth RGB", SmoothBytes(301, 70, 3, 2), 903},
        {"one byte", {200}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> coded = EncodeStrip(c.data, c.rowBytes);
        std::vector<std::uint8_t> decoded(c.data.size());
        const TQmDecodeResult result = TiffLzwDecode(coded, decoded);
        // The output buffer is exactly the data size, so a decoder that fills it reports
        // qmdsComplete.
        EXPECT_EQ(result.Status, qmdsComplete);
        EXPECT_EQ(decoded, c.data);
    }
}

// Reading the last code the decoder assigns one more code and may widen before the end code;
// a decoder that reads to the end code (PDF's) fails when the encoder does not follow it there.
TEST(TiffLzw, EndCodeIsReadAtTheDecodersWidthForEveryStripLength) {
    const std::vector<std::uint8_t> data = RandomBytes(9000, 3);
    // Every length from 1 to 1200 is tried, then every 97th up to 9000, e.g. 1200, 1297, 1394.
    for (std::size_t length = 1; length <= data.size(); length += length < 1200 ? 1 : 97) {
        const std::span<const std::uint8_t> strip(data.data(), length);
        const std::vector<std::uint8_t> coded = EncodeStrip(strip, 64);
        // Eight spare bytes keep the output from filling, so only the end code can stop the
        // decoder. It then reports qmdsShortData, having produced exactly `length` bytes and
        // consumed every coded byte, the end code included.
        std::vector<std::uint8_t> decoded(length + 8);
        const TQmDecodeResult result = TiffLzwDecode(coded, decoded);
        ASSERT_EQ(result.Status, qmdsShortData) << length;
        ASSERT_EQ(result.Produced, length);
        ASSERT_EQ(result.Consumed, coded.size());
        ASSERT_TRUE(std::equal(strip.begin(), strip.end(), decoded.begin())) << length;
    }
}

TEST(TiffLzw, StripsAreIndependent) {
    const std::vector<std::uint8_t> first = RandomBytes(7000, 4);
    const std::vector<std::uint8_t> second = SmoothBytes(100, 30, 1, 5);
    TQmByteSink sink;
    TQmTiffLzwEncoderState state;
    TiffLzwEncode(first, sink, state);
    TiffLzwEncode({}, sink, state);
    // firstSize marks where the second strip begins. Decoding from there, with nothing of the
    // first strip, shows that the second starts with a table of its own.
    const std::size_t firstSize = sink.Size();
    TiffLzwEncode(second, sink, state);
    TiffLzwEncode({}, sink, state);
    std::vector<std::uint8_t> decoded(second.size());
    EXPECT_EQ(TiffLzwDecode(sink.Bytes().subspan(firstSize), decoded).Status, qmdsComplete);
    EXPECT_EQ(decoded, second);
}

TEST(TiffLzw, DecoderStopsOnBadOrMissingCodes) {
    // One buffer serves all three cases. Its 0xEE fill shows which bytes the decoder writes, and
    // the expected zeros show that it clears the bytes it does not produce.
    std::vector<std::uint8_t> decoded(8, 0xEE);
    {
        SCOPED_TRACE("code 300 while 259 is the next free code");
        // After the clear, 65 and 66 go out and 66 adds 258, so 259 is the next free code and 300
        // cannot be decoded. The two bytes already written stay in the buffer.
        const TQmDecodeResult result = TiffLzwDecode(NineBitCodes({256, 65, 66, 300}), decoded);
        EXPECT_EQ(result.Status, qmdsInvalid);
        EXPECT_EQ(result.Produced, 2u);
        EXPECT_EQ(decoded, (std::vector<std::uint8_t>{65, 66, 0, 0, 0, 0, 0, 0}));
    }
    {
        SCOPED_TRACE("a string code right after a clear");
        // Right after a clear there is no previous string, so not even code 258 can be formed.
        EXPECT_EQ(TiffLzwDecode(NineBitCodes({256, 258}), decoded).Status, qmdsInvalid);
    }
    {
        SCOPED_TRACE("the strip ends early");
        // 258 is the next free code when it arrives, so it stands for the previous string 65 plus
        // its own first byte: 65 65, three bytes in all. With no end code, the read ends short.
        const TQmDecodeResult result = TiffLzwDecode(NineBitCodes({256, 65, 258}), decoded);
        EXPECT_EQ(result.Status, qmdsShortData);
        EXPECT_EQ(decoded, (std::vector<std::uint8_t>{65, 65, 65, 0, 0, 0, 0, 0}));
    }
}

class TiffLzwWithLibtiff : public ::testing::Test {
  protected:
    // Every test in this fixture runs tiffcp, so without it the tests are skipped rather than
    // failed.
    void SetUp() override {
        if (!testing::HasProgram("tiffcp")) {
            GTEST_SKIP() << "no tiffcp (package libtiff-tools)";
        }
    }
    testing::TTempFolder fFolder;
};

struct TLayout {
    const char* name;
    std::uint16_t samples;
    std::uint16_t bits;
    std::uint16_t predictor;
};

// Each layout gives samples per pixel, bits per sample and the TIFF Predictor value: 1 for none, 2
// for horizontal differencing.
constexpr TLayout Layouts[] = {
    {"grey", 1, 8, 1},
    {"RGB with predictor", 3, 8, 2},
    {"16-bit grey with predictor", 1, 16, 2},
};

// Seventy rows in strips of 16 give four full strips and a last one of 6 rows.
constexpr std::uint32_t ImageWidth = 301;
constexpr std::uint32_t ImageHeight = 70;
constexpr std::uint32_t RowsPerStrip = 16;

TTiffStrips Uncompressed(const TLayout& layout, const std::vector<std::uint8_t>& pixels) {
    TTiffStrips image;
    image.Width = ImageWidth;
    image.Height = ImageHeight;
    image.SamplesPerPixel = layout.samples;
    image.BitsPerSample = layout.bits;
    // Photometric 2 is TIFF's RGB and 1 its black-is-zero grey, chosen by the sample count.
    image.Photometric = layout.samples == 3 ? 2 : 1;
    image.RowsPerStrip = RowsPerStrip;
    // Strips are cut from `pixels` at whole-strip sizes, and the last takes what is left. For
    // example, 301 grey bytes per row give 4816-byte strips and a last one of 1806 bytes.
    const std::size_t stripBytes = image.RowBytes() * RowsPerStrip;
    for (std::size_t at = 0; at < pixels.size(); at += stripBytes) {
        image.Strips.emplace_back(
            pixels.begin() + static_cast<std::ptrdiff_t>(at),
            pixels.begin() + static_cast<std::ptrdiff_t>(std::min(pixels.size(), at + stripBytes)));
    }
    return image;
}

TEST_F(TiffLzwWithLibtiff, LibtiffReadsWhatWeEncode) {
    for (const TLayout& layout : Layouts) {
        SCOPED_TRACE(layout.name);
        const std::vector<std::uint8_t> pixels =
            SmoothBytes(ImageWidth, ImageHeight, layout.samples * layout.bits / 8u, 7);
        TTiffStrips image = Uncompressed(layout, pixels);
        // 5 is TIFF's LZW compression value.
        image.Compression = 5;
        image.Predictor = layout.predictor;
        for (std::vector<std::uint8_t>& strip : image.Strips) {
            // The predictor test sits in the loop condition, so with predictor 1 the rows are
            // encoded unchanged. With 2, each row is differenced in place before encoding.
            for (std::size_t at = 0; layout.predictor == 2 && at < strip.size();
                 at += image.RowBytes()) {
                ApplyHorizontalPredictor(std::span(strip).subspan(at, image.RowBytes()),
                                         layout.samples, layout.bits, false);
            }
            strip = EncodeStrip(strip, image.RowBytes());
        }
        // tiffcp writes the image back uncompressed, so its strips joined must equal the original
        // pixels once libtiff has undone both our coding and the predictor.
        const auto copy = CopyWithTiffcp(image, "-c none", fFolder.Path());
        ASSERT_TRUE(copy.has_value());
        EXPECT_EQ(Concatenated(*copy), pixels);
    }
}

TEST_F(TiffLzwWithLibtiff, WeReadWhatLibtiffEncodes) {
    for (const TLayout& layout : Layouts) {
        SCOPED_TRACE(layout.name);
        const std::vector<std::uint8_t> pixels =
            SmoothBytes(ImageWidth, ImageHeight, layout.samples * layout.bits / 8u, 8);
        // "lzw:2" asks tiffcp for LZW with the horizontal predictor, and "-r 16" keeps 16 rows per
        // strip so the strips match RowsPerStrip.
        const std::string options = layout.predictor == 2 ? "-c lzw:2" : "-c lzw";
        const auto coded =
            CopyWithTiffcp(Uncompressed(layout, pixels), options + " -r 16", fFolder.Path());
        ASSERT_TRUE(coded.has_value());
        // These checks make sure tiffcp applied the options before the decode is judged.
        ASSERT_EQ(coded->Compression, 5);
        ASSERT_EQ(coded->Predictor, layout.predictor);
        std::vector<TQmDecodeStatus> statuses;
        const std::vector<std::uint8_t> decoded = DecodeStrips(*coded, statuses);
        // Each strip buffer is sized to its rows, so every strip must decode complete.
        EXPECT_EQ(statuses, std::vector<TQmDecodeStatus>(coded->Strips.size(), qmdsComplete));
        EXPECT_EQ(decoded, pixels);
    }
}

}  // namespace
}  // namespace quillmere
