// Throughput of the compression coders on 12-megapixel buffers: palette indices for GIF's LZW,
// RGB rows for TIFF's LZW, PackBits, run-length and ASCII85, a bilevel page for the fax coders,
// and the TIFF predictors undone over rows of 8-bit RGB, 16-bit grey and 32-bit float grey.
// Bytes per second count the uncoded data, in and out alike. Output buffers are kept from one
// iteration to the next, as a writer keeps its buffer from image to image: faulting in fresh
// pages would otherwise cost more than the coding.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "io/codecs/ascii85.h"
#include "io/codecs/ccitt_decoder.h"
#include "io/codecs/ccitt_encoder.h"
#include "io/codecs/gif_lzw.h"
#include "io/codecs/packbits.h"
#include "io/codecs/predictor.h"
#include "io/codecs/tiff_lzw.h"

namespace quillmere {
namespace {

constexpr std::int32_t Width = 4000;
constexpr std::int32_t Height = 3000;
constexpr std::int64_t Pixels = std::int64_t{Width} * Height;
// A row is 12000 bytes, so the strips below hold 524288 / 12000 = 43 rows (516000 bytes), and 3000
// rows make 69 full strips and a last one of 33 rows.
constexpr std::size_t RgbRowBytes = Width * 3;
// Strips of about 512 KiB, as the TIFF writer cuts them.
constexpr std::size_t RowsPerStrip = 524288 / RgbRowBytes;

using Bytes = std::vector<std::uint8_t>;

/// A photo stand-in: smooth gradients, soft edges and a little noise, `samples` bytes a pixel.
Bytes PhotoLike(std::size_t samples) {
    // A fixed seed makes every run build the same buffer, so coded sizes and ratios can be
    // compared from run to run.
    std::mt19937 generator(1);
    std::uniform_int_distribution<int> noise(-3, 3);
    Bytes bytes(static_cast<std::size_t>(Pixels) * samples);
    std::size_t i = 0;
    for (std::int32_t y = 0; y < Height; ++y) {
        for (std::int32_t x = 0; x < Width; ++x) {
            // Both % and * bind alike and group from the left, so the band is 0, 60 or 120,
            // changing every 250 columns and 300 rows: flat fields with hard edges. For example, x
            // = 600 and y = 350 give (2 + 1) % 3 = 0.
            const int band = ((x / 250) + (y / 300)) % 3 * 60;
            for (std::size_t s = 0; s < samples; ++s) {
                // The gradient rises by one every 40 pixels along x + 2y, and each sample sits 30
                // above the one before it. At the far corner, 120 + 9997 / 40 + 60 = 429, so the
                // clamp is needed.
                const int value = band + (x + 2 * y) / 40 + static_cast<int>(s) * 30;
                // Noise of -3 to 3 is drawn for each sample, not each pixel, so neighbouring bytes
                // rarely repeat exactly.
                bytes[i++] =
                    static_cast<std::uint8_t>(std::clamp(value + noise(generator), 0, 255));
            }
        }
    }
    return bytes;
}

/// A scanned text page stand-in: lines of glyph-sized strokes on white, bit 1 black.
Bytes TextPage() {
    // Rows are packed eight pixels a byte, (4000 + 7) / 8 = 500 bytes, with the leftmost pixel in
    // the top bit.
    const std::size_t rowBytes = (Width + 7) / 8;
    Bytes bits(rowBytes * Height, 0);
    std::mt19937 generator(2);
    auto set = [&](std::int32_t x, std::int32_t y) {
        // For example, x = 10 sets mask 0x80 >> 2 = 0x20 in byte 1 of the row.
        bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80u >> (x % 8));
    };
    // Text lines are 40 rows tall and start every 60 rows, keeping about 200 rows of margin at the
    // top and bottom.
    for (std::int32_t line = 200; line + 40 < Height - 200; line += 60) {
        // Cells are 26 columns apart and glyphs 20 wide, so there are 6 blank columns between
        // glyphs. A stem at offset 15 reaches column 18, still inside its glyph.
        for (std::int32_t cell = 300; cell + 24 < Width - 300; cell += 26) {
            // About one cell in seven is left blank.
            if (generator() % 7 == 0) {
                continue;  // a space
            }
            // Each glyph is a vertical stroke 4 pixels wide over all 40 rows plus a horizontal bar
            // 4 rows high. A bar offset of at most 35 ends by row 38, inside the line.
            const std::int32_t stem = static_cast<std::int32_t>(generator() % 16);
            const std::int32_t bar = static_cast<std::int32_t>(generator() % 36);
            for (std::int32_t y = line; y < line + 40; ++y) {
                for (std::int32_t x = cell + stem; x < cell + stem + 4; ++x) {
                    set(x, y);
                }
            }
            for (std::int32_t y = line + bar; y < line + bar + 4; ++y) {
                for (std::int32_t x = cell; x < cell + 20; ++x) {
                    set(x, y);
                }
            }
        }
    }
    return bits;
}

// Each buffer is built on first use and then shared by every benchmark that asks for it. The
// one-sample photo serves as 8-bit palette indices.
const Bytes& Indices() {
    static const Bytes indices = PhotoLike(1);
    return indices;
}
const Bytes& Rgb() {
    static const Bytes rgb = PhotoLike(3);
    return rgb;
}
const Bytes& Page() {
    static const Bytes page = TextPage();
    return page;
}

// The rate counter multiplies Pixels by the iteration count and divides by the time. The ratio is
// uncoded over coded size, so it stays at 1 where nothing is coded.
void Report(benchmark::State& state, std::size_t bytes, std::size_t codedBytes) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(Pixels),
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(codedBytes);
}

// Coded once, outside any timing, as input for the decoder benchmark.
Bytes GifEncoded() {
    TQmByteSink sink;
    GifLzwEncode(sink, Height, Width, 8, Indices(), false);
    return sink.Take();
}

void BM_GifLzwEncode(benchmark::State& state) {
    const Bytes& indices = Indices();
    TQmByteSink sink;
    for (auto _ : state) {
        sink.Clear();
        GifLzwEncode(sink, Height, Width, 8, indices, false);
    }
    // The sink then holds only the last iteration's output, which is the size the ratio uses.
    Report(state, indices.size(), sink.Size());
}

void BM_GifLzwDecode(benchmark::State& state) {
    const Bytes coded = GifEncoded();
    Bytes pixels(Indices().size());
    for (auto _ : state) {
        // A new source each pass, so that every pass decodes the whole stream from its first byte.
        TQmByteSource source(coded);
        benchmark::DoNotOptimize(GifLzwDecode(source, Height, Width, pixels, false));
    }
    Report(state, pixels.size(), coded.size());
}

/// RGB rows with the horizontal predictor, in strips, as the TIFF writer codes them; the sink
/// receives the strips one after the other, their ends go to `stripEnds`.
void EncodeTiffLzwStrips(const Bytes& rgb, TQmByteSink& sink, std::vector<std::size_t>& stripEnds) {
    // The predictor rewrites a row in place, and the shared buffer is const, so each row is copied
    // first.
    Bytes row(RgbRowBytes);
    // One encoder state carries on across the rows of a strip.
    TQmTiffLzwEncoderState state;
    stripEnds.clear();
    for (std::size_t y = 0; y < static_cast<std::size_t>(Height); ++y) {
        std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(y * RgbRowBytes), RgbRowBytes,
                    row.begin());
        ApplyHorizontalPredictor(row, 3, 8, false);
        TiffLzwEncode(row, sink, state);
        // The strip ends after every 43rd row and after row 3000. Passing an empty row there
        // closes the strip, so each strip can be decoded on its own, and its end offset is
        // recorded.
        if ((y + 1) % RowsPerStrip == 0 || y + 1 == static_cast<std::size_t>(Height)) {
            TiffLzwEncode({}, sink, state);
            stripEnds.push_back(sink.Size());
        }
    }
}

void BM_TiffLzwEncodeWithPredictor(benchmark::State& state) {
    const Bytes& rgb = Rgb();
    TQmByteSink sink;
    std::vector<std::size_t> stripEnds;
    for (auto _ : state) {
        sink.Clear();
        EncodeTiffLzwStrips(rgb, sink, stripEnds);
    }
    Report(state, rgb.size(), sink.Size());
}

void BM_TiffLzwDecodeWithPredictor(benchmark::State& state) {
    TQmByteSink sink;
    std::vector<std::size_t> stripEnds;
    EncodeTiffLzwStrips(Rgb(), sink, stripEnds);
    // A view into the sink's bytes, valid only while the sink lives and takes no more writes.
    const std::span<const std::uint8_t> coded = sink.Bytes();
    Bytes pixels(Rgb().size());
    for (auto _ : state) {
        std::size_t from = 0;
        std::size_t at = 0;
        for (std::size_t end : stripEnds) {
            // Full strips decode into 516000 bytes; the last gets what remains, 33 × 12000 =
            // 396000.
            const std::size_t size = std::min(RowsPerStrip * RgbRowBytes, pixels.size() - at);
            const std::span<std::uint8_t> target(pixels.data() + at, size);
            // Each strip's coded bytes are [from, end). The predictor is undone row by row
            // afterwards, as a reader must.
            TiffLzwDecode(coded.subspan(from, end - from), target);
            for (std::size_t row = 0; row < size; row += RgbRowBytes) {
                UndoHorizontalPredictor(target.subspan(row, RgbRowBytes), 3, 8, false);
            }
            at += size;
            from = end;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    Report(state, pixels.size(), coded.size());
}

/// Undoing a predictor row by row over 12 megapixels: horizontal differencing on 8-bit RGB
/// (range 0) and 16-bit grey (1), the floating-point predictor on 32-bit grey (2).
void BM_UndoPredictor(benchmark::State& state) {
    struct TLayout {
        std::int32_t Samples;
        std::int32_t Bits;
        bool Floating;
    };
    // Indexed by the range argument, which DenseRange(0, 2) below sets to 0, 1 and 2.
    const TLayout layouts[] = {{3, 8, false}, {1, 16, false}, {1, 32, true}};
    const TLayout layout = layouts[state.range(0)];
    // 4000 × 3 × 8 / 8 = 12000 bytes for RGB, 8000 for 16-bit grey, and 16000 for 32-bit float
    // grey.
    const std::size_t rowBytes = static_cast<std::size_t>(Width * layout.Samples * layout.Bits / 8);
    const Bytes& source = Rgb();
    Bytes pixels(rowBytes * Height);
    // The float layout needs 48 million bytes but the RGB buffer has 36 million, so the source is
    // read again from its start.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = source[i % source.size()];
    }
    for (auto _ : state) {
        for (std::size_t row = 0; row < pixels.size(); row += rowBytes) {
            const std::span<std::uint8_t> bytes(pixels.data() + row, rowBytes);
            if (layout.Floating) {
                UndoFloatingPointPredictor(bytes, layout.Samples, layout.Bits, false);
            } else {
                UndoHorizontalPredictor(bytes, layout.Samples, layout.Bits, false);
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    Report(state, pixels.size(), pixels.size());
}

// The coder is a template argument, so each instantiation is registered below under its own name.
template <void (*Encode)(std::span<const std::uint8_t>, TQmByteSink&)>
void BM_EncodeRows(benchmark::State& state) {
    const Bytes& rgb = Rgb();
    TQmByteSink sink;
    for (auto _ : state) {
        sink.Clear();
        for (std::size_t at = 0; at < rgb.size(); at += RgbRowBytes) {
            // Each of the 3000 rows is coded by its own call, as a row-by-row writer would code
            // them.
            Encode(std::span(rgb).subspan(at, RgbRowBytes), sink);
        }
    }
    Report(state, rgb.size(), sink.Size());
}

// Rows are coded one by one with the TIFF variant and each end is recorded, so the timed loop
// decodes row by row into its place.
void BM_PackBitsDecode(benchmark::State& state) {
    TQmByteSink sink;
    std::vector<std::size_t> rowEnds;
    for (std::size_t at = 0; at < Rgb().size(); at += RgbRowBytes) {
        PackBitsEncodeTiff(std::span(Rgb()).subspan(at, RgbRowBytes), sink);
        rowEnds.push_back(sink.Size());
    }
    const std::span<const std::uint8_t> coded = sink.Bytes();
    Bytes pixels(Rgb().size());
    for (auto _ : state) {
        std::size_t from = 0;
        for (std::size_t row = 0; row < rowEnds.size(); ++row) {
            PackBitsDecode(coded.subspan(from, rowEnds[row] - from),
                           std::span(pixels).subspan(row * RgbRowBytes, RgbRowBytes));
            from = rowEnds[row];
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    Report(state, pixels.size(), coded.size());
}

void BM_Ascii85Encode(benchmark::State& state) {
    const Bytes& rgb = Rgb();
    TQmByteSink sink;
    for (auto _ : state) {
        sink.Clear();
        // The whole buffer is coded in one call. ASCII85 writes five characters for four bytes, so
        // the ratio comes out below 1.
        Ascii85Encode(rgb, sink);
    }
    Report(state, rgb.size(), sink.Size());
}

// The order must match FaxLayoutNames and the 0 to 2 range of the CCITT benchmarks.
const TQmCcittParams FaxLayouts[] = {
    CcittParamsModifiedHuffman(Width),
    CcittParamsT4(Width, true),
    CcittParamsT6(Width),
};
const char* const FaxLayoutNames[] = {"ModifiedHuffman", "T4_2D", "T6"};

Bytes FaxEncoded(const TQmCcittParams& params) {
    TQmByteSink sink;
    CcittEncodeBlock(params, Page(), sink);
    return sink.Take();
}

void BM_CcittEncode(benchmark::State& state) {
    // The range argument picks both the coder parameters and the label shown with the result.
    const TQmCcittParams& params = FaxLayouts[state.range(0)];
    state.SetLabel(FaxLayoutNames[state.range(0)]);
    const Bytes& page = Page();
    TQmByteSink sink;
    for (auto _ : state) {
        sink.Clear();
        CcittEncodeBlock(params, page, sink);
    }
    Report(state, page.size(), sink.Size());
}

void BM_CcittDecode(benchmark::State& state) {
    const TQmCcittParams& params = FaxLayouts[state.range(0)];
    state.SetLabel(FaxLayoutNames[state.range(0)]);
    // Coded once outside the timing; the page's Height rows are what the decoder is asked for.
    const Bytes coded = FaxEncoded(params);
    Bytes bits(Page().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(CcittDecode(params, coded, Height, bits));
    }
    Report(state, bits.size(), coded.size());
}

BENCHMARK(BM_GifLzwEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLzwDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffLzwEncodeWithPredictor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffLzwDecodeWithPredictor)->Unit(benchmark::kMillisecond);
// Three instances, one for each predictor layout.
BENCHMARK(BM_UndoPredictor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRows<PackBitsEncodeTiff>)
    ->Name("BM_PackBitsEncodeTiff")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRows<PackBitsEncodePsd>)
    ->Name("BM_PackBitsEncodePsd")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBitsDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeRows<RunLengthEncode>)
    ->Name("BM_RunLengthEncode")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ascii85Encode)->Unit(benchmark::kMillisecond);
// Three instances each, one for each fax layout, with the layout named by the label.
BENCHMARK(BM_CcittEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CcittDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
