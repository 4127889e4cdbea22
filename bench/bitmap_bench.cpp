// Allocation, fill and hash of a 24-megapixel photo-sized image, in memory and in file storage.
#include <benchmark/benchmark.h>

#include "image/bitmap.h"
#include "image/memory_block.h"

namespace quillmere {
namespace {

constexpr std::int32_t PhotoWidth = 6000;
constexpr std::int32_t PhotoHeight = 4000;

void AllocateFillHash(benchmark::State& state, std::int64_t minFileSize) {
    for (auto _ : state) {
        TQmBitmap image;
        image.SetMinFileSize(minFileSize);
        if (!image.Allocate(PhotoWidth, PhotoHeight, qm24RGB)) {
            state.SkipWithError("allocation failed");
            break;
        }
        image.Fill(RGBToColor(200, 120, 40));
        benchmark::DoNotOptimize(image.GetHash(qmhaMD5));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{PhotoWidth} * PhotoHeight * 3);
}

void BM_AllocateFillHash_Memory(benchmark::State& state) {
    AllocateFillHash(state, INT64_MAX);
}
void BM_AllocateFillHash_File(benchmark::State& state) {
    AllocateFillHash(state, 0);
}

void BM_AllocateFill_Memory(benchmark::State& state) {
    for (auto _ : state) {
        TQmBitmap image(PhotoWidth, PhotoHeight, qm24RGB);
        image.Fill(RGBToColor(200, 120, 40));
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
}

// The same with no kept block: every image faults in fresh pages, as without the block cache.
void BM_AllocateFill_MemoryCold(benchmark::State& state) {
    for (auto _ : state) {
        ReleaseCachedBlocks();
        TQmBitmap image(PhotoWidth, PhotoHeight, qm24RGB);
        image.Fill(RGBToColor(200, 120, 40));
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
}

BENCHMARK(BM_AllocateFillHash_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateFillHash_File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateFill_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateFill_MemoryCold)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
