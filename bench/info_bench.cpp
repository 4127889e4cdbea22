// `quillmere-cli info` on the 24-megapixel photo: the header probe it uses now next to the whole
// read it used before, in the same run, and the command itself as a process (its figure includes
// the process start and the language file).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/bitmap.h"
#include "io/image_io.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

const fs::path Photo24 =
    fs::path(QM_SHARED_DIR) / "bench-photos" / "rachel-hisko-rEM3cK8F1pk-unsplash.jpg";

bool PhotoMissing(benchmark::State& state) {
    if (!fs::exists(Photo24)) {
        state.SkipWithError("bench photos missing (QM_SHARED_DIR)");
        return true;
    }
    return false;
}

void BM_InfoProbe24MP(benchmark::State& state) {
    if (PhotoMissing(state)) {
        return;
    }
    for (auto _ : state) {
        TQmBitmap image;
        image.SetParamsEnabled(true);
        TImageIO io = TImageIO::CreateFromBitmap(image);
        io.Params().SetEnableAdjustOrientation(true);
        benchmark::DoNotOptimize(io.ProbeFile(Photo24.string(), true));
    }
}
BENCHMARK(BM_InfoProbe24MP)->Unit(benchmark::kMillisecond);

void BM_InfoWholeRead24MP(benchmark::State& state) {
    if (PhotoMissing(state)) {
        return;
    }
    for (auto _ : state) {
        TQmBitmap image;
        image.SetParamsEnabled(true);
        TQmIOParams params;
        params.SetEnableAdjustOrientation(true);
        benchmark::DoNotOptimize(image.Read(Photo24.string(), &params, true));
    }
}
BENCHMARK(BM_InfoWholeRead24MP)->Unit(benchmark::kMillisecond);

void BM_InfoCommand24MP(benchmark::State& state) {
    if (PhotoMissing(state)) {
        return;
    }
    const std::string command = "'" QM_CLI_PATH "' info '" + Photo24.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
}
BENCHMARK(BM_InfoCommand24MP)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmere
