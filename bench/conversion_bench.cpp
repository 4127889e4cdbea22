// Pixel format conversions and colour reduction of a 12-megapixel photo-like image.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "image/bitmap.h"
#include "image/global_settings.h"
#include "ops/image_proc.h"
#include "tests/support/cmyk_test_profile.h"

namespace quillmere {
namespace {

constexpr std::int32_t PhotoWidth = 4000;
constexpr std::int32_t PhotoHeight = 3000;

/// Smooth colour fields of a few sizes with a little sensor-like noise: many distinct colours,
/// mostly near their neighbours, as in a photograph.
const TQmBitmap& Photo() {
    // Built once by the lambda on first use and shared by every benchmark in the file.
    static const std::unique_ptr<TQmBitmap> photo = [] {
        auto image = std::make_unique<TQmBitmap>(PhotoWidth, PhotoHeight, qm24RGB);
        std::uint32_t noise = 12345;
        for (std::int32_t y = 0; y < PhotoHeight; ++y) {
            auto* row = reinterpret_cast<TRGB*>(image->RowPointer(y));
            for (std::int32_t x = 0; x < PhotoWidth; ++x) {
                // The unsigned step wraps modulo 2^32, giving a fixed, repeatable noise sequence.
                noise = noise * 1664525u + 1013904223u;
                // The top three bits give 0 to 7, so the jitter is -4 to 3.
                const int jitter = static_cast<int>(noise >> 29) - 4;
                // One sine period spans about 2π × 700 ≈ 4400 columns and 2π × 500 ≈ 3140 rows, so
                // the colour fields are large and smooth.
                const double u = x / 700.0;
                const double v = y / 500.0;
                const auto channel = [&](double value) {
                    return static_cast<std::uint8_t>(
                        std::clamp(static_cast<int>(value) + jitter, 0, 255));
                };
                // The first channel stays within 20 to 200 before jitter, and the clamp guards the
                // other channels at their extremes.
                row[x] = TRGB{channel(110 + 90 * std::sin(u + 2 * v)),
                              channel(120 + 80 * std::cos(1.3 * u - v) * std::sin(v / 3)),
                              channel(130 + 100 * std::sin(0.7 * u * v / 4 + 1))};
            }
        }
        return image;
    }();
    return *photo;
}

void CountPixels(benchmark::State& state) {
    // A rate counter, so the 12 megapixels counted for each iteration are divided by the elapsed
    // time.
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * PhotoWidth * PhotoHeight / 1e6,
                           benchmark::Counter::kIsRate);
}

/// Times one change of pixel format; the source image is prepared outside the timing.
void Convert(benchmark::State& state, TQmPixelFormat from, TQmPixelFormat to) {
    TQmBitmap source;
    // The source's format is changed once, outside the loop, so only the conversion to the target
    // format is timed.
    source.Assign(Photo());
    source.SetPixelFormat(from);
    TQmBitmap image;
    for (auto _ : state) {
        state.PauseTiming();
        // The conversion works in place, so each pass starts again from the unconverted copy, with
        // the timer stopped.
        image.Assign(source);
        state.ResumeTiming();
        image.SetPixelFormat(to);
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
    CountPixels(state);
}

BENCHMARK_CAPTURE(Convert, RGB_to_1g, qm24RGB, qm1g)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, 1g_to_RGB, qm1g, qm24RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, RGB_to_8g, qm24RGB, qm8g)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, 8g_to_RGB, qm8g, qm24RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, RGB_to_CMYK, qm24RGB, qmCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, CMYK_to_RGB, qmCMYK, qm24RGB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, RGB_to_Lab, qm24RGB, qmCIELab)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, Lab_to_RGB, qmCIELab, qm24RGB)->Unit(benchmark::kMillisecond);

/// The CMYK conversions through an ICC profile instead of the formula.
void ConvertWithProfile(benchmark::State& state, TQmPixelFormat from, TQmPixelFormat to) {
    const std::filesystem::path profile =
        std::filesystem::temp_directory_path() / "quillmere-bench-cmyk.icc";
    // If the profile cannot be written, the benchmark is skipped and the global setting is left
    // untouched.
    if (!testing::WriteTestCMYKProfile(profile)) {
        state.SkipWithError("cannot write a CMYK profile");
        return;
    }
    // The path is set only for this benchmark and cleared afterwards, so later conversions fall
    // back to the formula.
    QmGlobalSettings().CMYKProfilePath = profile.string();
    Convert(state, from, to);
    QmGlobalSettings().CMYKProfilePath.clear();
    std::filesystem::remove(profile);
}

BENCHMARK_CAPTURE(ConvertWithProfile, RGB_to_CMYK, qm24RGB, qmCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertWithProfile, CMYK_to_RGB, qmCMYK, qm24RGB)->Unit(benchmark::kMillisecond);

/// Times one colour reduction of the photograph through TImageProc.
template <typename Reduce>
void ReduceColours(benchmark::State& state, Reduce reduce) {
    TQmBitmap image;
    for (auto _ : state) {
        state.PauseTiming();
        image.Assign(Photo());
        state.ResumeTiming();
        // The processor works on image itself, which is why it is restored before each pass.
        reduce(TImageProc::CreateFromBitmap(&image));
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
    CountPixels(state);
}

void BM_Reduce16_VarianceSplitDiffusion(benchmark::State& state) {
    ReduceColours(state, [](const TImageProc& proc) { proc.ConvertTo(16, qmDithering); });
}
void BM_Reduce256_NeuralNetwork(benchmark::State& state) {
    TQmBitmap image;
    for (auto _ : state) {
        state.PauseTiming();
        image.Assign(Photo());
        state.ResumeTiming();
        image.SetPixelFormat(qm8p);  // the quantiser with 256 entries, then every pixel indexed
        benchmark::DoNotOptimize(image.RowPointer(0));
    }
    CountPixels(state);
}
// A fixed palette with ordered 8x8 dithering, so no palette is computed from the pixels.
void BM_FixedHalftone256(benchmark::State& state) {
    ReduceColours(state, [](const TImageProc& proc) {
        proc.ConvertTo(qm8p, qmptFixedHalftone256, qmdtOrdered8x8, false);
    });
}

BENCHMARK(BM_Reduce16_VarianceSplitDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce256_NeuralNetwork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixedHalftone256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
