// Hostile input for every decoder: random bytes, damaged valid streams and the corpus's broken
// files must end in a status, never in a crash, a read or write outside the buffers (the
// sanitizer build checks those) or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "io/codecs/ccitt_decoder.h"
#include "io/codecs/ccitt_encoder.h"
#include "io/codecs/gif_lzw.h"
#include "io/codecs/packbits.h"
#include "io/codecs/tiff_lzw.h"
#include "tests/io/codecs/coder_samples.h"
#include "tests/io/codecs/tiff_strip_decoding.h"
#include "tests/support/external_tools.h"

namespace quillmere {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Consumption and output must stay within the buffers, and a complete status must mean the whole
// target was filled.
void ExpectSane(const TQmDecodeResult& result, std::size_t input, std::size_t target) {
    EXPECT_LE(result.Consumed, input);
    EXPECT_LE(result.Produced, target);
    EXPECT_TRUE(result.Status != qmdsComplete || result.Produced == target);
}

// Columns is left at 0 here; each use sets it first.
const TQmCcittParams FaxLayouts[] = {
    CcittParamsModifiedHuffman(0),
    CcittParamsT4(0, false),
    CcittParamsT4(0, true),
    CcittParamsT6(0),
    {.K = 1, .Columns = 0, .EndOfLine = false, .EncodedByteAlign = false, .EndOfBlock = false},
    {.K = 4, .Columns = 0, .EndOfLine = true, .EncodedByteAlign = true, .EndOfBlock = false},
};

/// Every decoder over `data`, with targets of a few sizes.
void DecodeWithEveryDecoder(const Bytes& data, std::mt19937& generator) {
    std::uniform_int_distribution<std::int32_t> side(1, 300);
    const std::int32_t width = side(generator);
    // The height is 1 to 31 rows.
    const std::int32_t height = side(generator) / 10 + 1;
    Bytes target(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    // GIF data is decoded both interlaced and not, each time from a fresh source.
    for (bool interlaced : {false, true}) {
        TQmByteSource source(data);
        ExpectSane(GifLzwDecode(source, height, width, target, interlaced), data.size(),
                   target.size());
        EXPECT_LE(source.Position(), data.size());
    }
    ExpectSane(TiffLzwDecode(data, target), data.size(), target.size());
    ExpectSane(PackBitsDecode(data, target), data.size(), target.size());
    for (TQmCcittParams params : FaxLayouts) {
        // Columns range over width × 8 - 7 to width × 8, so each row packs into exactly `width`
        // bytes. For example, width 5 with a draw of 3 gives 37 columns, which still pack into 5
        // bytes.
        params.Columns = width * 8 - side(generator) % 8;
        ExpectSane(CcittDecode(params, data, height, target), data.size(), target.size());
    }
}

TEST(DecoderFuzz, RandomBytes) {
    std::mt19937 generator(2024);
    for (std::uint32_t round = 0; round < 400; ++round) {
        // Every fifth round uses a size of 0 to 6, which includes empty input; the others use 1 +
        // round × 37 % 3000. Round 1, for example, gives 38.
        const std::size_t size = round % 5 == 0 ? round % 7 : 1 + round * 37 % 3000;
        DecodeWithEveryDecoder(testing::RandomBytes(size, round), generator);
    }
}

/// Valid streams of every coder with a few bytes changed: these reach far deeper into the
/// decoders than random bytes.
TEST(DecoderFuzz, DamagedValidStreams) {
    std::vector<Bytes> streams;
    const Bytes pixels = testing::SmoothBytes(200, 30, 1, 1);
    {
        TQmByteSink sink;
        GifLzwEncode(sink, 30, 200, 8, pixels, false);
        streams.push_back(sink.Take());
        TQmTiffLzwEncoderState state;
        TiffLzwEncode(pixels, sink, state);
        TiffLzwEncode({}, sink, state);
        streams.push_back(sink.Take());
        PackBitsEncodeTiff(pixels, sink);
        streams.push_back(sink.Take());
    }
    // 9 samples × 6 layouts add 54 fax streams to the 3 others.
    for (const testing::TBilevelImage& image : testing::BilevelSamples()) {
        for (TQmCcittParams params : FaxLayouts) {
            params.Columns = image.Columns;
            TQmByteSink sink;
            CcittEncodeBlock(params, image.Bits, sink);
            streams.push_back(sink.Take());
        }
    }
    std::mt19937 generator(99);
    for (std::uint32_t round = 0; round < 100; ++round) {
        // The stream is taken by value, so each round damages a fresh copy with three single-bit
        // flips.
        for (Bytes stream : streams) {
            std::uniform_int_distribution<std::size_t> at(0, stream.size() - 1);
            for (int change = 0; change < 3; ++change) {
                stream[at(generator)] ^= static_cast<std::uint8_t>(1u << (generator() % 8));
            }
            DecodeWithEveryDecoder(stream, generator);
        }
    }
}

TEST(DecoderFuzz, BrokenCorpusFiles) {
    const std::filesystem::path corpus = std::filesystem::path(QM_SHARED_DIR) / "corpus";
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << "no corpus in " << corpus;
    }
    std::mt19937 generator(5);
    for (const char* folder : {"gif/bad", "tiff/bad"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
            SCOPED_TRACE(entry.path().filename().string());
            const Bytes file = testing::ReadFileBytes(entry.path());
            DecodeWithEveryDecoder(file, generator);
            // Broken files are also read as TIFF. Their strips are decoded only when the strips
            // are readable, decodable, and total at most 64 MiB of rows. The statuses are ignored,
            // because only the absence of a crash is checked.
            const auto tiff = testing::ReadTiffStrips(file);
            if (tiff && testing::CanDecode(*tiff) &&
                tiff->RowBytes() * tiff->Height <= 64u * 1024 * 1024) {
                std::vector<TQmDecodeStatus> statuses;
                testing::DecodeStrips(*tiff, statuses);
            }
        }
    }
}

}  // namespace
}  // namespace quillmere
