/*
 * Tests the fax coder in several ways: the run and mode lookup tables, encoder–decoder round trips
 * over every layout in Schemes and every sample from BilevelSamples, long make-up runs, early
 * end-of-block codes, refused input, truncated streams, and Group 3 data whose rows lack the
 * end-of-line codes their parameters announce. CcittWithLibtiff runs strips both ways through
 * tiffcp to check against libtiff. A TScheme pairs coder parameters with TIFF Compression and
 * T4Options values; ForImage then fills in each sample's width, because every scheme is declared
 * with zero columns.
 */
#include <gtest/gtest.h>

#include "io/codecs/ccitt_codes.h"
#include "io/codecs/ccitt_decoder.h"
#include "io/codecs/ccitt_encoder.h"
#include "tests/io/codecs/coder_samples.h"
#include "tests/io/codecs/tiff_strip_decoding.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tiff_file.h"

namespace quillmere {
namespace {

using testing::BilevelSamples;
using testing::Concatenated;
using testing::TBilevelImage;
using Bytes = std::vector<std::uint8_t>;

struct TScheme {
    const char* name;
    TQmCcittParams params;
    std::uint16_t tiffCompression;  // 0: not a TIFF layout
    // TIFF T4Options bits: 1 means two-dimensional coding and 4 means fill bits that align each
    // end-of-line code.
    std::uint32_t t4Options;
};

TQmCcittParams Params(std::int32_t k, bool endOfLine, bool byteAlign, bool endOfBlock,
                      std::int32_t columns = 0) {
    return {.K = k,
            .Columns = columns,
            .EndOfLine = endOfLine,
            .EncodedByteAlign = byteAlign,
            .EndOfBlock = endOfBlock};
}

// The PDF entries use the CCITTFax filter's K. K < 0 is pure two-dimensional, K = 0
// one-dimensional, and K > 0 mixed, so K 1000 codes nearly every row two-dimensionally. Entries
// with compression 0 have no TIFF equivalent and are skipped by the libtiff test.
const TScheme Schemes[] = {
    {"Modified Huffman", CcittParamsModifiedHuffman(0), 2, 0},
    {"T.4 one-dimensional", CcittParamsT4(0, false), 3, 0},
    {"T.4 two-dimensional", CcittParamsT4(0, true), 3, 1},
    {"T.4 one-dimensional, aligned EOL", Params(0, true, true, false), 3, 4},
    {"T.4 two-dimensional, aligned EOL", Params(4, true, true, false), 3, 5},
    {"T.4 with RTC", Params(2, true, false, true), 3, 1},
    {"T.6", CcittParamsT6(0), 4, 0},
    {"PDF K -1", Params(-1, false, false, false), 0, 0},
    {"PDF K 1", Params(1, false, false, false), 0, 0},
    {"Group 3 two-dimensional without EOL", Params(1000, false, false, false), 0, 0},
    {"T.6 byte-aligned rows", Params(-1, false, true, false), 0, 0},
};

TQmCcittParams ForImage(TQmCcittParams params, const TBilevelImage& image) {
    params.Columns = image.Columns;
    return params;
}

TEST(CcittCodes, EveryCodeLooksUpAsItself) {
    using namespace ccitt;
    for (TColour colour : {White, Black}) {
        // The step is 1 through the terminating codes 0 to 63, then 64 through the make-up codes,
        // stopping before 64 + LongestMakeUp.
        for (std::int32_t run = 0; run < 64 + LongestMakeUp; run += run < 64 ? 1 : 64) {
            const TCode& code =
                run < 64 ? TerminatingCode(colour, run) : MakeUpCode(colour, run / 64);
            const TRunEntry& entry =
                LookupRun(colour, std::uint32_t{code.Bits} << (RunLookupBits - code.Length));
            EXPECT_EQ(entry.Run, run) << "colour " << colour;
            EXPECT_EQ(entry.Length, code.Length) << "colour " << colour << " run " << run;
            EXPECT_EQ(entry.Kind, run < 64 ? rkTerminating : rkMakeUp);
        }
    }
    for (std::int32_t offset = -3; offset <= 3; ++offset) {
        const TCode& code = VerticalCode(offset);
        const TModeEntry& entry =
            LookupMode(std::uint32_t{code.Bits} << (ModeLookupBits - code.Length));
        EXPECT_EQ(entry.Kind, mkVertical);
        EXPECT_EQ(entry.Offset, offset);
    }
    // All-zero bits begin an end-of-line code, so they must not decode as a run.
    EXPECT_EQ(LookupRun(White, 0).Kind, rkInvalid) << "an end-of-line code is not a run";
}

TEST(Ccitt, EveryLayoutRoundTripsEverySample) {
    for (const TScheme& scheme : Schemes) {
        for (const TBilevelImage& image : BilevelSamples()) {
            SCOPED_TRACE(std::string(scheme.name) + ", " + image.Name);
            const TQmCcittParams params = ForImage(scheme.params, image);
            TQmByteSink sink;
            CcittEncodeBlock(params, image.Bits, sink);
            // The 0xEE fill shows up any byte the decoder leaves unwritten.
            Bytes decoded(image.Bits.size(), 0xEE);
            const TQmDecodeResult result = CcittDecode(params, sink.Bytes(), image.Rows, decoded);
            EXPECT_EQ(result.Status, qmdsComplete);
            EXPECT_EQ(result.Produced, image.Bits.size());
            EXPECT_EQ(decoded, image.Bits);
        }
    }
}

TEST(Ccitt, LongRunsTakeSeveralMakeUpCodes) {
    // 6000 white pixels: 2560, 2560, then 832 + 48.
    TQmByteSink sink;
    // 750 zero bytes form one all-white row of 6000 pixels. 41 bits round up to 6 bytes, leaving 7
    // spare bits, too few for a 12-bit end-of-line code.
    CcittEncodeBlock(CcittParamsModifiedHuffman(6000), Bytes(750, 0), sink);
    EXPECT_EQ(sink.Bytes().size(), 6u);  // 12 + 12 + 9 + 8 bits
}

TEST(Ccitt, EndOfBlockCodesEndDecodingEarly) {
    // Index 8 is the 300×60 "shapes" sample.
    const TBilevelImage image = BilevelSamples()[8];  // "shapes"
    for (const TQmCcittParams& layout : {CcittParamsT6(0), Params(2, true, false, true)}) {
        const TQmCcittParams params = ForImage(layout, image);
        TQmByteSink sink;
        TQmCcittEncoder encoder(params);
        const std::size_t rowBytes = image.RowBytes();
        for (std::size_t row = 0; row < 3; ++row) {
            encoder.EncodeRow(std::span(image.Bits).subspan(row * rowBytes, rowBytes), sink);
        }
        // Finish writes the end-of-block code after only three rows, and the decoder is then asked
        // for five.
        encoder.Finish(sink);
        Bytes decoded(rowBytes * 5, 0xEE);
        const TQmDecodeResult result = CcittDecode(params, sink.Bytes(), 5, decoded);
        EXPECT_EQ(result.Status, qmdsShortData) << "K " << params.K;
        EXPECT_EQ(result.Produced, 3 * rowBytes);
        EXPECT_TRUE(
            std::equal(decoded.begin(), decoded.begin() + 3 * rowBytes, image.Bits.begin()));
        // Rows the decoder could not fill come back as zeros (white), not as the 0xEE fill.
        EXPECT_TRUE(std::all_of(decoded.begin() + 3 * rowBytes, decoded.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(Ccitt, DecoderRefusesWhatTheRowCannotHold) {
    Bytes decoded(2, 0xEE);
    // A white run of 10 ("00111") in a row of 8, and an all-zero code.
    EXPECT_EQ(CcittDecode(CcittParamsModifiedHuffman(8), Bytes{0b00111000}, 1, decoded).Status,
              qmdsInvalid);
    EXPECT_EQ(CcittDecode(CcittParamsT6(8), Bytes{0, 0x40, 0}, 2, decoded).Status, qmdsInvalid);
    // After the refusals the target holds zeros, not the 0xEE fill.
    EXPECT_EQ(decoded, Bytes(2, 0));
    // 17 columns need 3 bytes per row, so 2 rows need 6 bytes and the 2-byte target is refused.
    EXPECT_EQ(CcittDecode(CcittParamsT6(17), Bytes{0x80}, 2, decoded).Status, qmdsInvalid)
        << "target of 2 bytes for 2 rows of 3 bytes";
    // A width of zero is refused.
    EXPECT_EQ(CcittDecode(CcittParamsT6(0), Bytes{0x80}, 1, decoded).Status, qmdsInvalid);
}

TEST(Ccitt, TruncatedDataDecodesTheRowsItHolds) {
    const TBilevelImage image = BilevelSamples()[8];  // "shapes"
    for (const TScheme& scheme : Schemes) {
        SCOPED_TRACE(scheme.name);
        const TQmCcittParams params = ForImage(scheme.params, image);
        TQmByteSink sink;
        CcittEncodeBlock(params, image.Bits, sink);
        // Only the first half of the coded bytes is passed in.
        const std::span<const std::uint8_t> half = sink.Bytes().first(sink.Size() / 2);
        Bytes decoded(image.Bits.size());
        const TQmDecodeResult result = CcittDecode(params, half, image.Rows, decoded);
        // Truncated data must not report completion, yet every row it produced must match the
        // source.
        EXPECT_NE(result.Status, qmdsComplete);
        EXPECT_LE(result.Consumed, half.size());
        EXPECT_GT(result.Produced, 0u);
        EXPECT_TRUE(std::equal(decoded.begin(),
                               decoded.begin() + static_cast<std::ptrdiff_t>(result.Produced),
                               image.Bits.begin()));
    }
}

// Group 3 files whose rows carry no end-of-line codes although the file says they do: each row
// is read by its runs until it is full. Two rows of 8: all white ("10011"), then white 2
// ("0111"), black 3 ("10"), white 3 ("1000").
TEST(Ccitt, GroupThreeRowsWithoutEndOfLineCodes) {
    struct TCase {
        const char* name;
        TQmCcittParams params;
        Bytes coded;
    };
    // In the aligned cases, 0x98 holds 10011 and three fill bits, so the second row starts at the
    // byte boundary of 0x7A. In the last case, 0x00 0x01 is an end-of-line code with four fill
    // bits before it.
    const TCase cases[] = {
        {"one-dimensional, rows back to back", CcittParamsT4(8, false), {0x9B, 0xD0}},
        // Tag bit 1, the first row; tag bit 0, horizontal "001" with the runs 2 and 3, then
        // vertical "1" to the row's end.
        {"two-dimensional, rows back to back", CcittParamsT4(8, true), {0xCC, 0x5E, 0x80}},
        {"fill bits before each row", Params(0, true, true, false, 8), {0x98, 0x7A, 0x00}},
        {"an aligned end-of-line code before the first row only",
         Params(0, true, true, false, 8),
         {0x00, 0x01, 0x98, 0x7A, 0x00}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        Bytes decoded(2, 0xEE);
        const TQmDecodeResult result = CcittDecode(test.params, test.coded, 2, decoded);
        EXPECT_EQ(result.Status, qmdsComplete);
        EXPECT_EQ(decoded, (Bytes{0x00, 0x38}));
    }
}

TEST(Ccitt, EveryLayoutWithEndOfLineCodesReadsRowsWithoutThem) {
    // Each pair encodes without end-of-line codes and decodes with parameters claiming them. The
    // decoder must still recover every row.
    const std::pair<TQmCcittParams, TQmCcittParams> layouts[] = {
        // as written, as the file claims
        {Params(0, false, false, false), CcittParamsT4(0, false)},
        {Params(4, false, false, false), CcittParamsT4(0, true)},
        {Params(0, false, true, false), Params(0, true, true, false)},
        {Params(4, false, true, false), Params(4, true, true, false)},
    };
    for (const auto& [written, claimed] : layouts) {
        for (const TBilevelImage& image : BilevelSamples()) {
            SCOPED_TRACE(image.Name + ", K " + std::to_string(written.K) +
                         (written.EncodedByteAlign ? ", aligned" : ""));
            TQmByteSink sink;
            CcittEncodeBlock(ForImage(written, image), image.Bits, sink);
            Bytes decoded(image.Bits.size(), 0xEE);
            const TQmDecodeResult result =
                CcittDecode(ForImage(claimed, image), sink.Bytes(), image.Rows, decoded);
            EXPECT_EQ(result.Status, qmdsComplete);
            EXPECT_EQ(decoded, image.Bits);
        }
    }
}

class CcittWithLibtiff : public ::testing::Test {
  protected:
    // The whole fixture is skipped when tiffcp is not installed.
    void SetUp() override {
        if (!testing::HasProgram("tiffcp")) {
            GTEST_SKIP() << "no tiffcp (package libtiff-tools)";
        }
    }
    testing::TTempFolder fFolder;
};

// Seven rows per strip leave a short last strip for most samples; the 20-row samples, for example,
// split into 7, 7 and 6.
constexpr std::uint32_t RowsPerStrip = 7;

// Photometric 0 is TIFF's WhiteIsZero, which matches the samples' bit 1 = black.
testing::TTiffStrips WhiteIsZero(const TBilevelImage& image) {
    testing::TTiffStrips tiff;
    tiff.Width = static_cast<std::uint32_t>(image.Columns);
    tiff.Height = static_cast<std::uint32_t>(image.Rows);
    tiff.BitsPerSample = 1;
    tiff.Photometric = 0;
    tiff.RowsPerStrip = RowsPerStrip;
    const std::size_t stripBytes = image.RowBytes() * RowsPerStrip;
    // The packed bits are cut into strips of 7 rows, and the last strip takes whatever rows
    // remain.
    for (std::size_t at = 0; at < image.Bits.size(); at += stripBytes) {
        const std::size_t end = std::min(image.Bits.size(), at + stripBytes);
        tiff.Strips.emplace_back(image.Bits.begin() + static_cast<std::ptrdiff_t>(at),
                                 image.Bits.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return tiff;
}

TEST_F(CcittWithLibtiff, LibtiffReadsOurStrips) {
    for (const TScheme& scheme : Schemes) {
        if (scheme.tiffCompression == 0) {
            continue;
        }
        for (const TBilevelImage& image : BilevelSamples()) {
            SCOPED_TRACE(std::string(scheme.name) + ", " + image.Name);
            testing::TTiffStrips tiff = WhiteIsZero(image);
            TQmCcittEncoder encoder(ForImage(scheme.params, image));
            // Each strip's raw rows are replaced by their coded form, with Finish called at the
            // end of every strip.
            for (Bytes& strip : tiff.Strips) {
                TQmByteSink sink;
                for (std::size_t at = 0; at < strip.size(); at += image.RowBytes()) {
                    encoder.EncodeRow(std::span(strip).subspan(at, image.RowBytes()), sink);
                }
                encoder.Finish(sink);
                strip = sink.Take();
            }
            tiff.Compression = scheme.tiffCompression;
            tiff.T4Options = scheme.t4Options;
            // tiffcp writes the strips back uncompressed, most significant bit first, for
            // comparison with the source bits.
            const auto plain = CopyWithTiffcp(tiff, "-c none -f msb2lsb", fFolder.Path());
            ASSERT_TRUE(plain.has_value());
            EXPECT_EQ(Concatenated(*plain), image.Bits);
        }
    }
}

TEST_F(CcittWithLibtiff, WeReadLibtiffsStrips) {
    // These are tiffcp's Group 3 variants (one- or two-dimensional, with or without fill bits) and
    // Group 4. -r 7 sets the rows per strip.
    for (const char* options : {"g3", "g3:2d", "g3:fill", "g3:2d:fill", "g4"}) {
        for (const TBilevelImage& image : BilevelSamples()) {
            SCOPED_TRACE(std::string(options) + ", " + image.Name);
            const auto coded =
                CopyWithTiffcp(WhiteIsZero(image),
                               std::string("-c ") + options + " -f msb2lsb -r 7", fFolder.Path());
            ASSERT_TRUE(coded.has_value());
            std::vector<TQmDecodeStatus> statuses;
            EXPECT_EQ(DecodeStrips(*coded, statuses), image.Bits);
            EXPECT_EQ(statuses, std::vector<TQmDecodeStatus>(coded->Strips.size(), qmdsComplete));
        }
    }
}

}  // namespace
}  // namespace quillmere
