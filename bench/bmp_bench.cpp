// Reading and writing a 24-megapixel photo as BMP, through memory streams so that only the coder
// is measured, not the disk.
#include <benchmark/benchmark.h>

#include "image/bitmap.h"
#include "io/image_io.h"
#include "io/stream.h"

namespace quillmere {
namespace {

constexpr std::int32_t PhotoWidth = 6000;
constexpr std::int32_t PhotoHeight = 4000;

/// A photo-sized image with smooth gradients, in the given format.
void Paint(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        const std::int64_t bytes = std::int64_t{image.Width()} * image.BitCount() / 8;
        for (std::int64_t i = 0; i < bytes; ++i) {
            row[i] = static_cast<std::uint8_t>((i / 97 + y / 53) & 0xFF);
        }
    }
}

/// Encodes into the stream from its start. A stream used again keeps its memory, so that the
/// measurement is not one of fresh pages.
void Encode(TQmBitmap& image, std::int32_t bits, std::int32_t samples,
            TQmIOBMPCompression compression, TQmMemoryStream& stream) {
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.Params().BitsPerSample = bits;
    io.Params().SamplesPerPixel = samples;
    io.Params().BMP_Compression = compression;
    stream.Seek(0);
    io.SaveToStreamBMP(stream);
}

void Write(benchmark::State& state, TQmPixelFormat format, std::int32_t bits, std::int32_t samples,
           TQmIOBMPCompression compression) {
    TQmBitmap image(PhotoWidth, PhotoHeight, format);
    Paint(image);
    TQmMemoryStream stream;
    for (auto _ : state) {
        Encode(image, bits, samples, compression, stream);
        benchmark::DoNotOptimize(stream.Position());
    }
    const auto size = stream.Size();
    state.SetBytesProcessed(state.iterations() * std::int64_t{PhotoWidth} * PhotoHeight *
                            (format == qm24RGB ? 3 : 1));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
}

void Read(benchmark::State& state, TQmPixelFormat format, std::int32_t bits, std::int32_t samples,
          TQmIOBMPCompression compression) {
    TQmBitmap source(PhotoWidth, PhotoHeight, format);
    Paint(source);
    TQmMemoryStream stream;
    Encode(source, bits, samples, compression, stream);
    TQmBitmap image;
    image.SetParamsEnabled(true);
    for (auto _ : state) {
        TImageIO io = TImageIO::CreateFromBitmap(image);
        stream.Seek(0);
        if (!io.LoadFromStreamBMP(stream)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{PhotoWidth} * PhotoHeight * 3);
}

void BM_WriteBmp24(benchmark::State& state) {
    Write(state, qm24RGB, 8, 3, qmBMP_UNCOMPRESSED);
}
void BM_ReadBmp24(benchmark::State& state) {
    Read(state, qm24RGB, 8, 3, qmBMP_UNCOMPRESSED);
}
void BM_WriteBmp8Rle(benchmark::State& state) {
    Write(state, qm8g, 8, 1, qmBMP_RLE);
}
// Palette files load as true colour unless asked otherwise: each index becomes its colour.
void BM_ReadBmp8Rle(benchmark::State& state) {
    Read(state, qm8g, 8, 1, qmBMP_RLE);
}
void BM_ReadBmp8(benchmark::State& state) {
    Read(state, qm8g, 8, 1, qmBMP_UNCOMPRESSED);
}

BENCHMARK(BM_WriteBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBmp8Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBmp8Rle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBmp8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
