// Rotation of a 12-megapixel photo by 30 degrees (bicubic, as the batch asks), and the exact
// moves: flips and quarter turns of a 24-megapixel one.
#include <benchmark/benchmark.h>

#include "bench/bench_images.h"
#include "ops/image_proc.h"

namespace quillmere {
namespace {

// Each benchmark takes its pixels from the one static bitmap in Photo, which reallocates and
// reloads it whenever the asked size differs from the held one. A caller that keeps it across a
// size change must copy it first, as the quarter-turn and flip benchmarks do with Assign.
const TQmBitmap& Photo(std::int32_t width, std::int32_t height) {
    static TQmBitmap photo;
    if (photo.Width() != width || photo.Height() != height) {
        photo.Allocate(width, height, qm24RGB);
        bench::LoadBenchImage(photo, width, height);
    }
    return photo;
}

void BM_RotateBicubic30_12MP(benchmark::State& state) {
    const TQmBitmap& source = Photo(4000, 3000);
    for (auto _ : state) {
        // With timing paused for the copy, each timed rotation starts from the unrotated source.
        state.PauseTiming();
        TQmBitmap image;
        image.Assign(source);
        state.ResumeTiming();
        TImageProc::CreateFromBitmap(&image).Rotate(30, qmrBicubic, 0);
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
}

void BM_QuarterTurn_24MP(benchmark::State& state) {
    TQmBitmap image;
    image.Assign(Photo(6000, 4000));
    for (auto _ : state) {
        // With no copy in between, each iteration works on the image the last one left.
        TImageProc::CreateFromBitmap(&image).Rotate(90, qmrBicubic, 0);
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
}

void BM_Flip_24MP(benchmark::State& state) {
    TQmBitmap image;
    image.Assign(Photo(6000, 4000));
    // The registered argument, fdHorizontal or fdVertical, chooses the direction.
    const auto dir = static_cast<TFlipDir>(state.range(0));
    for (auto _ : state) {
        image.Flip(dir);
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
}

BENCHMARK(BM_RotateBicubic30_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarterTurn_24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Flip_24MP)->Arg(fdHorizontal)->Arg(fdVertical)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
