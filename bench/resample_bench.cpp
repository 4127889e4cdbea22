// Resampling a 24-megapixel photo to fit 1920 x 1080 (Lanczos-3 and fast linear, 1, 2 and 4
// worker threads where the machine has the cores), and a 2x enlargement.
#include <benchmark/benchmark.h>

#include "bench/bench_images.h"
#include "image/global_settings.h"
#include "image/resample.h"

namespace quillmere {
namespace {

// Times Resample of a 6000 x 4000 bench image to fit 1920 x 1080 with aspect kept, and of a 1000 x
// 750 copy of it to exactly 2000 x 1500, per filter and per thread count passed as the benchmark
// argument. Both sources are static bitmaps built on first use, the small one from the large with
// rfFastLinear. Resample sets QmGlobalSettings().MaxThreads from the argument and records
// QmResampleThreadCount for the source as a counter. It copies the source outside the timed part
// of each iteration and restores the earlier MaxThreads at the end, so later benchmarks find the
// setting unchanged.
const TQmBitmap& Photo() {
    static TQmBitmap photo;
    if (photo.IsEmpty()) {
        bench::LoadBenchImage(photo, 6000, 4000);
    }
    return photo;
}

const TQmBitmap& SmallPhoto() {
    static TQmBitmap small;
    if (small.IsEmpty()) {
        small.Assign(Photo());
        small.Resample(1000, 750, rfFastLinear, false, false);
    }
    return small;
}

void Resample(benchmark::State& state, const TQmBitmap& source, std::int32_t width,
              std::int32_t height, bool keepAspect, TResampleFilter filter) {
    const std::int32_t savedThreads = QmGlobalSettings().MaxThreads;
    QmGlobalSettings().MaxThreads = static_cast<std::int32_t>(state.range(0));
    state.counters["threads"] = QmResampleThreadCount(source);
    for (auto _ : state) {
        state.PauseTiming();
        TQmBitmap image;
        image.Assign(source);
        state.ResumeTiming();
        image.Resample(width, height, filter, keepAspect, false);
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
    QmGlobalSettings().MaxThreads = savedThreads;
}

void BM_FitLanczos3(benchmark::State& state) {
    Resample(state, Photo(), 1920, 1080, true, rfLanczos3);
}
void BM_FitFastLinear(benchmark::State& state) {
    Resample(state, Photo(), 1920, 1080, true, rfFastLinear);
}
void BM_Enlarge2xLanczos3(benchmark::State& state) {
    Resample(state, SmallPhoto(), 2000, 1500, false, rfLanczos3);
}
void BM_Enlarge2xFastLinear(benchmark::State& state) {
    Resample(state, SmallPhoto(), 2000, 1500, false, rfFastLinear);
}

BENCHMARK(BM_FitLanczos3)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FitFastLinear)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Enlarge2xLanczos3)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Enlarge2xFastLinear)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmere
