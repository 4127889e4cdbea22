// The colour operations on a 12-megapixel qm24RGB photo, single-threaded as they run in a batch.
// Counters report megapixels per second.
#include <benchmark/benchmark.h>

#include "image/bitmap.h"
#include "ops/color_curve.h"
#include "ops/image_proc.h"

namespace quillmere {
namespace {

// Each colour operation runs on one 4000 x 3000 qm24RGB image painted with a fixed pattern.
// RunOnPhoto builds that image and a TImageProc over it once, calls the operation once per
// iteration on the same unrepainted image, and then reports the rate. PhotoWidth and PhotoHeight
// set both the image size and the megapixel count.
constexpr std::int32_t PhotoWidth = 4000;
constexpr std::int32_t PhotoHeight = 3000;

/// A photo-sized image with varied content, so that no table entry or branch is favoured.
void PaintPhoto(TQmBitmap& image) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        // A row holds Width * 3 bytes, one per channel, and the XOR with i >> 5 breaks up the
        // plain ramp: at y = 0, i = 40 the byte is 280 ^ 1 = 281, truncated to 25.
        for (std::int32_t i = 0; i < image.Width() * 3; ++i) {
            row[i] = static_cast<std::uint8_t>((i * 7 + y * 13) ^ (i >> 5));
        }
    }
}

void ReportMegapixels(benchmark::State& state) {
    // kIsRate divides the total megapixels over all iterations by the elapsed time: 10 iterations
    // of 12 MP in 2 s report 60.
    state.counters["MP"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * PhotoWidth * PhotoHeight / 1e6,
                           benchmark::Counter::kIsRate);
}

template <typename TOperation>
void RunOnPhoto(benchmark::State& state, TOperation operation) {
    TQmBitmap image(PhotoWidth, PhotoHeight, qm24RGB);
    PaintPhoto(image);
    const TImageProc proc = TImageProc::CreateFromBitmap(&image);
    for (auto _ : state) {
        operation(proc, image);
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
    ReportMegapixels(state);
}

void BM_BrightnessContrastSaturation(benchmark::State& state) {
    RunOnPhoto(state, [](const TImageProc& proc, TQmBitmap&) {
        proc.AdjustBrightnessContrastSaturation(20, 30, 40);
    });
}

void BM_ColorCurve(benchmark::State& state) {
    TQmColorCurve curve;
    // This point is added before SetChannel, so only the point at 64 goes to the red channel.
    curve.AddCurvePoint({128, 160});
    curve.SetChannel(qmccRed);
    curve.AddCurvePoint({64, 40});
    RunOnPhoto(state, [&curve](const TImageProc&, TQmBitmap& image) { curve.ApplyCurve(image); });
}

void BM_Sharpen(benchmark::State& state) {
    RunOnPhoto(state, [](const TImageProc& proc, TQmBitmap&) { proc.Sharpen(40, 4); });
}

void BM_Blur(benchmark::State& state) {
    // The registered arguments 1 and 5 become the blur radius.
    const double radius = static_cast<double>(state.range(0));
    RunOnPhoto(state, [radius](const TImageProc& proc, TQmBitmap&) { proc.Blur(radius); });
}

BENCHMARK(BM_BrightnessContrastSaturation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
